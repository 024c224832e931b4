// Selecting a document whose body is just under the 16 MB a statement may carry, until it can be
// edited, and saving it back, in both stores (the central database and the shared folder), over
// loopback TCP against a private server. Each store runs in a process of its own, so its peak
// memory is its own.
//
//   bench_documents                  both stores
//   bench_documents BODYFILE STORE   one store (database or files), one line of figures
//
// Uses the test run's server when VELLUMARK_TEST_SERVER names one; otherwise starts its own in a
// temporary folder and stops it at the end.
#include "ClientFixture.h"
#include "PrivateServer.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "richview/BodyFormat.h"
#include "richview/RichEditor.h"
#include "BenchClient.h"
#include "BenchStats.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

namespace {
constexpr qint64 BodyBytes = 15'900'000; // the statement limit is 16,000,000
constexpr int Runs = 3;

// Paragraphs of runs in mixed styles, written just under `limit` bytes; drawn with a fixed seed.
QByteArray makeBody(qint64 limit)
{
    static const QStringList vocabulary{"project",   "document", "the",  "requirement", "shall", "and",   "of", "a",
                                        "interface", "data",     "user", "système",     "größe", "value", "to"};
    QRandomGenerator random(42);
    StyleSheet sheet = StyleSheet::createDefault();
    QList<int> styles{0, 1, 2, 3};
    for (int i = 0; i < 8; ++i) {
        TextStyle s = sheet.textStyle(i % 4);
        s.size = 8 + 2 * i;
        s.italic = i % 3 == 0;
        s.color = QColor::fromHsv(i * 40, 200, 150);
        styles << sheet.findOrAddTextStyle(s);
    }
    Body body;
    body.textStyles = sheet.textStyles();
    body.paraStyles = sheet.paraStyles();
    body.layout = BodyLayout{};
    qint64 estimate = 0;
    while (estimate < limit - 200) {
        BodyParagraph p;
        p.paraStyle = random.bounded(2);
        const int runs = 4 + random.bounded(12);
        for (int r = 0; r < runs && estimate < limit - 200; ++r) {
            QString text;
            const int length = 10 + random.bounded(70);
            while (text.size() < length)
                text += vocabulary[random.bounded(int(vocabulary.size()))] + QLatin1Char(' ');
            p.items.append({BodyItem::Kind::Text, styles[random.bounded(int(styles.size()))], text, -1});
            estimate += text.toUtf8().size() + 13;
        }
        body.paragraphs.append(std::move(p));
        estimate += 8;
    }
    QByteArray bytes = BodyWriter::write(body);
    while (bytes.size() > limit && !body.paragraphs.isEmpty()) {
        body.paragraphs.removeLast();
        bytes = BodyWriter::write(body);
    }
    return bytes;
}

double elapsedMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// One store: select the document (load, show, editable), change it and save it, Runs times each.
QString runStore(const QString& bodyFile, bool asFiles)
{
    ClientFixture f;
    ProjectData data(f.db);
    const int project = data.project("Bench");
    const int catagory = data.catagory(project, "Chapters");
    const int doc = data.document(catagory, 2, "Large");
    data.document(catagory, 2, "Other");
    const QString documents = f.db.sharedDir() + "/documents";
    QDir().mkpath(documents);
    f.db.exec("update global_settings set SaveAsFiles = " + QString(asFiles ? "1" : "0"));
    qint64 bytes = 0;
    {
        QFile in(bodyFile);
        if (!in.open(QIODevice::ReadOnly))
            benchFailed("cannot read " + bodyFile);
        const QByteArray body = in.readAll();
        bytes = body.size();
        if (asFiles)
            QFile::copy(bodyFile, documents + "/" + QString::number(doc) + ".rvf");
        else
            f.db.exec("insert into req_objects (RequirementID, Document) values (:id, :d)", {{"id", doc}, {"d", body}});
    }
    f.start();
    f.writeSettings();
    if (!f.login("ADMIN", "ADMIN"))
        benchFailed("login failed");
    TVellumark* m = f.main();
    m->resize(964, 817);
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Bench"));
    OutlineNode* large = findNode(m->ProjectTree, "Large");
    OutlineNode* other = findNode(m->ProjectTree, "Other");
    if (!large || !other)
        benchFailed("the outline does not show the documents");

    // Reading the body and storing it was set-up; from here on the peak is the client's.
    const MemoryMark mark = MemoryMark::set();
    QList<double> select, save;
    for (int i = 0; i < Runs; ++i) {
        m->ProjectTree->setCurrentItem(other);
        select << elapsedMs([&] { m->ProjectTree->setCurrentItem(large); });
        if (!m->RichEdit1->isEnabled() || m->RichEdit1->itemCount() < 1000)
            benchFailed("the body did not load");
        QTextCursor c(m->RichEdit1->document());
        c.insertText("x");
        if (!m->RichEdit1->isModified())
            benchFailed("the editor is not modified");
        save << elapsedMs([&] { m->Save1->trigger(); });
        if (m->RichEdit1->isModified() || !f.dialogs.errors.isEmpty())
            benchFailed("the save failed: " + f.dialogs.errors.join(' '));
    }
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(bytes)
        .arg(median(select), 0, 'f', 0)
        .arg(median(save), 0, 'f', 0)
        .arg(mark.peak(), 0, 'f', 0)
        .arg(mark.added(), 0, 'f', 0);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() == 3) {
        out << runStore(args[1], args[2] == "files") << '\n';
        return 0;
    }

    PrivateServer server;
    QTemporaryDir dir;
    const QString bodyFile = dir.filePath("body.rvf");
    {
        QFile f(bodyFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(makeBody(BodyBytes)) <= 0)
            benchFailed("cannot write the body");
    }
    out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
               .arg("store", -10)
               .arg("body bytes", 11)
               .arg("select ms", 10)
               .arg("save ms", 8)
               .arg("peak MB", 8)
               .arg("added MB", 9);
    out.flush();
    for (const char* store : {"database", "files"}) {
        // A store that could not measure ends the run here, with no figure for it.
        const QList<double> v = figures(runChild({bodyFile, store}).last(), 5);
        out << QStringLiteral("%1 %2 %3 %4 %5 %6\n")
                   .arg(store, -10)
                   .arg(qint64(v[0]), 11)
                   .arg(v[1], 10, 'f', 0)
                   .arg(v[2], 8, 'f', 0)
                   .arg(v[3], 8, 'f', 0)
                   .arg(v[4], 9, 'f', 0);
        out.flush();
    }
    return 0;
}
