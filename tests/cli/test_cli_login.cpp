// vmark's shared login: its options, the connection from the settings file, the password from the
// environment or the prompt, and the client's own login check, against the test server.
#include "CliSite.h"
#include "Login.h"
#include "login/LoginCheck.h"
#include "login/PasswordHash.h"

#include <QTcpServer>

// Tests the login that vmark's commands share, in three stages: taking the login options out of
// the argument list, checking a user with a password from the environment or the prompt, and
// refusing when the settings, the server or the site's own settings row fail. The login tests each
// build a new CliSite, alter its database or settings file, and only then call logIn with
// string-backed streams. The result is either a session with an open database or a null pointer
// with a message on standard error. The metatype declaration lets an optional string be a column
// of a test table.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestCliLogin : public QObject {
    Q_OBJECT
private slots:
    void options_data();
    void options();
    void logIn_data();
    void logIn();
    void settingsRefused_data();
    void settingsRefused();
};

void TestCliLogin::options_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("left"); // what the command still has to read
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("problem"); // empty when the options are accepted
    QTest::newRow("user") << QStringList{"--user", "bob"} << QStringList{} << "bob"
                          << ""
                          << "";
    // Both spellings of an option in one list: "--config site.cfg" and "--user=bob" are taken out,
    // and the other four arguments stay in their order for the command to read.
    QTest::newRow("among other arguments")
        << QStringList{"--project", "P", "--config", "site.cfg", "--user=bob", "-o", "x.pdf"}
        << QStringList{"--project", "P", "-o", "x.pdf"} << "bob"
        << "site.cfg"
        << "";
    QTest::newRow("no user") << QStringList{"--project", "P"} << QStringList{"--project", "P"} << ""
                             << ""
                             << "name the user with --user NAME";
    QTest::newRow("user without its value") << QStringList{"--user"} << QStringList{"--user"} << ""
                                            << ""
                                            << "--user needs a value";
    // "--user=" does carry a value, an empty one, so it is taken out and then counts as no user at
    // all. A bare "--user" at the end of the list gets the other message.
    QTest::newRow("empty user") << QStringList{"--user="} << QStringList{} << ""
                                << ""
                                << "name the user with --user NAME";
    // Unlike an empty user, an empty config is reported as a missing value. Leaving --config out
    // altogether is accepted, as the first row shows.
    QTest::newRow("config without its value") << QStringList{"--user", "bob", "--config="} << QStringList{} << "bob"
                                              << ""
                                              << "--config needs a value";
    // The second --user is refused instead of replacing the first.
    QTest::newRow("user twice") << QStringList{"--user", "bob", "--user", "ann"} << QStringList{"--user", "ann"}
                                << "bob"
                                << ""
                                << "--user is given twice";
}

void TestCliLogin::options()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, left);
    QFETCH(QString, user);
    QFETCH(QString, config);
    QFETCH(QString, problem);
    Cli::LoginOptions options;
    QString why;
    // The call edits the fetched copy of the arguments in place; it returns true exactly for the
    // rows whose problem is empty.
    QCOMPARE(Cli::takeLoginOptions(arguments, options, &why), problem.isEmpty());
    QCOMPARE(why, problem);
    // After a refusal only the message counts. The left, user and config columns of the refused
    // rows are not compared.
    if (problem.isEmpty()) {
        QCOMPARE(arguments, left);
        QCOMPARE(options.user, user);
        QCOMPARE(options.configFile, config);
    }
}

void TestCliLogin::logIn_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("environment"); // null: VELLUMARK_PASSWORD not set
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<int>("prompts");
    QTest::addColumn<QString>("role");  // of the session; empty when refused
    QTest::addColumn<QString>("error"); // on standard error
    const std::optional<QString> none;
    QTest::newRow("password from the environment") << "BOB"
                                                   << "SECRET" << none << 0 << "USER"
                                                   << "";
    // The client's check: names and passwords whatever their case, as its fields force upper case.
    QTest::newRow("lower case") << "bob"
                                << "secret" << none << 0 << "USER"
                                << "";
    // The typed answer is wrong on purpose: if the prompt were used, the login would fail and the
    // count would be 1 instead of 0.
    QTest::newRow("the environment goes first") << "BOB"
                                                << "SECRET" << std::optional<QString>("WRONG") << 0 << "USER"
                                                << "";
    QTest::newRow("password asked for") << "ADMIN" << QString() << std::optional<QString>("admin") << 1 << "ADMIN"
                                        << "";
    // The prompt is tried once and has nothing to give, which is reported differently from a wrong
    // password.
    QTest::newRow("nothing to ask on") << "ADMIN" << QString() << none << 1 << ""
                                       << "vmark: no password: set VELLUMARK_PASSWORD or run vmark on a terminal\n";
    QTest::newRow("wrong password") << "BOB"
                                    << "WRONG" << none << 0 << ""
                                    << "vmark: " + LoginRefusedText + "\n";
    // A variable that is set but empty still counts as the password, so nothing is asked for. Only
    // a null QString() makes ScopedEnv unset the variable.
    QTest::newRow("empty password") << "BOB"
                                    << "" << none << 0 << ""
                                    << "vmark: " + LoginRefusedText + "\n";
    // The same text as for a wrong password, so the message does not tell whether the name exists.
    QTest::newRow("unknown user") << "NOBODY"
                                  << "SECRET" << none << 0 << ""
                                  << "vmark: " + LoginRefusedText + "\n";
}

void TestCliLogin::logIn()
{
    QFETCH(QString, user);
    QFETCH(QString, environment);
    QFETCH(std::optional<QString>, typed);
    QFETCH(int, prompts);
    QFETCH(QString, role);
    QFETCH(QString, error);
    CliSite site;
    // The role is stored in lower case while the rows expect "USER", so this also checks that the
    // session's role comes out in upper case.
    site.db.exec("insert into users (UserName, password, Role) values ('BOB', :p, 'user')",
                 {{"p", PasswordHash::hash("SECRET")}});
    // These two values are read back from the session below, which shows that a login also loads
    // the site's settings.
    site.db.exec("update global_settings set documents = 'D:/docs', SaveAsFiles = 1");
    // Lives until the end of the test, so the variable is still set during logIn and is put back
    // even when a failed check returns early.
    ScopedEnv password("VELLUMARK_PASSWORD", environment);

    QString out, err;
    int asked = 0;
    // Declared outside the block so that the session can be examined after the streams have been
    // flushed into out and err.
    std::unique_ptr<Cli::LoggedIn> in;
    {
        QTextStream o(&out), e(&err);
        Cli::Io io{o, e, [&] {
                       ++asked;
                       return typed;
                   }};
        in = Cli::logIn(Cli::LoginOptions{site.settingsPath, user}, io);
    }
    QCOMPARE(err, error);
    QCOMPARE(out, QString());
    QCOMPARE(asked, prompts);
    QCOMPARE(bool(in), !role.isEmpty());
    if (in) {
        QCOMPARE(in->session.user, user.toUpper());
        QCOMPARE(in->session.role, role);
        QCOMPARE(in->session.site.documentsDir, QString("D:/docs"));
        QVERIFY(in->session.site.documentsAsFiles);
        QVERIFY(in->db.isOpen());
    }
}

void TestCliLogin::settingsRefused_data()
{
    QTest::addColumn<QString>("settings"); // "missing", "short server", "no server", "no global settings"
    // Standard error, or its start when the server's reason follows; %1 the settings file, %2 the port.
    QTest::addColumn<QString>("error");
    QTest::newRow("no settings file")
        << "missing"
        << "vmark: no connection settings: %1 does not exist (give another with --config FILE)\n";
    QTest::newRow("server of one character") << "short server"
                                             << "vmark: " + MissingConnectionText + " (in %1)\n";
    // The text ends without a newline, which tells the test that a reason of unknown wording
    // follows.
    QTest::newRow("server that does not answer") << "no server"
                                                 << "vmark: cannot connect to 127.0.0.1:%2: ";
    QTest::newRow("no site settings") << "no global settings"
                                      << "vmark: " + NoSiteSettingsText + "\n";
}

void TestCliLogin::settingsRefused()
{
    QFETCH(QString, settings);
    QFETCH(QString, error);
    CliSite site;
    // The password is right in every row, so a refusal can only come from the fault set up below.
    ScopedEnv password("VELLUMARK_PASSWORD", "ADMIN");
    ConnectionSettings s = site.settings();
    int closedPort = 0;
    if (settings == "missing") {
        QVERIFY(QFile::remove(site.settingsPath));
    }
    else if (settings == "short server") {
        s.server = "x";
        s.save(site.settingsPath);
    }
    else if (settings == "no server") {
        // A port that was free a moment ago: nothing listens there.
        QTcpServer probe;
        // Without a port number, listen lets the system choose a free one. The probe must be
        // closed before the login, or the connection would be taken up instead of refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
        probe.close();
        s.server = "127.0.0.1:" + QString::number(closedPort);
        s.save(site.settingsPath);
    }
    else {
        // Here the settings file is left as it was and the server answers; only the row with the
        // site's own settings is gone.
        site.db.exec("delete from global_settings");
    }

    QString out, err;
    std::unique_ptr<Cli::LoggedIn> in;
    {
        QTextStream o(&out), e(&err);
        Cli::Io io{o, e, [] { return std::optional<QString>("ADMIN"); }};
        in = Cli::logIn(Cli::LoginOptions{site.settingsPath, "ADMIN"}, io);
    }
    QVERIFY(!in);
    // Works on a copy, since replace changes the string itself. closedPort stays 0 in the rows
    // without %2, where it is not used.
    const QString expected = QString(error)
                                 .replace("%1", QDir::toNativeSeparators(site.settingsPath))
                                 .replace("%2", QString::number(closedPort));
    if (expected.endsWith('\n')) {
        QCOMPARE(err, expected);
    }
    else { // the server's reason follows
        // One character beyond the expected start may be just the closing newline; more than that
        // means that a reason was really given.
        QVERIFY2(err.startsWith(expected) && err.size() > expected.size() + 1, qPrintable(err));
    }
    QCOMPARE(out, QString());
}

QTEST_GUILESS_MAIN(TestCliLogin)
#include "test_cli_login.moc"
