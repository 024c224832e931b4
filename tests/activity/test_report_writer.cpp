// The project report's writer without a window: the page of a small project read from the
// database, its progress, its pictures, and a device that refuses the page.
#include "CoreFixture.h"
#include "ProjectData.h"
#include "activity/ProjectReportWriter.h"
#include "activity/ReportBodies.h"
#include "activity/ReportFragments.h"
#include "db/Errors.h"
#include "documents/DocumentStore.h"
#include "richview/BodyFormat.h"
#include "richview/HtmlWriter.h"
#include "richview/PictureStore.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace ReportFragments;

namespace {
QByteArray bodyOf(const QString& text, const QImage& picture = {})
{
    Body body;
    BodyParagraph p;
    p.items.append({BodyItem::Kind::Text, 0, text, -1});
    if (!picture.isNull()) {
        body.pictures.append(PictureStore::fromImage(picture));
        p.items.append({BodyItem::Kind::Picture, 0, {}, 0});
    }
    body.paragraphs.append(p);
    return BodyWriter::write(body);
}

const QByteArray Damaged("VMBD\x01\x00\x00\x00garbage", 16);

struct SmallProject {
    CoreFixture f;
    ProjectData data{f.db};
    QTemporaryDir pictures;
    SiteSettings site;
    ProjectOutline outline;

    // Plan: category "Cat" with "A found" (a body with a picture), under it "A.1 missing" (no body),
    // and "B damaged"; an empty category "Empty".
    SmallProject()
    {
        const int p = data.project("Plan & Co");
        const int cat = data.catagory(p, "Cat");
        data.catagory(p, "Empty");
        const int a = data.document(cat, 2, "A found");
        data.document(a, 3, "A.1 missing");
        const int b = data.document(cat, 2, "B damaged");
        QImage red(4, 3, QImage::Format_RGB32);
        red.fill(Qt::red);
        store(a, bodyOf("Found text", red));
        store(b, Damaged);
        readProjectOutline(f.connection, "Plan & Co", outline);
    }

    void store(int id, const QByteArray& bytes) const
    {
        f.db.exec("insert into req_objects (RequirementID, Document) values (:d, :b)", {{"d", id}, {"b", bytes}});
    }
};
} // namespace

class TestReportWriter : public QObject {
    Q_OBJECT
private slots:
    void pageOfASmallProject();
    void refusedDeviceStopsTheRun();
    void bodiesReadInBatchesWithinTheBudget_data();
    void bodiesReadInBatchesWithinTheBudget();
};

void TestReportWriter::pageOfASmallProject()
{
    SmallProject s;
    DocumentStore store(s.f.connection, s.site);
    ProjectReportWriter writer(store, {s.pictures.path(), "rp_", "1.2.2030"});
    QBuffer page;
    QVERIFY(page.open(QIODevice::WriteOnly));
    QList<QPair<int, int>> progress;
    writer.write(s.outline, page, [&](int done, int total) { progress.append({done, total}); });

    QCOMPARE(progress, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    const QString text = QString::fromUtf8(page.data());
    // The found body's own page sits in its block; everything around it is fixed.
    const QString foundStart = documentBlockStart(2, "A found");
    const qsizetype from = text.indexOf(foundStart) + foundStart.size();
    const QString foundBody = text.mid(from, text.indexOf(documentBlockEnd(), from) - from);
    QVERIFY2(foundBody.startsWith("<!DOCTYPE html>"), qPrintable(foundBody.left(80)));
    QVERIFY(foundBody.contains(">Found text</span>"));
    // The page has no folder of its own here: the picture is named by its whole address.
    const QString picture = QUrl::fromLocalFile(s.pictures.filePath("rp_1.png")).toString();
    QVERIFY2(foundBody.contains("<img src=\"" + picture + "\""), qPrintable(foundBody));

    QString why;
    Body unused;
    QVERIFY(!BodyReader::read(Damaged, unused, &why));
    const QString expected = header() + projectBlock("Plan & Co", "1.2.2030") + categoryBlock("Cat") + foundStart +
                             foundBody + documentBlockEnd() + documentBlockStart(3, "A.1 missing") +
                             "Document Unavailable" + documentBlockEnd() + documentBlockStart(2, "B damaged") +
                             "Document could not be read: " + HtmlWriter::escaped(why) + documentBlockEnd() +
                             categoryBlock("Empty") + footer();
    QCOMPARE(text, expected);
    QCOMPARE(QDir(s.pictures.path()).entryList(QDir::Files), QStringList{"rp_1.png"});
    QCOMPARE(QImage(s.pictures.filePath("rp_1.png")).pixelColor(0, 0), QColor(Qt::red));
}

void TestReportWriter::refusedDeviceStopsTheRun()
{
    SmallProject s;
    DocumentStore store(s.f.connection, s.site);
    ProjectReportWriter writer(store, {s.pictures.path(), "rp_", "1.2.2030"});
    QBuffer readOnly;
    QVERIFY(readOnly.open(QIODevice::ReadOnly));
    QVERIFY_THROWS_EXCEPTION(FileError, writer.write(s.outline, readOnly));
}

void TestReportWriter::bodiesReadInBatchesWithinTheBudget_data()
{
    QTest::addColumn<int>("budgetInBodies"); // in bodies' sizes (all are the same size)
    QTest::addColumn<qint64>("statements");  // the sizes, then one per batch
    QTest::newRow("all in one batch") << 100 << qint64(2);
    QTest::newRow("two bodies a batch") << 2 << qint64(3);
    QTest::newRow("a budget below one body still reads it") << 0 << qint64(5);
}

// Five documents, one of them without a body row: the bodies come back in order, a batch holds what
// fits in the budget (and at least one body), and the one without a body is missing.
void TestReportWriter::bodiesReadInBatchesWithinTheBudget()
{
    QFETCH(int, budgetInBodies);
    QFETCH(qint64, statements);
    CoreFixture f;
    ProjectData data(f.db);
    const int cat = data.catagory(data.project("Batches"), "Cat");
    QList<int> ids;
    qint64 size = 0;
    for (int i = 0; i < 5; ++i) {
        ids << data.document(cat, 2, QString("Doc %1").arg(i));
        if (i == 2)
            continue; // no body
        const QByteArray bytes = bodyOf(QString("Text %1 ").arg(i).repeated(50));
        size = bytes.size();
        f.db.exec("insert into req_objects (RequirementID, Document) values (:d, :b)", {{"d", ids.last()}, {"b", bytes}});
    }
    SiteSettings site;
    ReportBodies bodies(f.connection, site, ids, budgetInBodies * size);
    const qint64 before = f.statementsSent();
    QStringList texts;
    for (const int id : ids) {
        const StoredBody b = bodies.take(id);
        texts << (b.state == StoredBody::State::Found ? b.body.paragraphs.value(0).items.value(0).text.left(6)
                                                      : QString("missing"));
    }
    QCOMPARE(f.statementsSent() - before - 1, statements); // the reading counts itself
    QCOMPARE(texts, (QStringList{"Text 0", "Text 1", "missing", "Text 3", "Text 4"}));
}

QTEST_MAIN(TestReportWriter)
#include "test_report_writer.moc"
