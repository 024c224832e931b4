// The set-up program against a sandbox folder tree (its tools, configuration file and installer folder)
// and the private test server, whose real data folder tells whether a database's tables are in place.

#include "AdminOptionFile.h"
#include "ConfigFile.h"
#include "DatabaseUser.h"
#include "InstallLayout.h"
#include "Platform.h"
#include "TForm1.h"
#include "TestServer.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <utility>
#include <sodium.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// What one program start was asked for. env holds just the variables the installer adds, so
// whoever really runs the program has to merge them into a full environment, as runScript does
// further down.
struct Started {
    QString program;
    QString workDir;
    QProcessEnvironment env;
};

// Stands in for starting programs: nothing runs, the requests are only kept in order. Creating the
// form can already start the administration tool, so tests interested in the click clear the list
// first.
class RecordingLauncher : public Launcher {
public:
    bool start(const QString& program, const QString& workDir, const QProcessEnvironment& extraEnv) override
    {
        started.append({program, workDir, extraEnv});
        // Reports success, so the installer carries on as if the program were running.
        return true;
    }
    QList<Started> started;
};

// Records the texts shown. An error box the test did not take fails the test when its sandbox ends.
class RecordingDialogs : public Dialogs {
public:
    void showMessage(const QString& text) override { messages << text; }
    void showError(const QString& text) override { errors << text; }
    // Hands over the errors and empties the list in one step. A test that expects an error box
    // must take it this way, or ~Sandbox reports it as a failure.
    QStringList takeErrors() { return std::exchange(errors, {}); }
    QStringList messages;
    QStringList errors; // not yet taken
};

// The number is below 1073741824, so it adds at most ten digits. It keeps runs that share a server
// apart by chance only; nothing checks whether the name is already in use.
QString uniqueName(const QString& prefix)
{
    return prefix + QString::number(QRandomGenerator::global()->bounded(1u << 30));
}

// A file that is missing or cannot be opened gives the same empty result as an empty file. Tests
// that compare with an empty array therefore accept either.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Creates missing parent folders and replaces an existing file's content. The QVERIFY leaves only
// this function: on failure the test is marked as failed but its next lines still run.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Names a data folder and has the packet setting uncommented, so a run finds nothing to change in
// it. The marker file is looked for under layout.dataDir, not under this datadir.
const QByteArray correctIni = "[mysqld]\ndatadir=/srv/db\nmax_allowed_packet=16M\n";

// A folder tree laid out like an installation: the administration tool, the configuration file's
// folder, the installer's folder with what ships in it, and the test server as the server.
struct Sandbox {
    QTemporaryDir tmp;
    InstallLayout layout;
    TestServerInfo server = testServer();
    RecordingLauncher launcher;
    RecordingDialogs dialogs;
    // Starts empty, so the form sees ComputerName and whatever a test inserts, and nothing from
    // the machine the tests run on.
    QProcessEnvironment env;

    // By default the database name is a fresh one that does not exist on the server. Tests that
    // need the tables in place pass the name of a TestDatabase. No my.ini is written here, since
    // its absence is a case of its own.
    explicit Sandbox(const QString& database = uniqueName("vmi_"))
    {
        const QString root = tmp.path();
        // The presence of this one file stands for installed MySQL software, and it doubles as the
        // administration tool. Removing it takes both away.
        layout.softwareTest = root + "/tool/mariadb-admin";
        layout.adminTool = layout.softwareTest;
        layout.configDir = root + "/etc";
        layout.configName = "my.ini";
        // The test server's real data folder, so the marker file appears exactly when the server
        // has created the users table of this database.
        layout.dataDir = server.dataDir + "/data";
        layout.markerName = "users.frm";
        layout.installerDir = root + "/installer/";
        layout.copyScript = layout.installerDir + "Quarrow";
        layout.clientSetup = layout.installerDir + "Pendrake";
        layout.host = server.host;
        layout.port = server.port;
        layout.adminUser = server.user;
        layout.databaseName = database;
        layout.databaseUser = uniqueName("vmu");
        // The blank and the apostrophe travel through the copy script's shell commands and SQL.
        // createsTheDatabaseWhenItIsMissing expects the path back unaltered from global_settings.
        layout.sharedDir = root + "/shared it's";
        QDir().mkpath(layout.installerDir);
        QDir().mkpath(layout.configDir);
        // The file has to exist but need not be executable, because RecordingLauncher runs
        // nothing.
        writeFile(layout.softwareTest, "#!/bin/sh\n");
        env.insert("ComputerName", "WS-TEST");
    }
    ~Sandbox()
    {
        // Uses the name as it stands at the end, including a suffix a test has added. Tests that
        // never reached the grant are fine too, as the statement says IF EXISTS.
        dropUser(layout.databaseUser);
        // A test that has already failed keeps its first message. The sandbox is a local of the
        // test function, so this failure still counts for the right test.
        if (!dialogs.errors.isEmpty() && !QTest::currentTestFailed())
            QTest::qFail(qPrintable("error boxes not taken: " + dialogs.errors.join(" | ")), __FILE__, __LINE__);
    }

    QString ini() const { return layout.configDir + "/my.ini"; }

    // The form's constructor already looks for the software and my.ini, so files, layout and
    // environment have to be ready before this call. The form reports to this sandbox's launcher
    // and dialogs and must be destroyed first, which declaring the Sandbox before it ensures.
    std::unique_ptr<TForm1> form(const QString& dbPassword = "Secret-1")
    {
        auto f = std::make_unique<TForm1>(layout, InstallerServices{launcher, dialogs, env});
        f->Edit_AdminPassword->setText(server.password);
        f->Edit_DbPassword->setText(dbPassword);
        return f;
    }

    // Runs the database as the test's administrator: create, drop and look up what the installer did.
    QVariant adminScalar(const QString& sql, const QVariantList& values = {}) const
    {
        // The false keeps Qt from opening the connection during the lookup. The connection stays
        // registered under its name, so later calls and later tests reuse it instead of logging in
        // again.
        QSqlDatabase db = QSqlDatabase::database("installer-test-admin", false);
        if (!db.isValid()) {
            db = QSqlDatabase::addDatabase("QMYSQL", "installer-test-admin");
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setUserName(server.user);
            db.setPassword(server.password);
        }
        // A server that cannot be reached ends the whole test program. This function also runs
        // from destructors and scope guards, where a QVERIFY would not stop the test.
        if (!db.isOpen() && !db.open())
            qFatal("cannot reach the test server: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        // Statements without a result, such as CREATE or DROP, and queries without a row give an
        // invalid QVariant, which toInt() turns into 0.
        return q.next() ? q.value(0) : QVariant();
    }

    void dropUser(const QString& user) const
    {
        // The installer makes one account for any host and one for localhost, and both must go. A
        // quote in the user name is doubled for the SQL text, so o'k becomes 'o''k'.
        for (const char* host : {"%", "localhost"})
            adminScalar(QString("DROP USER IF EXISTS '%1'@'%2'").arg(QString(user).replace("'", "''"), host));
    }

    // Whether user/password may open database and run sql there; the server's refusal in error.
    bool userCanOpen(const QString& user, const QString& password, const QString& database, QString* error = nullptr,
                     const QString& sql = "SELECT 1") const
    {
        bool ok = false;
        {
            // The inner block makes db and q go out of scope before removeDatabase below. A
            // connection that is still referenced cannot be removed properly, and Qt warns about
            // it.
            QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", "installer-test-user");
            db.setHostName(server.host);
            db.setPort(server.port);
            db.setUserName(user);
            db.setPassword(password);
            db.setDatabaseName(database);
            QSqlQuery q(db);
            // The statement runs only after a successful open, so a false result means that either
            // the login or the statement was refused.
            ok = db.open() && q.exec(sql);
            // Read before close(). An open connection means the statement's error is the one of
            // interest, otherwise it is the login's.
            if (error)
                *error = db.isOpen() ? q.lastError().text() : db.lastError().text();
            db.close();
        }
        // Frees the name for the next call, which must log in afresh with its own user and
        // password.
        QSqlDatabase::removeDatabase("installer-test-user");
        return ok;
    }
};

// The log's lines as written (its plain text would show no-break spaces as blanks).
QStringList logLines(const TForm1& f)
{
    QStringList lines;
    for (QTextBlock b = f.Memo1->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    return lines;
}

// The lines the configuration scan wrote: after "... install proceeding..." up to the next step.
QStringList scanLines(const TForm1& f)
{
    const QStringList lines = logLines(f);
    QStringList out;
    bool in = false;
    for (const QString& line : lines) {
        // The opening line itself is left out. It reads "my.ini found in ...", so it does not
        // match the "my.ini file" that ends the scan below. Without an opening line the result is
        // empty.
        if (line.endsWith(" install proceeding...")) {
            in = true;
            continue;
        }
        // The scan is followed by the verdict on the file, by the rewrite, or by the row of
        // hyphens before the database step. Stopping at the first of these means only the first
        // scan in the log is returned.
        if (in && (line.startsWith("my.ini file") || line.startsWith("Updating") || line.startsWith("---")))
            break;
        if (in)
            out << line;
    }
    return out;
}

// The last three lines of a completed run, which tests compare with the tail of the log. Lines are
// compared exactly, so the blanks around the words count.
QStringList completeBlock()
{
    const QString stars(37, '*');
    return {stars, "  INSTALL COMPLETE                   ", stars};
}

} // namespace

// The tests that press SpeedButton2 follow one order: make the Sandbox, write my.ini and adjust
// the layout, create the form, which reads them, then click. Afterwards they compare the log, the
// labels, the file, the recorded starts and dialogs, and the accounts on the server.
class TestInstaller : public QObject {
    Q_OBJECT

private slots:
    void valueAfterKey_data();
    void valueAfterKey();
    void formCreate_data();
    void formCreate();
    void stopsBeforeTheDatabase_data();
    void stopsBeforeTheDatabase();
    void configFile_data();
    void configFile();
    void grantsTheUserItsDatabaseOnly_data();
    void grantsTheUserItsDatabaseOnly();
    void secondRunSetsTheNewPassword();
    void hashesPasswordsLeftInTheClear();
    void failedRewriteKeepsTheConfigFile();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void refusalsNeverShowThePassword_data();
    void refusalsNeverShowThePassword();
    void adminOptionFileLetsTheClientProgramsIn();
    void createsTheDatabaseWhenItIsMissing();
    void failuresLeaveTheButtonForAnotherAttempt_data();
    void failuresLeaveTheButtonForAnotherAttempt();
    void clientSetup();
    void bundledLayoutAndOptions();
};

void TestInstaller::valueAfterKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("value");
    QTest::newRow("at the start") << "port="
                                  << "port=3306"
                                  << "3306";
    QTest::newRow("after other text") << "max_allowed_packet="
                                      << "set-variable = max_allowed_packet=1M"
                                      << "1M";
    // The value runs from the first occurrence to the end of the line, so a second key is simply
    // part of it.
    QTest::newRow("first occurrence") << "port="
                                      << "port=1 port=2"
                                      << "1 port=2";
    // The key is matched with its case. The "DATADIR in upper case" row further down shows what
    // this leads to: the installer stops as if the parameter were missing.
    QTest::newRow("other case") << "datadir="
                                << "DATADIR=/x"
                                << "";
    // A key without a value and a missing key both give an empty string, so callers cannot tell
    // them apart.
    QTest::newRow("nothing after") << "datadir="
                                   << "datadir="
                                   << "";
    QTest::newRow("absent") << "basedir="
                            << "[mysqld]"
                            << "";
    // Of 300 characters the first 256 are kept.
    QTest::newRow("at most 256") << "basedir="
                                 << "basedir=" + QString(300, 'x') << QString(256, 'x');
}

void TestInstaller::valueAfterKey()
{
    QFETCH(QString, key);
    QFETCH(QString, line);
    QFETCH(QString, value);
    QCOMPARE(ValueAfterKey(key, line), value);
}

void TestInstaller::formCreate_data()
{
    QTest::addColumn<bool>("software");
    QTest::addColumn<bool>("config");
    QTest::addColumn<bool>("systemRoot"); // SystemRoot names another folder, which holds the file
    // The log lines after the four that every start writes. "@found" is a placeholder, because the
    // folder is known only once the test has made its sandbox.
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<bool>("adminToolStarted");
    QTest::addColumn<QString>("label3");
    QTest::addColumn<QString>("label4");

    const QString stars(48, '*');
    const QString assign =
        "You must assign a username and password to mySQL which will also create the default my.ini file";
    const QString installed = "mySQL Software Installed on this Workstation.";
    const QString canInstall = "Vellumark Database can be installed on this workstation";
    QTest::newRow("software and my.ini") << true << true << false << QStringList{"mySQL Software Found", "@found"}
                                         << false << installed << canInstall;
    QTest::newRow("my.ini in SystemRoot")
        << true << true << true << QStringList{"mySQL Software Found", "@found"} << false << installed << canInstall;
    // Without a my.ini the form starts the administration tool as soon as it is created, before
    // any button is pressed, because that tool writes the default file.
    QTest::newRow("no my.ini") << true << false << false
                               << QStringList{"mySQL Software Found", stars, stars, assign, stars, stars} << true
                               << installed << canInstall;
    // The software check comes first: my.ini exists in this row, yet the log does not mention it
    // and no tool is started.
    QTest::newRow("no software") << false << true << false
                                 << QStringList{stars,
                                                "mySQL software required for installation of the Vellumark database.",
                                                "Only ONE Vellumark database is required per site", stars}
                                 << false << "mySQL database Software required"
                                 << "";
}

void TestInstaller::formCreate()
{
    QFETCH(bool, software);
    QFETCH(bool, config);
    QFETCH(bool, systemRoot);
    QFETCH(QStringList, tail);
    QFETCH(bool, adminToolStarted);
    QFETCH(QString, label3);
    QFETCH(QString, label4);

    Sandbox s;
    QString windowsDir = s.layout.configDir;
    // Here layout.configDir stays without a my.ini, so the file can be found only if the form
    // really prefers SystemRoot to the layout's folder.
    if (systemRoot) {
        windowsDir = s.tmp.path() + "/windows";
        s.env.insert("SystemRoot", windowsDir);
    }
    if (config)
        writeFile(windowsDir + "/my.ini", correctIni);
    // Removed before the form exists, because the constructor decides which controls are enabled.
    if (!software)
        QFile::remove(s.layout.softwareTest);
    tail.replaceInStrings("@found", "my.ini found in " + windowsDir);

    auto form = s.form();
    // Two empty lines and the two environment lines open the log whatever was found.
    QStringList expected{"", "", "SystemRoot:   " + windowsDir, "ComputerName: WS-TEST"};
    QCOMPARE(logLines(*form), expected + tail);
    QCOMPARE(form->WindowsDir, windowsDir);
    QCOMPARE(form->SpeedButton2->isEnabled(), software);
    QCOMPARE(form->Panel3->isEnabled(), software);
    QCOMPARE(form->Label1->isEnabled(), software);
    QCOMPARE(form->Label3->text(), label3);
    QCOMPARE(form->Label4->text(), label4);
    QCOMPARE(s.launcher.started.size(), adminToolStarted ? 1 : 0);
    if (adminToolStarted)
        QCOMPARE(s.launcher.started[0].program, s.layout.adminTool);
    QCOMPARE(form->Edit_AdminPassword->echoMode(), QLineEdit::Password);
    QCOMPARE(form->Edit_DbPassword->echoMode(), QLineEdit::Password);
    // The form is never shown, so isVisible() would be false for every widget in it. isHidden()
    // tells whether this child was hidden explicitly.
    QVERIFY(form->Memo2->isHidden());

    // Without ComputerName the workstation is known by its host name.
    s.env.remove("ComputerName");
    // Needs a new form, since the name is settled when the form is created.
    QCOMPARE(s.form()->WorkstationName, QSysInfo::machineHostName());
}

void TestInstaller::stopsBeforeTheDatabase_data()
{
    QTest::addColumn<bool>("software");
    QTest::addColumn<QByteArray>("ini"); // empty: no my.ini
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<bool>("adminToolStarted");
    QTest::addColumn<QString>("label3");

    const QString stars(48, '*');
    const QStringList noDataDir{"my.ini file not correct. Please adjust/reinstall MySQL",
                                "mySQL: DATADIR parameter missing in the my.ini"};
    // my.ini is correct here, so nothing but the missing software can cause the stop.
    QTest::newRow("no software") << false << correctIni
                                 << QStringList{"MySQL is Not Installed",
                                                "You must install mySQL before you can install",
                                                "the Vellumark Database",
                                                "MySQL is available at https://dev.mysql.com/downloads/"}
                                 << false << "mySQL not Installed on this workstation";
    // The click writes the same advice as the start of the form and starts the administration tool
    // again.
    QTest::newRow("no my.ini") << true << QByteArray()
                               << QStringList{stars,
                                              stars,
                                              "ERROR: mySQL config file my.ini NOT found in @dir",
                                              stars,
                                              stars,
                                              "You must assign a username and password to mySQL which will also "
                                              "create the default my.ini file",
                                              stars,
                                              stars,
                                              "",
                                              "Please attempt to reinstall Vellumark Database Again..."}
                               << true << "mySQL not configured for use: my.ini file missing";
    // The scan still lists the port and the packet setting, which shows that the file was read to
    // its end before the missing datadir stopped the run.
    QTest::newRow("DATADIR in upper case")
        << true << QByteArray("[mysqld]\nDATADIR=/srv/db\nport=3307\nmax_allowed_packet=16M\n")
        << QStringList{"my.ini found in @dir install proceeding...", "port=3307", "max_allowed_packet=16M  FOUND"} +
               noDataDir
        << false << "mySQL: DATADIR parameter missing in the my.ini";
    // A key with nothing after it counts as missing, and the carriage return of a Windows line end
    // is not taken for a value. The commented-out packet setting would call for a rewrite, but the
    // run stops first and the file stays as it is.
    QTest::newRow("datadir= without a value")
        << true << QByteArray("[mysqld]\r\ndatadir=\r\n#max_allowed_packet=16M\r\n")
        << QStringList{"my.ini found in @dir install proceeding...",
                       "#max_allowed_packet=16M  FOUND is Commented Out"} +
               noDataDir
        << false << "mySQL: DATADIR parameter missing in the my.ini";
}

void TestInstaller::stopsBeforeTheDatabase()
{
    QFETCH(bool, software);
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, tail);
    QFETCH(bool, adminToolStarted);
    QFETCH(QString, label3);

    Sandbox s;
    if (!ini.isEmpty())
        writeFile(s.ini(), ini);
    auto form = s.form();
    if (!software) { // removed after start: the button is still there to press
        QFile::remove(s.layout.softwareTest);
    }
    // In the "no my.ini" row creating the form has already started the tool once. Without
    // clearing, the count below would be 2 instead of 1.
    s.launcher.started.clear();
    // Only lines after this position belong to the click.
    const int before = logLines(*form).size();

    form->SpeedButton2->click();

    tail.replaceInStrings("@dir", s.layout.configDir);
    const QStringList expected = QStringList{"SystemRoot:   " + s.layout.configDir, "ComputerName: WS-TEST"} + tail;
    QCOMPARE(logLines(*form).mid(before), expected);
    QCOMPARE(form->Label3->text(), label3);
    QCOMPARE(form->Label4->text(), QString());
    QCOMPARE(s.launcher.started.size(), adminToolStarted ? 1 : 0);
    if (adminToolStarted)
        QCOMPARE(s.launcher.started[0].program, s.layout.adminTool);
    // For the row without a my.ini both sides are empty, which also shows that the installer did
    // not write a file itself.
    QCOMPARE(readAll(s.ini()), ini);
    QVERIFY(form->SpeedButton2->isEnabled());
    QVERIFY(s.dialogs.messages.isEmpty());
    QVERIFY(s.dialogs.errors.isEmpty());
}

void TestInstaller::configFile_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("scan");
    QTest::addColumn<QByteArray>("rewritten"); // empty: left as it was

    QTest::newRow("setting present") << correctIni << QStringList{"dataDir=/srv/db", "max_allowed_packet=16M  FOUND"}
                                     << QByteArray();
    // The setting counts wherever it stands in the line and whatever its value: 1M is accepted,
    // the file stays untouched, and the log prints its fixed text with 16M.
    QTest::newRow("setting after other text, another value")
        << QByteArray("[mysqld]\nbasedir=C:/mysql\ndatadir=C:/mysql/data\nset-variable = max_allowed_packet=1M\n")
        << QStringList{"BaseDir=C:/mysql", "dataDir=C:/mysql/data", "max_allowed_packet=16M  FOUND"} << QByteArray();
    // A commented-out setting does not count, so the file is rewritten: the setting goes in after
    // each of the two [mysqld] lines, leading blanks and tabs are cut, and the empty line is
    // dropped. The commented line itself stays.
    QTest::newRow("commented out")
        << QByteArray("[mysqld]\n  datadir=C:/mysql/data\n\n\t#max_allowed_packet=16M\nport=3306\n[mysqld]\n")
        << QStringList{"dataDir=C:/mysql/data", "#max_allowed_packet=16M  FOUND is Commented Out", "port=3306"}
        << QByteArray("[mysqld]\nmax_allowed_packet=16M\ndatadir=C:/mysql/data\n#max_allowed_packet=16M\nport=3306\n"
                      "[mysqld]\nmax_allowed_packet=16M\n");
    // The commented 32M line comes after the active 16M line and decides the result, so the
    // setting is inserted although one is already active. Both log lines show the fixed 16M.
    QTest::newRow("the last mention counts")
        << QByteArray("[mysqld]\ndatadir=/d\nmax_allowed_packet=16M\n#max_allowed_packet=32M\n")
        << QStringList{"dataDir=/d", "max_allowed_packet=16M  FOUND", "#max_allowed_packet=16M  FOUND is Commented Out"}
        << QByteArray(
               "[mysqld]\nmax_allowed_packet=16M\ndatadir=/d\nmax_allowed_packet=16M\n#max_allowed_packet=32M\n");
    // With no [mysqld] line there is no place for the setting, but the file is rewritten all the
    // same. Line ends become plain newlines, empty lines and leading blanks go, trailing blanks
    // stay, and the last line gains a newline.
    QTest::newRow("no [mysqld] line, Windows line ends")
        << QByteArray(
               "# server  \r\n\r\n[client]\r\n   port=3306\r\n\r\ndatadir=D:\\data\\  \r\nname=caf\xc3\xa9\xc2\xa0x")
        << QStringList{"port=3306", "dataDir=D:\\data\\  "}
        << QByteArray("# server  \n[client]\nport=3306\ndatadir=D:\\data\\  \nname=caf\xc3\xa9\xc2\xa0x\n");
    // The mark stays at the front of the file and does not hide the [mysqld] line behind it.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf[mysqld]\r\ndatadir=/d\r\n")
                                     << QStringList{"dataDir=/d"}
                                     << QByteArray("\xef\xbb\xbf[mysqld]\nmax_allowed_packet=16M\ndatadir=/d\n");
    // The first line holds nothing but the mark. When the empty lines are dropped, the mark has to
    // survive and ends up directly before [mysqld].
    QTest::newRow("byte-order mark, then empty lines and blanks")
        << QByteArray("\xef\xbb\xbf\r\n\r\n  [mysqld]\ndatadir=/d\n") << QStringList{"dataDir=/d"}
        << QByteArray("\xef\xbb\xbf[mysqld]\nmax_allowed_packet=16M\ndatadir=/d\n");
    // The last two bytes are not valid UTF-8. They are shown as Latin-1, where the second is a
    // no-break space, and are written back byte for byte. This row needs logLines, since plain
    // text would turn that space into a blank.
    QTest::newRow("not UTF-8") << QByteArray("[mysqld]\ndatadir=/d\xe9\xa0\n")
                               << QStringList{QString::fromLatin1("dataDir=/d\xe9\xa0")}
                               << QByteArray("[mysqld]\nmax_allowed_packet=16M\ndatadir=/d\xe9\xa0\n");
}

void TestInstaller::configFile()
{
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, scan);
    QFETCH(QByteArray, rewritten);

    TestDatabase database; // its tables are in place: this run only checks the file and grants
    Sandbox s(database.name());
    writeFile(s.ini(), ini);
    auto form = s.form();
    form->SpeedButton2->click();

    QVERIFY2(s.dialogs.errors.isEmpty(), qPrintable(s.dialogs.errors.join('\n')));
    QCOMPARE(scanLines(*form), scan);
    const bool rewrite = !rewritten.isEmpty();
    QCOMPARE(readAll(s.ini()), rewrite ? rewritten : ini);
    // The flag and the rewrite are opposites: a setting that was found means an untouched file.
    QCOMPARE(form->PacketSettingFound, !rewrite);
    QVERIFY(logLines(*form).contains(rewrite ? "Updating the my.ini File to support LARGE data Files"
                                             : "my.ini file is correct and needs no further changes"));
    // The restart is asked for only when the file has changed.
    QCOMPARE(s.dialogs.messages,
             rewrite ? QStringList{"You must restart windows for changes to take affect"} : QStringList());
    QCOMPARE(logLines(*form).mid(logLines(*form).size() - 3), completeBlock());
}

void TestInstaller::grantsTheUserItsDatabaseOnly_data()
{
    QTest::addColumn<QString>("userSuffix");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << ""
                           << "Secret-1";
    // Ends in a backslash, which would swallow the closing quote of the SQL text if it were not
    // escaped.
    QTest::newRow("quotes and backslashes") << ""
                                            << R"(it's \' a "test"\)";
    // The %1 in the password would be replaced if the statement were put together with chained
    // arg() calls, and the quote in the name has to be escaped in the account as well.
    QTest::newRow("quote in the user name") << "o'k"
                                            << "p%1w_d";
    QTest::newRow("non-ASCII") << "" << QString::fromUtf8("pässwörd€");
}

void TestInstaller::grantsTheUserItsDatabaseOnly()
{
    QFETCH(QString, userSuffix);
    QFETCH(QString, password);

    TestDatabase database;
    // A database whose name the grant's _ would match as a wildcard.
    TestDatabase neighbour;
    // In a grant's database name an unescaped _ matches any one character, so a grant on a_1 would
    // also open ax1. Replacing each _ by x builds such a name.
    const QString lookalike = QString(database.name()).replace('_', 'x');
    neighbour.exec("CREATE DATABASE `" + lookalike + "`");

    // Runs on an early return from a failed check too. It is declared after neighbour, so the
    // connection it uses still exists when it runs.
    const auto dropLookalike = qScopeGuard([&] { neighbour.exec("DROP DATABASE IF EXISTS `" + lookalike + "`"); });

    Sandbox s(database.name());
    // Has to happen before the form is created from the layout. ~Sandbox later drops the accounts
    // under this changed name.
    s.layout.databaseUser += userSuffix;
    writeFile(s.ini(), correctIni);
    auto form = s.form(password);
    form->SpeedButton2->click();

    QVERIFY2(s.dialogs.errors.isEmpty(), qPrintable(s.dialogs.errors.join('\n')));
    const QString hyphens(28, '-');
    // Compared as the exact end of the log, so an extra line anywhere after the hyphens fails the
    // test.
    QStringList expected{hyphens, "Vellumark Data files Already Installed", "Connecting to the mysql database",
                         "Creating vmark user and Granting privileges", "Vmark user created/updated correctly"};
    expected += completeBlock();
    QCOMPARE(logLines(*form).mid(logLines(*form).size() - expected.size()), expected);
    QVERIFY(s.launcher.started.isEmpty()); // the tables were there: nothing to copy
    QVERIFY(!form->Memo1->toPlainText().contains(password));
    QVERIFY(!form->SpeedButton2->isEnabled());
    QVERIFY(!form->Panel3->isEnabled());
    QCOMPARE(form->Label3->text(), QString("mySQL Database Server: Installed/Verified"));
    QCOMPARE(form->Label4->text(), QString("Vellumark Database:   Installed/Verified"));

    const QString user = s.layout.databaseUser;
    // One account for any host and one for localhost, both under the same name.
    QCOMPARE(
        s.adminScalar("SELECT COUNT(*) FROM mysql.user WHERE User = ? AND Host IN ('%', 'localhost')", {user}).toInt(),
        2);
    QString error;
    // An UPDATE shows that the user may change data, which the default SELECT 1 would not.
    QVERIFY2(s.userCanOpen(user, password, database.name(), &error, "UPDATE users SET Position = 'x'"),
             qPrintable(error));
    QVERIFY(!s.userCanOpen(user, password + "x", database.name()));
    QVERIFY(!s.userCanOpen(user, password, lookalike, &error));
    // A database that does not exist would also fail to open. The text makes sure the refusal is
    // about rights, so the check on the lookalike means something.
    QVERIFY2(error.contains("Access denied"), qPrintable(error));
    QVERIFY(!s.userCanOpen(user, password, neighbour.name()));
    QVERIFY(!s.userCanOpen(user, password, "mysql"));
}

void TestInstaller::secondRunSetsTheNewPassword()
{
    TestDatabase database;
    Sandbox s(database.name());
    writeFile(s.ini(), correctIni);
    // Each form lives only for its own statement, and the click has done its work when it returns.
    // Both come from one sandbox and therefore name the same database user.
    s.form("First-1")->SpeedButton2->click();
    s.form("Second-2")->SpeedButton2->click();
    QVERIFY2(s.dialogs.errors.isEmpty(), qPrintable(s.dialogs.errors.join('\n')));
    QVERIFY(s.userCanOpen(s.layout.databaseUser, "Second-2", database.name()));
    // The second run must replace the password of the existing accounts, so the first one no
    // longer opens the database.
    QVERIFY(!s.userCanOpen(s.layout.databaseUser, "First-1", database.name()));
}

void TestInstaller::hashesPasswordsLeftInTheClear()
{
    TestDatabase database;
    // An older installation's accounts, one of them without a password.
    database.exec("insert into users (UserName, password, Role) values ('DORMANT', 'Old Secret', 'USER'), "
                  "('NOPASSWORD', '', 'USER')");
    // Taken before the run, to compare with afterwards.
    const QString adminHash = database.scalar("select password from users where UserName = 'ADMIN'").toString();
    Sandbox s(database.name());
    writeFile(s.ini(), correctIni);
    auto form = s.form();
    form->SpeedButton2->click();
    QVERIFY2(s.dialogs.errors.isEmpty(), qPrintable(s.dialogs.errors.join('\n')));
    // DORMANT and NOPASSWORD make 2. ADMIN already has a hash and is not counted.
    QVERIFY(logLines(*form).contains("Passwords stored in the clear replaced by their hashes: 2"));

    // Each hash checks the password the client compares: the typed one, upper-cased.
    const auto verifies = [&database](const QString& user, const QString& typed) {
        const QByteArray hash = database.scalar("select password from users where UserName = :u", {{"u", user}})
                                    .toString()
                                    .toLatin1();
        const QByteArray pw = typed.toUpper().toUtf8();
        // sodium_init() returns 1 when the library is already set up, so only a negative value is
        // a failure. The prefix check tells a hash from text still in the clear, and the verify
        // call needs the terminating zero that QByteArray keeps after its data.
        return sodium_init() >= 0 && hash.startsWith("$argon2") && crypto_pwhash_str_verify(hash.constData(), pw.constData(), pw.size()) == 0;
    };
    QVERIFY(verifies("DORMANT", "old secret"));
    QVERIFY(!verifies("DORMANT", "other"));
    // An empty password is hashed like the others, so the account still opens with an empty entry.
    QVERIFY(verifies("NOPASSWORD", ""));
    // Hashing again would use a new salt and give a different string, so equality shows that ADMIN
    // was left alone.
    QCOMPARE(database.scalar("select password from users where UserName = 'ADMIN'").toString(), adminHash);

    // A second run finds nothing left to convert.
    auto again = s.form();
    again->SpeedButton2->click();
    QVERIFY(!logLines(*again).join('\n').contains("in the clear"));
}

void TestInstaller::failedRewriteKeepsTheConfigFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make the write fail");
#else
    Sandbox s;
    // Without the packet setting the click has to rewrite the file, which is the step meant to
    // fail.
    const QByteArray ini = "[mysqld]\ndatadir=/srv/db\n";
    writeFile(s.ini(), ini);
    auto form = s.form();
    s.launcher.started.clear();

    // Files of this process may not grow past a few bytes, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, writing past the limit returns an error instead of ending the
    // process. The old limit is saved so that it can be put back.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    // Eight bytes are fewer than the line "[mysqld]" with its newline, so the new content cannot
    // fit. Only the soft limit is lowered: a process without special rights could not raise the
    // hard one again.
    small.rlim_cur = 8;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    form->SpeedButton2->click();
    // Put back before any check, because a check that fails returns at once and the limit would
    // stay in force for the following tests.
    setrlimit(RLIMIT_FSIZE, &old);

    QCOMPARE(s.dialogs.takeErrors(), QStringList{"Cannot write " + s.ini() + ": only part of it could be written."});
    QCOMPARE(readAll(s.ini()), ini);
    // The run ends at the failed write and does not go on to copy or grant anything.
    QVERIFY(s.launcher.started.isEmpty());
    QVERIFY(s.dialogs.messages.isEmpty());
    QCOMPARE(QDir(s.layout.configDir).entryList(QDir::Files), QStringList{"my.ini"}); // no half-written copy left
#endif
}

void TestInstaller::refusalsChangeNothing_data()
{
    // "@admin" and "@user" stand for the sandbox's names, which do not exist yet when the rows are
    // made.
    QTest::addColumn<QString>("adminUser");
    QTest::addColumn<QString>("dbUser");
    QTest::addColumn<QString>("dbPassword");
    QTest::addColumn<QString>("message");
    // An empty password would leave the account open from any host.
    QTest::newRow("no password") << "@admin"
                                 << "@user"
                                 << ""
                                 << "Enter a password for the database user @user.";
    // An empty name would make the anonymous accounts, which shadow real ones on the server's machine.
    QTest::newRow("no user name") << "@admin"
                                  << ""
                                  << "Secret-1"
                                  << "Enter the name of the database user.";
    QTest::newRow("blank user name") << "@admin"
                                     << "  "
                                     << "Secret-1"
                                     << "Enter the name of the database user.";
    QTest::newRow("no administrator") << ""
                                      << "@user"
                                      << "Secret-1"
                                      << "Enter the name of the server's administrative account.";
    // Shared by the two rows below, as the name and the password are refused with the same text.
    const QString hashRefused = "The database user's name and password cannot hold \"#\": the clients' connection "
                                "settings file could not keep them.";
    QTest::newRow("# in the password") << "@admin"
                                       << "@user"
                                       << "Sec#ret" << hashRefused;
    QTest::newRow("# in the user name") << "@admin"
                                        << "vm#ark"
                                        << "Secret-1" << hashRefused;
}

void TestInstaller::refusalsChangeNothing()
{
    QFETCH(QString, adminUser);
    QFETCH(QString, dbUser);
    QFETCH(QString, dbPassword);
    QFETCH(QString, message);

    // Everything would change: my.ini lacks the packet setting and the database is not there yet.
    Sandbox s;
    const QByteArray ini = "[mysqld]\ndatadir=/srv/db\n";
    writeFile(s.ini(), ini);
    auto form = s.form(dbPassword);
    // An empty entry has no placeholder to replace and stays empty, which is what those rows need.
    form->Edit_AdminUser->setText(QString(adminUser).replace("@admin", s.layout.adminUser));
    form->Edit_DbUser->setText(QString(dbUser).replace("@user", s.layout.databaseUser));
    const QString logBefore = form->Memo1->toPlainText();
    const QString label3 = form->Label3->text(), label4 = form->Label4->text();
    // Counts the entered name and the anonymous accounts together. The server may already have
    // some of these, so the test compares the number before and after instead of expecting 0.
    const auto accounts = [&] {
        return s.adminScalar("SELECT COUNT(*) FROM mysql.user WHERE User IN (?, '')", {form->Edit_DbUser->text()})
            .toInt();
    };
    const int accountsBefore = accounts();
    s.launcher.started.clear();

    form->SpeedButton2->click();
    // A refusal arrives as a plain message and not as an error box.
    QCOMPARE(s.dialogs.messages, QStringList{QString(message).replace("@user", s.layout.databaseUser)});
    QVERIFY(s.dialogs.errors.isEmpty());
    QCOMPARE(readAll(s.ini()), ini);
    // Not one line is added, so the entries are checked before the run writes its first log line.
    QCOMPARE(form->Memo1->toPlainText(), logBefore);
    QCOMPARE(form->Label3->text(), label3);
    QCOMPARE(form->Label4->text(), label4);
    QVERIFY(s.launcher.started.isEmpty());
    QVERIFY(form->SpeedButton2->isEnabled());
    QCOMPARE(accounts(), accountsBefore);
}

void TestInstaller::refusalsNeverShowThePassword_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("serverText");
    QTest::addColumn<bool>("shown"); // the server's own text, or the fixed one
    // The server quotes the part of the statement it could not read, and that part holds the
    // password.
    QTest::newRow("syntax error quoting the statement")
        << 1064 << "You have an error in your SQL syntax; check the manual near 'IDENTIFIED BY 'S3cret!'' at line 1"
        << false;
    // This text does not contain the password, yet the fixed message is used: for a syntax error
    // the code alone decides.
    QTest::newRow("other syntax error") << 1149 << "You have an error in your SQL syntax" << false;
    // Here the code does not decide, since the next row has the same 1396 and is shown. What
    // counts is that the text contains the password.
    QTest::newRow("any text holding the password") << 1396 << "Operation failed for S3cret!" << false;
    QTest::newRow("refused account") << 1396 << "Operation CREATE USER failed for 'vmark'@'%'" << true;
    QTest::newRow("no rights") << 1044 << "Access denied for user 'dba'@'localhost' to database 'mysql'" << true;
}

void TestInstaller::refusalsNeverShowThePassword()
{
    QFETCH(int, code);
    QFETCH(QString, serverText);
    QFETCH(bool, shown);
    // The server's text is passed as the database text and the number as the native error code.
    // "driver text" must not turn up in the message.
    const QSqlError error("driver text", serverText, QSqlError::StatementError, QString::number(code));
    const QString message = refusalMessage(error, "S3cret!");
    QVERIFY(!message.contains("S3cret!"));
    QCOMPARE(message,
             shown ? serverText : QString("The database server refused to create or update the database user."));
}

void TestInstaller::adminOptionFileLetsTheClientProgramsIn()
{
    // A password that needs the option file's quoting and escapes.
    const QString password = QString::fromUtf8(R"(p#ss "word" \ it's; wörd)");
    Sandbox s;
    const QString account = uniqueName("vma");
    s.adminScalar(QString("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY %2").arg(account, sqlText(password)));
    const auto dropAccount = qScopeGuard([&] { s.adminScalar(QString("DROP USER '%1'@'127.0.0.1'").arg(account)); });

    const QString file = writeAdminOptionFile(password, s.tmp.path());
    QVERIFY(QFileInfo(file).fileName().startsWith("vellumark-admin-"));
    // Masks out the owner's and the current user's read and write bits. Any bit left over, such as
    // group or other access or execute, makes the comparison fail.
    QCOMPARE(QFile::permissions(file) &
                 ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());
    QProcess client;
    // The client programs accept --defaults-file only as their first argument. No password is
    // given on the command line, so the login works only if the file was read and its escapes
    // understood.
    client.start("mariadb", {"--defaults-file=" + file, "--protocol=TCP", "--host=" + s.server.host,
                             "--port=" + QString::number(s.server.port), "--user=" + account, "--batch",
                             "--skip-column-names", "-e", "SELECT CURRENT_USER()"});
    QVERIFY(client.waitForFinished(60000));
    QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
    // CURRENT_USER() names the account the server matched, so the output starts with the name
    // created above.
    QVERIFY(client.readAllStandardOutput().startsWith(account.toUtf8() + "@"));
}

void TestInstaller::createsTheDatabaseWhenItIsMissing()
{
    Sandbox s;
    const QString db = s.layout.databaseName;
    const auto dropDatabase = qScopeGuard([&] { s.adminScalar("DROP DATABASE IF EXISTS `" + db + "`"); });
    // QFile::copy keeps the permissions, so the scripts stay executable in the sandbox.
    for (const char* name : {"Quarrow", "Pendrake"})
        QVERIFY(QFile::copy(VM_SOURCE_DIR "/installer/" + QString(name), s.layout.installerDir + name));
    for (const char* name : {"schema.sql", "seed.sql"})
        QVERIFY(QFile::copy(VM_SOURCE_DIR "/db/" + QString(name), s.layout.installerDir + name));
    QVERIFY(QFile::copy(VM_PWHASH_TOOL, s.layout.installerDir + "vmpwhash"));
    writeFile(s.ini(), correctIni);

    auto form = s.form();
    form->SpeedButton2->click();
    QVERIFY2(s.dialogs.errors.isEmpty(), qPrintable(s.dialogs.errors.join('\n')));
    const QStringList lines = logLines(*form);
    // The server's folder for the database is expected in lower case, whatever the case of the
    // configured name.
    const QString copying =
        "Copying Vellumark DB files from: " + s.layout.installerDir + " to " + s.layout.dataDir + "/" + db.toLower();
    QVERIFY2(lines.contains(copying), qPrintable(lines.join('\n')));
    QCOMPARE(lines.at(lines.indexOf(copying) + 1), QString("Copy Complete"));
    QCOMPARE(form->Label4->text(), QString("Vellumark Database:   Installed/Verified"));
    QCOMPARE(lines.mid(lines.size() - 3), completeBlock());

    // The launcher has only recorded the script, so the user was granted rights on a database that
    // does not exist yet. The server accepts that, and userCanOpen below shows that the rights
    // hold once the script has run.
    QCOMPARE(s.launcher.started.size(), 1);
    // A copy, because the launcher's list is cleared later and env is replaced for the second run.
    Started started = s.launcher.started[0];
    QCOMPARE(started.program, s.layout.installerDir + "Quarrow");
    QCOMPARE(started.workDir, s.layout.installerDir);
    QVERIFY(!form->Memo1->toPlainText().contains(s.server.password));
    // The administrator's password is in a file only its owner may read, not in the environment that
    // every program the script starts inherits.
    QVERIFY(!started.env.contains("MYSQL_PWD"));
    // Looks at the values under every name, so the password cannot slip through in a variable
    // other than MYSQL_PWD.
    for (const QString& key : started.env.keys())
        QVERIFY2(started.env.value(key) != s.server.password, qPrintable(key));
    const QString options = started.env.value("VELLUMARK_DB_OPTIONS");
    QVERIFY(readAll(options).contains(s.server.password.toUtf8()));
    QCOMPARE(QFile::permissions(options) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // The script the installer started, run to its end with what the installer handed it.
    const auto runScript = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A password variable from the tester's own environment could let the script log in
        // without the option file and hide a fault in it.
        env.remove("MYSQL_PWD");
        env.insert(started.env);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(started.workDir);
        p.start(started.program, {});
        // These checks leave only the lambda. started is captured by reference, so the second call
        // uses the environment set just before it.
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0,
                 readAll(s.layout.installerDir + "Quarrow.log").constData());
    };
    runScript();
    QVERIFY(!QFile::exists(options)); // read, and removed
    QCOMPARE(s.adminScalar("SELECT UserName FROM `" + db + "`.users").toString(), QString("ADMIN"));
    QCOMPARE(s.adminScalar("SELECT documents FROM `" + db + "`.global_settings").toString(),
             s.layout.sharedDir + "/documents");
    QVERIFY(QFileInfo(s.layout.sharedDir + "/attachments").isDir());
    // The same marker decides in the next attempt that the tables are in place.
    QVERIFY(QFileInfo::exists(s.layout.installedMarker()));
    QVERIFY(s.userCanOpen(s.layout.databaseUser, "Secret-1", db));

    // Its tables in place, the next attempt starts nothing and still grants; the script itself
    // leaves a complete database alone.
    s.launcher.started.clear();
    // A different password, so the login below can succeed only if this attempt has granted again.
    auto again = s.form("Secret-2");
    again->SpeedButton2->click();
    QVERIFY(logLines(*again).contains("Vellumark Data files Already Installed"));
    QVERIFY(s.launcher.started.isEmpty());
    QVERIFY(s.userCanOpen(s.layout.databaseUser, "Secret-2", db));
    // The first run deleted its option file, so the second one needs a new file and an environment
    // that names it.
    started.env = s.layout.copyScriptEnvironment(s.server.user, writeAdminOptionFile(s.server.password, s.tmp.path()));
    runScript();
    QVERIFY(readAll(s.layout.installerDir + "Quarrow.log").contains("already in place"));
    // Still the single ADMIN row: the seed data was not loaded a second time.
    QCOMPARE(s.adminScalar("SELECT COUNT(*) FROM `" + db + "`.users").toInt(), 1);
}

void TestInstaller::failuresLeaveTheButtonForAnotherAttempt_data()
{
    QTest::addColumn<bool>("wrongPassword");
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong administrator password") << true << "Access denied";
    QTest::newRow("server not running") << false << "Can't connect";
}

void TestInstaller::failuresLeaveTheButtonForAnotherAttempt()
{
    QFETCH(bool, wrongPassword);
    QFETCH(QString, message);

    TestDatabase database;
    Sandbox s(database.name());
    // Changes the layout's port alone. adminScalar uses server.port and can still reach the server
    // for the check on accounts below.
    if (!wrongPassword)
        s.layout.port = 1; // nothing listens there
    writeFile(s.ini(), correctIni);
    auto form = s.form();
    // The wrong password contains the right one, so the later check that the error box lacks the
    // right password also rules out that it quotes what was typed.
    if (wrongPassword)
        form->Edit_AdminPassword->setText("not-" + s.server.password);
    form->SpeedButton2->click();

    const QStringList errors = s.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(message), qPrintable(errors[0]));
    QVERIFY(!errors[0].contains(s.server.password));
    // The log stops at the connection attempt, without a line about creating the user.
    QCOMPARE(logLines(*form).last(), QString("Connecting to the mysql database"));
    QVERIFY(form->SpeedButton2->isEnabled());
    QVERIFY(form->Panel3->isEnabled());
    QCOMPARE(readAll(s.ini()), correctIni);
    // An account left behind would show that the run went on after the error.
    QCOMPARE(s.adminScalar("SELECT COUNT(*) FROM mysql.user WHERE User = ?", {s.layout.databaseUser}).toInt(), 0);
    QVERIFY(s.dialogs.messages.isEmpty());

    // A failed attempt leaves no state that blocks the next one. The row with the dead port ends
    // here, since its form was made with that port.
    if (wrongPassword) { // put right, the same window completes
        form->Edit_AdminPassword->setText(s.server.password);
        form->SpeedButton2->click();
        QCOMPARE(logLines(*form).mid(logLines(*form).size() - 3), completeBlock());
    }
}

void TestInstaller::clientSetup()
{
    Sandbox s;
    const QString installer = s.layout.installerDir;
    QVERIFY(QFile::copy(VM_SOURCE_DIR "/installer/Pendrake", installer + "Pendrake"));
    auto form = s.form();
    const QString logBefore = form->Memo1->toPlainText();
    s.launcher.started.clear();
    form->SpeedButton1->click();
    QCOMPARE(s.launcher.started.size(), 1);
    QCOMPARE(s.launcher.started[0].program, installer + "Pendrake");
    QCOMPARE(s.launcher.started[0].workDir, installer);
    QCOMPARE(form->Memo1->toPlainText(), logBefore);

    // The script installs the client beside the installer's folder for this user, with a menu entry.
    const QString data = s.tmp.path() + "/data home $x";
    const auto runSetup = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(installer);
        p.start(installer + "Pendrake", {});
        p.waitForFinished(60000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    // The script looks for the client in the folder "client" next to the installer's folder, which
    // is still missing. A failed run must not leave a menu entry that leads nowhere.
    QVERIFY(!runSetup()); // no client built beside it
    QVERIFY(!QFileInfo::exists(data + "/applications/vellumark.desktop"));

    writeFile(s.tmp.path() + "/client/quillmere", "#!/bin/sh\necho client\n");
    // writeFile gives no execute right, and the installed copy is checked for one below.
    QFile::setPermissions(s.tmp.path() + "/client/quillmere", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(runSetup(), readAll(installer + "Pendrake.log").constData());
    const QString program = data + "/vellumark/quillmere";
    QCOMPARE(readAll(program), QByteArray("#!/bin/sh\necho client\n"));
    QVERIFY(QFileInfo(program).isExecutable());
    const QStringList entry = QString::fromUtf8(readAll(data + "/applications/vellumark.desktop")).split('\n');
    QCOMPARE(entry.first(), QString("[Desktop Entry]"));
    // The four backslashes of the literal are two in the file. Reading the entry turns them into
    // one, and the quoting rules then read that one with the $ as a plain $. Path has no such
    // quoting, so its $ stands alone.
    const QStringList expected{"Type=Application", "Name=Vellumark",
                               // quoted, $ escaped inside the quotes, that backslash escaped again
                               "Exec=\"" + s.tmp.path() + "/data home \\\\$x/vellumark/quillmere\"",
                               "Path=" + data + "/vellumark", "Terminal=false"};
    for (const QString& line : expected)
        QVERIFY2(entry.contains(line), qPrintable(line + "\n" + entry.join('\n')));
}

void TestInstaller::bundledLayoutAndOptions()
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/checkout";
    writeFile(root + "/run.sh", "");
    writeFile(root + "/db/schema.sql", "");
    QDir().mkpath(root + "/build/installer");
    // The search climbs from the program's folder: build/installer, build, then the root that
    // holds run.sh and db/schema.sql.
    QCOMPARE(findCheckout(root + "/build/installer"), root);

    InstallLayout l = InstallLayout::bundled(root, root + "/build/installer");
    QCOMPARE(l.join(l.configDir, l.configName), root + "/var/db/my.cnf");
    QCOMPARE(l.installedMarker(), root + "/var/db/data/vellumark/users.frm");
    QCOMPARE(l.copyScript, root + "/build/installer/Quarrow");
    QCOMPARE(l.socket, root + "/var/db/mysqld.sock");

    // A deep checkout's server listens on the short socket name that its start script chose.
    const QString deep = root + "/" + QString(90, 'd') + "/var/db";
    QProcess md5;
    // The "-" becomes $0 and the path $1. printf adds no newline, which would change the hash, and
    // the first twelve hex digits go into the socket's name.
    md5.start("bash", {"-c", "printf '%s' \"$1\" | md5sum | cut -c1-12", "-", deep});
    QVERIFY(md5.waitForFinished());
    QCOMPARE(bundledSocket(deep), "/tmp/vmdb-" + QString::fromLatin1(md5.readAllStandardOutput().trimmed()) + ".sock");

    QCommandLineParser parser;
    InstallLayout::addOptions(parser);
    // The first entry is the program's name, which parse() skips.
    QVERIFY(parser.parse({"install", "--config", "/etc/mysql/my.cnf", "--data-dir", "/var/lib/mysql", "--port", "3307",
                          "--database", "Site", "--admin", "dba"}));
    QString error;
    QVERIFY(l.applyOptions(parser, &error));
    QCOMPARE(l.configDir, QString("/etc/mysql"));
    QCOMPARE(l.configName, QString("my.cnf"));
    // The folder name is "site" for the database "Site", while --config was split into its folder
    // and file name above.
    QCOMPARE(l.installedMarker(), QString("/var/lib/mysql/site/users.frm"));
    QCOMPARE(l.socket, QString()); // a port means TCP
    QCOMPARE(l.port, 3307);
    QCOMPARE(l.adminUser, QString("dba"));
    QVERIFY(parser.parse({"install", "--port", "x"}));
    // The parser takes any text as a value. applyOptions is what refuses a port that is not a
    // number.
    QVERIFY(!l.applyOptions(parser, &error));
}

// The form's widgets need a QApplication, which this macro creates.
QTEST_MAIN(TestInstaller)
#include "test_installer.moc"
