// The client on a three-node Galera cluster against a single server, side by side in one run:
//  - saving a 1 MB body (saves per second, the client's own save with its history);
//  - opening a project of 2,000 documents;
//  - selecting a 20 KB document;
// then, on the cluster only:
//  - the time from the death of the node in use (killed, then frozen) to the next successful save;
//  - 8 clients, as processes of their own, on the 3 nodes saving 20 shared documents 50 times each
//    (1,000 saves in all):
//    the conflicts replayed, and the saves lost (a save that reported success and whose body is
//    neither the current one nor in History under its author).
//
//   bench_cluster
//
// Uses the test run's cluster when VELLUMARK_TEST_CLUSTER names its folder (scripts/testcluster.sh
// start DIR) and the test run's server when VELLUMARK_TEST_SERVER names one; otherwise starts its
// own in temporary folders and stops them at the end. The cluster must be its own: nodes are killed.
#include "BenchClient.h"
#include "BenchStats.h"
#include "ClientFixture.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "login/ConnectionSettings.h"
#include "login/PasswordHash.h"
#include "platform/Paths.h"
#include "richview/BodyFormat.h"
#include "richview/RichEditor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>

namespace {
constexpr int Runs = 7;
constexpr int Saves = 10;
constexpr int Workers = 8;
constexpr int SharedDocuments = 20;
// Each shared document is saved 50 times in all: 1,000 saves.
constexpr int SavesPerWorker = SharedDocuments * 50 / Workers;

QString script(const QString& name)
{
    return QStringLiteral(VM_SOURCE_DIR "/scripts/") + name;
}

void run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        benchFailed(program + ' ' + args.join(' ') + " failed");
}

QString envValue(const QString& dir, const QString& key)
{
    QFile f(dir + "/server.env");
    if (!f.open(QIODevice::ReadOnly))
        benchFailed("no server.env in " + dir);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1));
    return {};
}

// A server or cluster folder made by testserver.sh / testcluster.sh: the one named by `variable`,
// or a fresh one stopped at the end.
class Servers {
public:
    Servers(const char* variable, const QString& starter) : m_starter(starter)
    {
        m_dir = qEnvironmentVariable(variable);
        if (!m_dir.isEmpty())
            return;
        m_own.emplace();
        m_dir = m_own->path();
        run(script(starter), {"start", m_dir});
    }
    ~Servers()
    {
        if (m_own)
            QProcess::execute(script(m_starter), {"stop", m_dir});
    }
    QString dir() const { return m_dir; }

private:
    QString m_starter;
    QString m_dir;
    std::optional<QTemporaryDir> m_own;
};

// Paragraphs of text just under `bytes` long.
QByteArray bodyOfSize(qint64 bytes)
{
    StyleSheet sheet = StyleSheet::createDefault();
    Body body;
    body.textStyles = sheet.textStyles();
    body.paraStyles = sheet.paraStyles();
    BodyParagraph p;
    p.items.append(
        {BodyItem::Kind::Text, 0, QString("The system shall keep every word the user typed. ").repeated(4), -1});
    const qint64 one = BodyWriter::write(body).size();
    body.paragraphs.append(p);
    const qint64 step = BodyWriter::write(body).size() - one;
    body.paragraphs.fill(p, std::max<qint64>(1, (bytes - one) / step));
    return BodyWriter::write(body);
}

QByteArray bodyWithText(const QString& text)
{
    StyleSheet sheet = StyleSheet::createDefault();
    RichEditor editor(&sheet);
    editor.addLine(text, 1);
    return editor.saveBody();
}

QString bodyText(const QByteArray& bytes)
{
    Body body;
    QString error;
    if (!BodyReader::read(bytes, body, &error))
        return "unreadable: " + error;
    QStringList lines;
    for (const BodyParagraph& p : body.paragraphs) {
        QString line;
        for (const BodyItem& item : p.items)
            line += item.text;
        lines << line;
    }
    return lines.join('\n');
}

void selectNode(TVellumark* m, const QString& caption)
{
    OutlineNode* node = findNode(m->ProjectTree, caption);
    if (!node)
        benchFailed("no node " + caption);
    m->ProjectTree->setCurrentItem(node);
}

double msSince(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

struct Figures {
    double saveMs = 0, savesPerSecond = 0, outlineMs = 0, selectMs = 0;
    double readMs = 0, latestReadMs = 0; // a read as it is, and one that waits for the cluster's commits
};

// A 1 MB document and two of 20 KB in the project "Bench".
void prepareBodies(const TestDatabase& db)
{
    ProjectData data(db);
    const int bench = data.project("Bench", "ADMIN", {"ADMIN"});
    const int bodies = data.catagory(bench, "Bodies");
    const auto document = [&](const QString& name, const QByteArray& body) {
        const int id = data.document(bodies, 2, name);
        db.exec("insert into req_objects (RequirementID, Document) values (:id, :d)", {{"id", id}, {"d", body}});
    };
    document("Large", bodyOfSize(1'000'000));
    document("Select A", bodyOfSize(20'000));
    document("Select B", bodyOfSize(20'000));
}

// 2,000 documents in the project "Outline": 1,000 under its 20 categories, 1,000 under those.
void prepareOutline(const TestDatabase& db)
{
    ProjectData data(db);
    const int outline = data.project("Outline", "ADMIN", {"ADMIN"});
    const int base = db.scalar("select coalesce(max(RequirementID), 0) + 1 from requirements").toInt();
    QStringList rows;
    for (int c = 0; c < 20; ++c) {
        const int catagory = data.catagory(outline, QString("Catagory %1").arg(c + 1, 2, 10, QChar('0')));
        for (int i = 0; i < 100; ++i) {
            const int key = base + c * 100 + i;
            const bool top = i < 50;
            rows << QString("(%1,%2,%3,'Topic %4.%5','ADMIN')")
                        .arg(key)
                        .arg(top ? 2 : 3)
                        .arg(top ? catagory : key - 50)
                        .arg(c + 1)
                        .arg(i + 1);
        }
    }
    db.exec("insert into requirements (RequirementID, Level, ParentID, RequirementName, Owner) values " +
            rows.join(','));
}

Figures measure(const QString& server)
{
    ClientFixture f;
    prepareBodies(f.db);
    prepareOutline(f.db);
    f.start();
    f.writeSettings({}, server);
    if (!f.login("ADMIN", "ADMIN"))
        benchFailed("login failed on " + server);
    TVellumark* m = f.main();
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Bench"));
    Figures out;

    selectNode(m, "Large");
    QList<double> saves;
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < Saves; ++i) {
        QTextCursor(m->RichEdit1->document()).insertText("x");
        QElapsedTimer t;
        t.start();
        m->Save1->trigger();
        saves << msSince(t);
        if (m->RichEdit1->isModified() || !f.dialogs.errors.isEmpty())
            benchFailed("the save failed: " + f.dialogs.errors.join(' '));
    }
    out.saveMs = median(saves);
    double total = 0;
    for (double s : saves)
        total += s;
    out.savesPerSecond = Saves * 1000.0 / total;

    QList<double> selects;
    for (int i = 0; i < Runs + 1; ++i) {
        QElapsedTimer t;
        t.start();
        selectNode(m, i % 2 ? "Select A" : "Select B");
        if (i > 0) // the first loads the pages of the table
            selects << msSince(t);
        if (!m->RichEdit1->isEnabled())
            benchFailed("the 20 KB body did not load");
    }
    out.selectMs = median(selects);

    QList<double> opens;
    for (int i = 0; i < Runs + 1; ++i) {
        QElapsedTimer t;
        t.start();
        m->BuildProjectTree("Outline");
        if (i > 0)
            opens << msSince(t);
    }
    int nodes = 0;
    for (OutlineNode* n = m->ProjectTree->rootNode(); n; n = OutlineTree::nextNode(n))
        ++nodes;
    if (nodes != 1 + 20 + 2000)
        benchFailed(QString("the outline shows %1 nodes").arg(nodes));
    out.outlineMs = median(opens);

    // What waiting for the cluster costs the reads that decide a save: the same row read both ways,
    // in turns, while nothing else writes.
    QList<double> plain, latest;
    const QString row =
        "select RequirementName from requirements where RequirementID = " + QString::number(m->CurrentDocumentID);
    for (int i = 0; i < 20 * Runs; ++i) {
        Query q(m->mySQLDatabase1, row);
        QElapsedTimer t;
        t.start();
        if (i % 2)
            q.openLatest();
        else
            q.open();
        (i % 2 ? latest : plain) << msSince(t);
    }
    out.readMs = median(plain);
    out.latestReadMs = median(latest);
    return out;
}

QStringList clusterEnv(const QString& dir, const QString& key)
{
    QFile f(dir + "/cluster.env");
    if (!f.open(QIODevice::ReadOnly))
        benchFailed("no cluster.env in " + dir);
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).split(',');
    return {};
}

int nodePid(const QString& dir, int n)
{
    QFile pid(QString("%1/node%2/mysqld.pid").arg(dir).arg(n));
    return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toInt() : 0;
}

// From the moment node 1 dies (killed, or frozen) to the next save that succeeds, with the user
// saving again after each error box; the error boxes shown on the way.
struct Failover {
    double ms = 0;
    int errors = 0;
};

Failover failover(const QString& dir, bool freeze, const Database::Timing& timing)
{
    const QStringList hosts = clusterEnv(dir, "hosts");
    ClientFixture f;
    prepareBodies(f.db);
    f.start();
    f.writeSettings({}, hosts.join(','));
    TVellumark* m = f.main();
    m->mySQLDatabase1.setTiming(timing);
    if (!f.login("ADMIN", "ADMIN"))
        benchFailed("login failed on the cluster");
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Bench"));
    selectNode(m, "Select A");
    if (m->mySQLDatabase1.node() != hosts[0])
        benchFailed("the client is not on node 1");
    QTextCursor(m->RichEdit1->document()).insertText("before ");
    m->Save1->trigger();

    const int pid = nodePid(dir, 1);
    QElapsedTimer t;
    t.start();
    if (freeze)
        ::kill(pid, SIGSTOP);
    else
        run(script("cluster.sh"), {"kill", "1", dir});
    Failover out;
    QTextCursor(m->RichEdit1->document()).insertText("after ");
    while (true) {
        m->Save1->trigger();
        if (!m->RichEdit1->isModified())
            break;
        out.errors += int(f.dialogs.takeErrors().size());
        if (t.elapsed() > 300000)
            benchFailed("no save succeeded within 5 minutes of the node's death");
    }
    out.ms = msSince(t);
    if (freeze) {
        ::kill(pid, SIGCONT);
        run(script("cluster.sh"), {"kill", "1", dir}); // it rejoins cleanly from a fresh start
    }
    run(script("cluster.sh"), {"restart", "1", dir});
    return out;
}

// A client that logs in while node 1, first in its list, is frozen: the time to the open project.
double connectPastFrozen(const QString& dir, const Database::Timing& timing)
{
    const QStringList hosts = clusterEnv(dir, "hosts");
    ClientFixture f;
    prepareBodies(f.db);
    f.start();
    f.writeSettings({}, hosts.join(','));
    TVellumark* m = f.main();
    m->mySQLDatabase1.setTiming(timing);
    const int pid = nodePid(dir, 1);
    ::kill(pid, SIGSTOP);
    QElapsedTimer t;
    t.start();
    const bool in = f.login("ADMIN", "ADMIN");
    const double ms = msSince(t);
    ::kill(pid, SIGCONT);
    if (!in || m->mySQLDatabase1.node() == hosts[0])
        benchFailed("the login did not pass over the frozen node");
    run(script("cluster.sh"), {"kill", "1", dir});
    run(script("cluster.sh"), {"restart", "1", dir});
    return ms;
}

// One of the 8 clients: logs in as `user` on `server` and saves the shared documents in turn, each
// time with a word of its own added. Writes what it saved to `report`.
int worker(const QString& server, const QString& database, const QString& user, int index, const QString& report)
{
    ScriptedDialogs dialogs;
    RecordingShell shell;
    Dialogs::install(&dialogs);
    Shell::install(&shell);
    QTemporaryDir programDir, workingDir;
    Paths::setProgramDirForTesting(programDir.path());
    QDir::setCurrent(workingDir.path());
    const QString cluster = qEnvironmentVariable("VELLUMARK_TEST_SERVER");
    ConnectionSettings{{}, server, database, envValue(cluster, "user"), envValue(cluster, "password")}.save(
        QDir(workingDir.path()).filePath("defaults.cfg"));
    AppWindows app;
    app.showAtStart();
    if (!ClientFixture::login(app, user, "pw"))
        benchFailed(user + " could not log in");
    TVellumark* m = app.Vellumark;
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Shared"));

    QFile out(report);
    if (!out.open(QIODevice::WriteOnly))
        benchFailed("cannot write " + report);
    QTextStream s(&out);
    int failed = 0;
    for (int i = 0; i < SavesPerWorker; ++i) {
        const int document = (index * 3 + i) % SharedDocuments;
        selectNode(m, QString("Shared %1").arg(document + 1, 2, 10, QChar('0')));
        QTextCursor c(m->RichEdit1->document());
        c.movePosition(QTextCursor::End);
        c.insertText(QString(" %1.%2").arg(user).arg(i));
        const QString text = bodyText(m->RichEdit1->saveBody());
        m->Save1->trigger();
        if (m->RichEdit1->isModified()) {
            ++failed;
            for (const QString& error : dialogs.takeErrors())
                s << "error\t" << QString(error).replace('\n', ' ') << '\n';
            // Left in the editor it would be saved when the selection moves: the next round starts clean.
            m->RichEdit1->setModified(false);
            continue;
        }
        s << "saved\t" << m->CurrentDocumentID << '\t' << text << '\n';
    }
    s << "replays\t" << m->mySQLDatabase1.replays() << '\n';
    s << "failed\t" << failed << '\n';
    dialogs.messages.clear();
    dialogs.takeErrors();
    Dialogs::install(nullptr);
    Shell::install(nullptr);
    return 0;
}

struct SharedRun {
    int replays = 0, failed = 0, saved = 0, lost = 0;
    double seconds = 0;
    QMap<QString, int> errors; // the error boxes of the failed saves, by text
};

SharedRun sharedSaves(const QString& dir)
{
    const QStringList hosts = clusterEnv(dir, "hosts");
    TestDatabase db;
    ProjectData data(db);
    QStringList users;
    for (int i = 1; i <= Workers; ++i) {
        users << QString("USER%1").arg(i);
        db.exec("insert into users (UserName, password, Role) values (:n, :p, 'USER')",
                {{"n", users.last()}, {"p", PasswordHash::hash("pw")}});
    }
    const int project = data.project("Shared", "ADMIN", QStringList{"ADMIN"} + users);
    const int catagory = data.catagory(project, "Shared");
    for (int d = 1; d <= SharedDocuments; ++d) {
        const int id = data.document(catagory, 2, QString("Shared %1").arg(d, 2, 10, QChar('0')));
        db.exec("insert into req_objects (RequirementID, Document) values (:id, :d)",
                {{"id", id}, {"d", bodyWithText(QString("Document %1").arg(d))}});
    }

    QTemporaryDir reports;
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < Workers; ++i) {
        // Each starts on a node of its own in turn, with the others to fall back on.
        QStringList order = hosts;
        std::rotate(order.begin(), order.begin() + i % hosts.size(), order.end());
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(), {"worker", order.join(','), db.name(), users[i],
                                                           QString::number(i), reports.filePath(QString::number(i))});
        processes.push_back(std::move(p));
    }
    for (auto& p : processes)
        if (!p->waitForFinished(1800000) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            benchFailed("a client process failed");
    SharedRun out;
    out.seconds = t.elapsed() / 1000.0;

    // Every body kept, by document and author, read with the cluster's latest commits.
    QSqlDatabase c = db.connection();
    QSqlQuery q(c);
    q.exec("set session wsrep_sync_wait = 1");
    QSet<QString> kept;
    if (!q.exec("select r.RequirementID, r.BodySavedBy, o.Document from requirements r join req_objects o on "
                "o.RequirementID = r.RequirementID"))
        benchFailed(q.lastError().text());
    while (q.next())
        kept.insert(q.value(0).toString() + '\t' + q.value(1).toString() + '\t' + bodyText(q.value(2).toByteArray()));
    if (!q.exec("select RequirementID, SavedBy, Document from req_history"))
        benchFailed(q.lastError().text());
    while (q.next())
        kept.insert(q.value(0).toString() + '\t' + q.value(1).toString() + '\t' + bodyText(q.value(2).toByteArray()));

    for (int i = 0; i < Workers; ++i) {
        QFile f(reports.filePath(QString::number(i)));
        if (!f.open(QIODevice::ReadOnly))
            benchFailed("a client wrote no report");
        for (const QString& line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split('\t');
            if (parts[0] == "replays") {
                out.replays += parts[1].toInt();
            }
            else if (parts[0] == "failed") {
                out.failed += parts[1].toInt();
            }
            else if (parts[0] == "error") {
                ++out.errors[parts.mid(1).join('\t')];
            }
            else {
                ++out.saved;
                if (!kept.contains(parts[1] + '\t' + users[i] + '\t' + parts.mid(2).join('\t')))
                    ++out.lost;
            }
        }
    }
    return out;
}
} // namespace

int shared(QTextStream& out, const QString& dir)
{
    const SharedRun shared = sharedSaves(dir);
    out << QString("shared saves: %1 clients, %2 documents, %3 saves in %4 s\n")
               .arg(Workers)
               .arg(SharedDocuments)
               .arg(shared.saved)
               .arg(shared.seconds, 0, 'f', 1);
    out << "conflicts replayed: " << shared.replays << '\n';
    out << "saves failed: " << shared.failed << '\n';
    for (auto it = shared.errors.cbegin(); it != shared.errors.cend(); ++it)
        out << "  " << it.value() << " times: " << it.key() << '\n';
    out << "saves lost: " << shared.lost << '\n';
    return shared.lost == 0 ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 7 && args[1] == "worker")
        return worker(args[2], args[3], args[4], args[5].toInt(), args[6]);

    QTextStream out(stdout);
    const bool sharedOnly = args.size() == 2 && args[1] == "shared";
    std::optional<Servers> single;
    if (!sharedOnly)
        single.emplace("VELLUMARK_TEST_SERVER", "testserver.sh");
    Servers cluster("VELLUMARK_TEST_CLUSTER", "testcluster.sh");
    const QString hosts = clusterEnv(cluster.dir(), "hosts").join(',');
    if (sharedOnly) {
        qputenv("VELLUMARK_TEST_SERVER", cluster.dir().toUtf8());
        return shared(out, cluster.dir());
    }

    qputenv("VELLUMARK_TEST_SERVER", single->dir().toUtf8());
    const Figures one = measure({});
    qputenv("VELLUMARK_TEST_SERVER", cluster.dir().toUtf8());
    const Figures three = measure(hosts);
    const auto line = [&](const QString& what, double a, double b, const char* unit) {
        out << QString("%1: single %2 %4, cluster %3 %4 (%5x)\n")
                   .arg(what)
                   .arg(a, 0, 'f', 2)
                   .arg(b, 0, 'f', 2)
                   .arg(unit)
                   .arg(b / a, 0, 'f', 2);
        out.flush();
    };
    line("save 1 MB body", one.saveMs, three.saveMs, "ms");
    line("saves per second, 1 MB bodies", one.savesPerSecond, three.savesPerSecond, "/s");
    line("open 2000-document outline", one.outlineMs, three.outlineMs, "ms");
    line("select 20 KB document", one.selectMs, three.selectMs, "ms");
    line("read", one.readMs, three.readMs, "ms");
    line("read waiting for the cluster's commits", one.latestReadMs, three.latestReadMs, "ms");

    // The program's own timing, and shorter timeouts. A frozen node in use holds the statement until a
    // check of the node with a fresh connection has waited the connect timeout; the read timeout
    // does not count any more, but stays in the line to show that.
    const Database::Timing usual;
    const Failover killed = failover(cluster.dir(), false, usual);
    out << QString("failover after kill: %1 ms (%2 error box)\n").arg(killed.ms, 0, 'f', 0).arg(killed.errors);
    out.flush();
    const Database::Timing quick{.connectSeconds = 5, .readWriteSeconds = 10, .retrySeconds = 0};
    for (const Database::Timing& timing : {usual, quick}) {
        const Failover frozen = failover(cluster.dir(), true, timing);
        out << QString("failover after hang: %1 ms (%2 error box; connect timeout %3 s, read timeout %4 s)\n")
                   .arg(frozen.ms, 0, 'f', 0)
                   .arg(frozen.errors)
                   .arg(timing.connectSeconds)
                   .arg(timing.readWriteSeconds);
        out.flush();
    }
    out << QString("login past a frozen node: %1 ms (connect timeout %2 s)\n")
               .arg(connectPastFrozen(cluster.dir(), quick), 0, 'f', 0)
               .arg(quick.connectSeconds);
    out.flush();

    return shared(out, cluster.dir());
}
