#pragma once
// The projects the benchmarks open, written straight into a test database: the deep outline of the
// outline benchmark and the report's project of documents with mixed-style bodies. Both are drawn
// with fixed seeds, so every run builds the same data.

#include "ClientFixture.h"
#include "ProjectData.h"
#include "richview/BodyFormat.h"
#include "richview/PictureStore.h"
#include "richview/StyleSheet.h"

#include <QImage>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringList>
#include <random>
#include <vector>

namespace BenchProjects {

constexpr int DeepestLevel = 7; // level 2 sits under a category: six document levels

struct OutlineShape {
    int documents = 0;
    int levelCount[DeepestLevel + 1] = {};
};

// `catagories` categories of `documentsPerCatagory` documents. Each category gets every level
// first, then documents at random levels under random parents. Rows go in a thousand at a time.
inline OutlineShape buildOutline(const TestDatabase& db, const QString& name, int catagories, int documentsPerCatagory)
{
    OutlineShape shape;
    std::mt19937 rng(20240601);
    ProjectData data(db);
    const int project = data.project(name, "ADMIN", {"ADMIN"});
    int nextKey = db.scalar("select coalesce(max(RequirementID), 0) + 1 from requirements").toInt();
    QStringList rows;
    auto flush = [&] {
        if (rows.isEmpty())
            return;
        db.exec("insert into requirements (RequirementID, Level, ParentID, RequirementName, Owner, Messages, "
                "Attachments) values " +
                rows.join(','));
        rows.clear();
    };
    for (int c = 0; c < catagories; ++c) {
        const int catagory = data.catagory(project, QString("%1 Catagory").arg(c + 1, 3, 10, QChar('0')));
        std::vector<int> byLevel[DeepestLevel + 1]; // the documents of each level made so far here
        for (int i = 0; i < documentsPerCatagory; ++i) {
            int deepestOpen = 2;
            while (deepestOpen < DeepestLevel && !byLevel[deepestOpen].empty())
                ++deepestOpen;
            const int level = i < DeepestLevel - 1 ? 2 + i : std::uniform_int_distribution<int>(2, deepestOpen)(rng);
            int parent = catagory;
            if (level > 2) {
                const auto& candidates = byLevel[level - 1];
                parent = candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng)];
            }
            const int messages = rng() % 4 == 0, attachments = rng() % 5 == 0;
            const int key = nextKey++;
            rows << QString("(%1,%2,%3,'%4.%5 Topic','ADMIN',%6,%7)")
                        .arg(key)
                        .arg(level)
                        .arg(parent)
                        .arg(c + 1)
                        .arg(i + 1)
                        .arg(messages)
                        .arg(attachments);
            if (rows.size() == 1000)
                flush();
            byLevel[level].push_back(key);
            ++shape.levelCount[level];
            ++shape.documents;
        }
    }
    flush();
    return shape;
}

// About `limit` bytes of paragraphs in mixed styles, with a noise picture of about 12 KB when asked.
inline QByteArray makeBody(QRandomGenerator& random, qint64 limit, bool picture)
{
    static const QStringList vocabulary{"project",   "document", "the",  "requirement", "shall", "and",   "of", "a",
                                        "interface", "data",     "user", "système",     "größe", "value", "to"};
    StyleSheet sheet = StyleSheet::createDefault();
    QList<int> styles{0, 1, 2, 3};
    for (int i = 0; i < 6; ++i) {
        TextStyle s = sheet.textStyle(i % 4);
        s.size = 8 + 2 * i;
        s.italic = i % 3 == 0;
        s.color = QColor::fromHsv(i * 50, 200, 150);
        styles << sheet.findOrAddTextStyle(s);
    }
    Body body;
    body.textStyles = sheet.textStyles();
    body.paraStyles = sheet.paraStyles();
    body.layout = BodyLayout{};
    qint64 size = 0;
    if (picture) {
        QImage image(64, 64, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, random.generate() | 0xff000000u);
        body.pictures.append(PictureStore::fromImage(image));
        BodyParagraph p;
        p.items.append({BodyItem::Kind::Picture, 0, {}, 0});
        body.paragraphs.append(p);
        size += body.pictures.last().data.size();
    }
    while (size < limit) {
        BodyParagraph p;
        p.paraStyle = random.bounded(2);
        const int runs = 3 + random.bounded(8);
        for (int r = 0; r < runs; ++r) {
            QString text;
            const int length = 10 + random.bounded(70);
            while (text.size() < length)
                text += vocabulary[random.bounded(int(vocabulary.size()))] + QLatin1Char(' ');
            p.items.append({BodyItem::Kind::Text, styles[random.bounded(int(styles.size()))], text, -1});
            size += text.toUtf8().size() + 13;
        }
        body.paragraphs.append(std::move(p));
    }
    return BodyWriter::write(body);
}

// The report's project shape: per category TopDocuments documents and SubDocuments sub-documents.
constexpr int TopDocuments = 30;
constexpr int SubDocuments = 20; // under the category's first ten documents
constexpr qint64 ReportBodyBytes = 20'000;

struct ReportShape {
    int documents = 0;
    int withPicture = 0;
    qint64 bodyBytes = 0;
};

// The project `name`: `catagories` categories of the shape above, bodies of about ReportBodyBytes in
// the central database, every tenth with a picture.
inline ReportShape buildReportProject(const TestDatabase& db, const QString& name, int catagories)
{
    ProjectData data(db);
    const int project = data.project(name, "ADMIN", {"ADMIN"});
    ReportShape built;
    QRandomGenerator random(20240611);
    QSqlDatabase connection = db.connection();
    QSqlQuery q(connection);
    for (int c = 0; c < catagories; ++c) {
        const int catagory = data.catagory(project, QString("Part %1").arg(c + 1, 2, 10, QChar('0')));
        QList<int> tops;
        for (int d = 0; d < TopDocuments + SubDocuments; ++d) {
            const bool sub = d >= TopDocuments;
            const int parent = sub ? tops[(d - TopDocuments) % 10] : catagory;
            const int id = data.document(parent, sub ? 3 : 2, QString("%1.%2 Topic").arg(c + 1).arg(d + 1));
            if (!sub)
                tops << id;
            const bool picture = built.documents % 10 == 0;
            const QByteArray bytes = makeBody(random, ReportBodyBytes, picture);
            q.prepare("insert into req_objects (RequirementID, Document) values (:d, :b)");
            q.bindValue(":d", id);
            q.bindValue(":b", bytes);
            if (!q.exec())
                qFatal("insert failed");
            ++built.documents;
            built.withPicture += picture;
            built.bodyBytes += bytes.size();
        }
    }
    return built;
}

} // namespace BenchProjects
