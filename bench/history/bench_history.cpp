// What keeping document history costs, over loopback TCP against a private server:
//  - saving a body just under the 16,000,000 bytes a statement may carry with the client's own save,
//    keeping the replaced version and not (KeepsVersions off: the save still locks and checks the
//    document's rows, and leaves out the copy into req_history and, in the shared folder, reading
//    the old file), in both stores, alternating, median of Runs each, with statements per save;
//  - opening the History tab of a document with 100 versions of 1 MB, and selecting one version.
//
// Uses the test run's server when VELLUMARK_TEST_SERVER names one; otherwise starts its own in a
// temporary folder and stops it at the end.
#include "ClientFixture.h"
#include "PrivateServer.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "history/History.h"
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
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTabWidget>
#include <QTextStream>
#include <QTreeWidget>
#include <algorithm>

namespace {
constexpr qint64 LargeBody = 15'900'000; // the statement limit is 16,000,000
constexpr qint64 VersionBody = 1'000'000;
constexpr int Runs = 5;

// Paragraphs of words in a few text styles, just under `limit` bytes; drawn with a fixed seed.
QByteArray makeBody(qint64 limit)
{
    static const QStringList vocabulary{"project", "document", "the",  "requirement", "shall", "and",   "of",
                                        "a",       "data",     "user", "système",     "größe", "value", "to"};
    QRandomGenerator random(7);
    StyleSheet sheet = StyleSheet::createDefault();
    Body body;
    body.textStyles = sheet.textStyles();
    body.paraStyles = sheet.paraStyles();
    qint64 estimate = 0;
    while (estimate < limit - 200) {
        BodyParagraph p;
        for (int r = 0; r < 6 && estimate < limit - 200; ++r) {
            QString text;
            while (text.size() < 60)
                text += vocabulary[random.bounded(int(vocabulary.size()))] + QLatin1Char(' ');
            p.items.append({BodyItem::Kind::Text, random.bounded(4), text, -1});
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

void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        benchFailed("cannot write " + path);
}

struct Timing {
    double ms = 0;
    qint64 statements = 0;
};

Timing timed(TVellumark* m, const std::function<void()>& f)
{
    const qint64 before = questions(m);
    QElapsedTimer t;
    t.start();
    f();
    Timing r{t.nsecsElapsed() / 1e6, 0};
    r.statements = questions(m) - before - 1; // less the counter's own statement
    return r;
}

struct Client {
    ClientFixture f;
    ProjectData data{f.db};
    int catagory = 0;
    TVellumark* m = nullptr;

    explicit Client(bool asFiles)
    {
        const int project = data.project("Bench");
        catagory = data.catagory(project, "Chapters");
        QDir().mkpath(f.db.sharedDir() + "/documents");
        f.db.exec("update global_settings set SaveAsFiles = " + QString(asFiles ? "1" : "0"));
    }
    int document(const QString& name, const QByteArray& body, bool asFiles)
    {
        const int id = data.document(catagory, 2, name);
        if (asFiles)
            writeFile(f.db.sharedDir() + "/documents/" + QString::number(id) + ".rvf", body);
        else
            f.db.exec("insert into req_objects (RequirementID, Document) values (:id, :d)", {{"id", id}, {"d", body}});
        return id;
    }
    void open()
    {
        f.start();
        f.writeSettings();
        if (!f.login("ADMIN", "ADMIN"))
            benchFailed("login failed");
        m = f.main();
        m->resize(964, 817);
        m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Bench"));
    }
    void select(const QString& caption) { m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, caption)); }
};

void benchSave(QTextStream& out, const QByteArray& body, bool asFiles)
{
    Client c(asFiles);
    c.document("Large", body, asFiles);
    c.open();
    c.select("Large");
    if (!c.m->RichEdit1->isEnabled())
        benchFailed("the body did not load");
    QList<double> with, without;
    qint64 withStatements = 0, withoutStatements = 0;
    for (int i = 0; i < 2 * Runs; ++i) {
        QTextCursor(c.m->RichEdit1->document()).insertText("x");
        const bool history = i % 2 == 0;
        // The client's own save both times; without history it keeps no version (see KeepsVersions).
        c.m->KeepsVersions = history;
        const Timing t = timed(c.m, [&] { c.m->Save1->trigger(); });
        if (c.m->RichEdit1->isModified() || !c.f.dialogs.errors.isEmpty())
            benchFailed("the save failed: " + c.f.dialogs.errors.join(' '));
        (history ? with : without) << t.ms;
        (history ? withStatements : withoutStatements) = t.statements;
    }
    const qint64 kept = c.f.db.scalar("select count(*) from req_history").toLongLong();
    if (kept != Runs)
        benchFailed(QStringLiteral("%1 versions kept, %2 expected").arg(kept).arg(Runs));
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg(asFiles ? "files" : "database", -10)
               .arg(body.size(), 11)
               .arg(median(without), 12, 'f', 0)
               .arg(median(with), 9, 'f', 0)
               .arg(median(with) / median(without), 6, 'f', 2)
               .arg(withoutStatements, 11)
               .arg(withStatements, 8);
    out.flush();
}

void benchHistoryTab(QTextStream& out)
{
    Client c(false);
    const QByteArray body = makeBody(VersionBody);
    const int id = c.document("Versions", body, false);
    c.document("Other", makeBody(1000), false);
    for (int i = 0; i < History::MaxVersionsPerDocument; ++i)
        c.f.db.exec("insert into req_history (RequirementID, RequirementName, SavedBy, BodySize, Document) "
                    "select RequirementID, 'Versions', 'BENCH', length(Document), Document from req_objects "
                    "where RequirementID = :id",
                    {{"id", id}});
    c.open();
    c.select("Versions");
    QList<double> open, pick;
    qint64 openStatements = 0;
    for (int i = 0; i < Runs; ++i) {
        c.m->Tab_Control->setCurrentWidget(c.m->Tab_Details);
        const Timing t = timed(c.m, [&] { c.m->Tab_Control->setCurrentWidget(c.m->Tab_History); });
        if (c.m->HistoryList->topLevelItemCount() != History::MaxVersionsPerDocument)
            benchFailed(QStringLiteral("the list shows %1 versions").arg(c.m->HistoryList->topLevelItemCount()));
        open << t.ms;
        openStatements = t.statements;
        c.m->HistoryList->clearSelection();
        pick << timed(c.m, [&] { c.m->HistoryList->topLevelItem(i)->setSelected(true); }).ms;
        if (c.m->HistoryViewer->document()->isEmpty())
            benchFailed("the version did not show");
    }
    out << QStringLiteral("History tab, %1 versions of %2 bytes: open %3 ms (%4 statements), select one %5 ms\n")
               .arg(History::MaxVersionsPerDocument)
               .arg(body.size())
               .arg(median(open), 0, 'f', 1)
               .arg(openStatements)
               .arg(median(pick), 0, 'f', 0);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    PrivateServer server;
    const QByteArray large = makeBody(LargeBody);
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7\n")
               .arg("store", -10)
               .arg("body bytes", 11)
               .arg("without ms", 12)
               .arg("with ms", 9)
               .arg("ratio", 6)
               .arg("statements", 11)
               .arg("with", 8);
    for (bool asFiles : {false, true})
        benchSave(out, large, asFiles);
    benchHistoryTab(out);
    return 0;
}
