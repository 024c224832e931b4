// The client on a three-node cluster: a node that dies or hangs under it costs the user one error
// box at most, and nothing typed is lost; the node that comes back catches up.
#include "DocumentSite.h"
#include "TestServer.h"
#include "projects/ProjectCreation.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <csignal>

namespace {
const QString SafeLine = "\nYour changes are still in the editor and will be saved at the next try.";

QString clusterDir()
{
    return qEnvironmentVariable("VELLUMARK_TEST_SERVER");
}

// scripts/cluster.sh on the test's cluster; its output when it failed.
QString cluster(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(VM_SOURCE_DIR "/scripts/cluster.sh", QStringList(args) << clusterDir());
    if (!p.waitForFinished(300000))
        return "cluster.sh " + args.join(' ') + " did not finish";
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAll());
}

int basePort()
{
    QFile env(clusterDir() + "/cluster.env");
    if (!env.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : env.readAll().split('\n'))
        if (line.startsWith("base="))
            return line.mid(5).toInt();
    return 0;
}

QString node(int n)
{
    return "127.0.0.1:" + QString::number(basePort() + n - 1);
}

int nodePid(int n)
{
    QFile pid(QString("%1/node%2/mysqld.pid").arg(clusterDir()).arg(n));
    return pid.open(QIODevice::ReadOnly) ? pid.readAll().trimmed().toInt() : 0;
}

// A connection of the test's own to node n that waits for every commit the cluster made before.
class NodeConnection {
public:
    NodeConnection(int n, const QString& database) : m_name(QString("node%1_%2").arg(n).arg(database))
    {
        const TestServerInfo s = testServer();
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", m_name);
        db.setHostName("127.0.0.1");
        db.setPort(basePort() + n - 1);
        db.setUserName(s.user);
        db.setPassword(s.password);
        db.setDatabaseName(database);
        if (db.open())
            QSqlQuery(db).exec("set session wsrep_sync_wait = 1");
    }
    ~NodeConnection() { QSqlDatabase::removeDatabase(m_name); }

    QStringList column(const QString& sql) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        if (!q.exec(sql))
            return {"failed: " + q.lastError().text()};
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + (q.record().count() > 1 ? "|" + q.value(1).toString() : QString());
        return out;
    }
    QList<QByteArray> bytes(const QString& sql) const
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        QList<QByteArray> out;
        if (q.exec(sql))
            while (q.next())
                out << q.value(0).toByteArray();
        return out;
    }

private:
    QString m_name;
};

// Every node synced, in one primary cluster of three.
bool settled()
{
    for (int n : {1, 2, 3}) {
        QStringList status =
            NodeConnection(n, "mysql")
                .column("show status where Variable_name in ('wsrep_local_state_comment', 'wsrep_cluster_status', "
                        "'wsrep_cluster_size')");
        status.sort();
        if (status !=
            QStringList({"wsrep_cluster_size|3", "wsrep_cluster_status|Primary", "wsrep_local_state_comment|Synced"}))
            return false;
    }
    return true;
}

// A thawed or restarted node catches up by itself; on a loaded machine that took over two minutes.
constexpr int SettleMilliseconds = 240000; // inside the test function watchdog's five minutes

QStringList texts(const QList<QByteArray>& bodies)
{
    QStringList out;
    for (const QByteArray& b : bodies)
        out << bodyText(b);
    return out;
}
} // namespace

class TestCluster : public QObject {
    Q_OBJECT

private slots:
    void hungNodeIsPassedOver();
    void killedNodeLosesNothing();
    void conflictingSavesAreReplayed();
    void sameProjectNameAtOnce();
    void installedOnceForAllNodes();
};

void TestCluster::hungNodeIsPassedOver()
{
    DocumentSite s(false);
    const int doc = s.data.document(s.chapters, 2, "Minutes");
    s.storeBody(doc, bodyWithText("First"));
    const QString list = node(3) + "," + node(1) + "," + node(2);
    // A read may wait far longer than a connect: only the check of the node can end it sooner. Writes
    // on the other nodes wait while they find out that node 3 is gone.
    const Database::Timing timing{.connectSeconds = 2, .readWriteSeconds = 120, .retrySeconds = 0};
    s.f.start();
    s.f.writeSettings({}, list);
    TVellumark* m = s.f.main();
    m->mySQLDatabase1.setTiming(timing);
    QVERIFY(DocumentSite::openProject(*s.f.windows, "ADMIN"));
    QCOMPARE(m->mySQLDatabase1.node(), node(3));
    DocumentSite::select(m, "Minutes");
    typeInto(m->RichEdit1, " one");

    // Node 3, the one in use, freezes: it accepts connections and bytes and never answers.
    const int pid = nodePid(3);
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    const auto resume = qScopeGuard([pid] { ::kill(pid, SIGCONT); });
    QElapsedTimer waited;
    waited.start();
    m->Save1->trigger();
    QVERIFY2(waited.elapsed() < timing.readWriteSeconds * 1000, qPrintable(QString::number(waited.elapsed())));
    const QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1); // the drop, once
    QVERIFY2(errors[0].endsWith(SafeLine), qPrintable(errors[0]));
    QVERIFY(m->RichEdit1->isModified());

    // The next try lands on the next node of the list, with every word.
    m->Save1->trigger();
    QCOMPARE(s.f.dialogs.errors, QStringList());
    QCOMPARE(m->mySQLDatabase1.node(), node(1));
    QCOMPARE(m->StatusPanel1->toolTip(), "Database server: " + node(1));
    QVERIFY(!m->RichEdit1->isModified());
    const QString body = "select o.Document from req_objects o where o.RequirementID = " + QString::number(doc);
    for (int n : {1, 2})
        QCOMPARE(texts(NodeConnection(n, s.f.db.name()).bytes(body)), QStringList{"First one"});

    // A user who logs in while the frozen node is first in the list is passed over it.
    const std::unique_ptr<AppWindows> other = s.f.startAnother();
    other->Vellumark->mySQLDatabase1.setTiming(timing);
    QVERIFY(DocumentSite::openProject(*other, "ADMIN"));
    QCOMPARE(other->Vellumark->mySQLDatabase1.node(), node(1));

    // A thawed node finds its way back by itself, but on a loaded machine that took over four
    // minutes: the node is restarted instead, which waits until it has caught up.
    QCOMPARE(cluster({"kill", "3"}), QString());
    QCOMPARE(cluster({"restart", "3"}), QString());
}

void TestCluster::killedNodeLosesNothing()
{
    QTRY_VERIFY_WITH_TIMEOUT(settled(), SettleMilliseconds);
    DocumentSite s(false);
    const int doc = s.data.document(s.chapters, 2, "Minutes");
    s.storeBody(doc, bodyWithText("First"));
    s.f.start();
    s.f.writeSettings({}, node(1) + "," + node(2) + "," + node(3));
    TVellumark* m = s.f.main();
    m->mySQLDatabase1.setTiming({.connectSeconds = 2, .readWriteSeconds = 5, .retrySeconds = 0});
    QVERIFY(DocumentSite::openProject(*s.f.windows, "ADMIN"));
    QCOMPARE(m->mySQLDatabase1.node(), node(1));
    DocumentSite::select(m, "Minutes");
    typeInto(m->RichEdit1, " one");
    m->Save1->trigger();
    QCOMPARE(s.f.dialogs.errors, QStringList());

    // The node in use dies while the user types on.
    QCOMPARE(cluster({"kill", "1"}), QString());
    typeInto(m->RichEdit1, " two");
    m->Save1->trigger();
    const QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1); // the drop, once
    QVERIFY2(errors[0].endsWith(SafeLine), qPrintable(errors[0]));
    QVERIFY(m->RichEdit1->isModified());

    // The next try lands on another node, with every word.
    m->Save1->trigger();
    QCOMPARE(s.f.dialogs.errors, QStringList());
    QCOMPARE(m->mySQLDatabase1.node(), node(2));
    QVERIFY(!m->RichEdit1->isModified());
    const QString body = "select o.Document from req_objects o where o.RequirementID = " + QString::number(doc);
    const QString versions =
        "select Document from req_history where RequirementID = " + QString::number(doc) + " order by Saved, HistoryID";
    for (int n : {2, 3}) {
        NodeConnection c(n, s.f.db.name());
        QCOMPARE(texts(c.bytes(body)), QStringList{"First one two"});
        QCOMPARE(texts(c.bytes(versions)), (QStringList{"First", "First one"}));
    }

    // Node 1 comes back, catches up, and all three hold the same rows.
    QCOMPARE(cluster({"restart", "1"}), QString());
    const QString sums = "checksum table requirements, req_objects, req_history, activity_log";
    const QStringList first = NodeConnection(1, s.f.db.name()).column(sums);
    QCOMPARE(first.size(), 4);
    for (int n : {2, 3})
        QCOMPARE(NodeConnection(n, s.f.db.name()).column(sums), first);
}

// Two users on two nodes save the same document at the same moment, round after round: one save
// commits while the other still holds its rows. The cluster refuses the later commit; the client
// runs that save again, and it keeps the other user's version in History.
void TestCluster::conflictingSavesAreReplayed()
{
    QTRY_VERIFY_WITH_TIMEOUT(settled(), SettleMilliseconds);
    DocumentSite s(false, {"BOB"});
    const int doc = s.data.document(s.chapters, 2, "Minutes");
    s.storeBody(doc, bodyWithText("Start"));
    s.f.start();
    s.f.writeSettings({}, node(1));
    TVellumark* admin = s.f.main();
    QVERIFY(DocumentSite::openProject(*s.f.windows, "ADMIN"));
    s.f.writeSettings({}, node(2));
    const std::unique_ptr<AppWindows> other = s.f.startAnother();
    QVERIFY(DocumentSite::openProject(*other, "BOB"));
    TVellumark* bob = other->Vellumark;
    QCOMPARE(bob->mySQLDatabase1.node(), node(2));
    DocumentSite::select(admin, "Minutes");
    DocumentSite::select(bob, "Minutes");

    // Every body each user saved, by its text.
    QMap<QString, QString> savedBy;
    constexpr int Rounds = 4;
    for (int round = 1; round <= Rounds; ++round) {
        TVellumark* first = round % 2 ? admin : bob;
        TVellumark* second = round % 2 ? bob : admin;
        typeInto(admin->RichEdit1, QString(" a%1").arg(round));
        typeInto(bob->RichEdit1, QString(" b%1").arg(round));
        savedBy[bodyText(admin->RichEdit1->saveBody())] = "ADMIN";
        savedBy[bodyText(bob->RichEdit1->saveBody())] = "BOB";
        first->mySQLDatabase1.beforeNextCommit([second] { second->Save1->trigger(); });
        first->Save1->trigger();
        QCOMPARE(s.f.dialogs.errors, QStringList());
        QVERIFY(!admin->RichEdit1->isModified() && !bob->RichEdit1->isModified());
    }
    // Each round's conflict, replayed once.
    QCOMPARE(admin->mySQLDatabase1.replays() + bob->mySQLDatabase1.replays(), Rounds);

    // No save lost: every body is the current one or in History, under its author, on every node.
    const QString id = QString::number(doc);
    for (int n : {1, 2, 3}) {
        NodeConnection c(n, s.f.db.name());
        QMap<QString, QString> found;
        const QStringList current = c.column("select BodySavedBy from requirements where RequirementID = " + id);
        const QStringList currentText = texts(c.bytes("select Document from req_objects where RequirementID = " + id));
        QCOMPARE(current.size(), 1);
        QCOMPARE(currentText.size(), 1);
        found[currentText[0]] = current[0];
        const QStringList authors =
            c.column("select SavedBy from req_history where RequirementID = " + id + " order by Saved, HistoryID");
        const QStringList versions = texts(
            c.bytes("select Document from req_history where RequirementID = " + id + " order by Saved, HistoryID"));
        QCOMPARE(authors.size(), versions.size());
        for (int i = 0; i < versions.size(); ++i)
            found[versions[i]] = authors[i];
        for (auto it = savedBy.cbegin(); it != savedBy.cend(); ++it)
            QVERIFY2(found.value(it.key()) == it.value(), qPrintable(QString("node %1: %2").arg(n).arg(it.key())));
    }
}

// Two administrators on two nodes create a project of the same name at the same moment: the
// cluster takes one, and the other is told that the name is in use.
void TestCluster::sameProjectNameAtOnce()
{
    QTRY_VERIFY_WITH_TIMEOUT(settled(), SettleMilliseconds);
    ClientFixture f;
    f.start();
    f.writeSettings({}, node(1));
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* one = f.main();
    f.writeSettings({}, node(2));
    const std::unique_ptr<AppWindows> other = f.startAnother();
    QVERIFY(ClientFixture::login(*other, "ADMIN", "ADMIN"));
    TVellumark* two = other->Vellumark;
    QCOMPARE(two->mySQLDatabase1.node(), node(2));

    bool secondCreated = false;
    one->mySQLDatabase1.beforeNextCommit([&] { secondCreated = two->CreateProject("Alpha", "", 1); });
    QVERIFY(!one->CreateProject("Alpha", "", 1));
    QVERIFY(secondCreated);
    QCOMPARE(one->mySQLDatabase1.replays(), 1);
    QCOMPARE(f.dialogs.messages, QStringList{ProjectNameInUseText});
    for (int n : {1, 2, 3}) {
        NodeConnection c(n, f.db.name());
        QCOMPARE(c.column("select count(*) from projects"), QStringList{"1"});
        // The template's categories and the membership once, of the project that was made.
        QCOMPARE(c.column("select count(*) from catagories c join projects p on p.ProjectID = c.ProjectID"),
                 QStringList{QString::number(findProjectTemplate(1)->catagories.size())});
        QCOMPARE(c.column("select count(*) from catagories"),
                 QStringList{QString::number(findProjectTemplate(1)->catagories.size())});
        QCOMPARE(c.column("select count(*) from projectmembers"), QStringList{"1"});
    }
}

// The set-up program, run on node 1's machine, creates the database and the clients' database user
// once; both replicate. Run on node 2's machine, it finds the database in place and only sets the
// user's password again, and every node lets the clients in.
void TestCluster::installedOnceForAllNodes()
{
    QTRY_VERIFY_WITH_TIMEOUT(settled(), SettleMilliseconds);
    QTemporaryDir work;
    for (const char* folder : {"installer", "etc", "tool"})
        QVERIFY(QDir(work.path()).mkpath(folder));
    for (const char* name : {"installer/Quarrow", "db/schema.sql", "db/seed.sql"})
        QVERIFY(
            QFile::copy(VM_SOURCE_DIR "/" + QString(name), work.filePath("installer/" + QFileInfo(name).fileName())));
    QVERIFY(QFile::copy(VM_PWHASH_TOOL, work.filePath("installer/vmpwhash")));
    for (const auto& [name, text] : {std::pair{"tool/mariadb-admin", "#!/bin/sh\n"},
                                     std::pair{"etc/my.cnf", "[mysqld]\ndatadir=/srv/db\nmax_allowed_packet=64M\n"}}) {
        QFile f(work.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    const QString suffix = QString::number(QRandomGenerator::global()->bounded(1u << 30));
    const QString database = "vmcluster" + suffix, user = "vmc" + suffix;
    const auto cleanup = qScopeGuard([&] {
        NodeConnection(1, "mysql").column("drop database if exists " + database);
        for (const char* host : {"%", "localhost"})
            NodeConnection(1, "mysql").column(QString("drop user if exists '%1'@'%2'").arg(user, host));
    });
    const auto install = [&](int n, const QString& password) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(VM_INSTALL_ON_NODE,
                {QString::number(basePort() + n - 1), QString("%1/node%2/data").arg(clusterDir()).arg(n), database,
                 user, password, work.path()});
        const bool done = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        const QString log = QString::fromUtf8(p.readAll());
        return done ? log : "failed:\n" + log;
    };
    const auto canOpen = [&](int n, const QString& password) {
        bool opened = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "installed-user");
            db.setHostName("127.0.0.1");
            db.setPort(basePort() + n - 1);
            db.setUserName(user);
            db.setPassword(password);
            db.setDatabaseName(database);
            opened = db.open() && QSqlQuery(db).exec("select count(*) from users");
        }
        QSqlDatabase::removeDatabase("installed-user");
        return opened;
    };

    const QString first = install(1, "Secret-1");
    QVERIFY2(first.contains("Copy Complete\n") && first.contains("started Quarrow: done"), qPrintable(first));
    QCOMPARE(NodeConnection(3, database).column("select UserName from users"), QStringList{"ADMIN"});
    QVERIFY(canOpen(3, "Secret-1"));

    const QString second = install(2, "Secret-2");
    QVERIFY2(second.contains("Vellumark Data files Already Installed\n") && !second.contains("started "),
             qPrintable(second));
    for (int n : {1, 2, 3}) {
        QCOMPARE(NodeConnection(n, database).column("select UserName from users"), QStringList{"ADMIN"});
        QVERIFY(canOpen(n, "Secret-2"));
        QVERIFY(!canOpen(n, "Secret-1"));
    }
}

QTEST_MAIN(TestCluster)
#include "test_cluster.moc"
