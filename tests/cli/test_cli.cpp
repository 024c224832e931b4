// vmark's argument handling, run in-process on buffered streams.
#include "Cli.h"

#include <QTextStream>
#include <QtTest>

// Runs vmark's command dispatcher in-process, with strings behind its output streams, and checks
// the exit code and what lands on each stream. One table-driven test covers help and rejected
// arguments; the other holds the general help against the list of registered commands. Both need
// no database, as the runs end before a login.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
    void helpListsTheCommands();
};

void TestCli::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // the start of standard output
    QTest::addColumn<QString>("err"); // the start of standard error
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: vmark COMMAND"
                          << "";
    QTest::newRow("short help") << QStringList{"-h"} << 0 << "Usage: vmark COMMAND"
                                << "";
    // Same usage text as for --help, but unasked for: it goes to standard error with exit code 2.
    QTest::newRow("nothing") << QStringList{} << 2 << ""
                             << "Usage: vmark COMMAND";
    QTest::newRow("unknown command") << QStringList{"frobnicate", "--help"} << 2 << ""
                                     << "vmark: unknown command 'frobnicate'\nRun 'vmark --help' for the commands.\n";
    QTest::newRow("a command's help") << QStringList{"pdf", "--help"} << 0 << "Usage: vmark pdf --project NAME"
                                      << "";
    // Read before anything else: no login is tried.
    QTest::newRow("a command's help among its arguments")
        << QStringList{"pdf", "--project", "P", "-h"} << 0 << "Usage: vmark pdf --project NAME"
        << "";
    QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << ""
                                    << "vmark: unknown option '--frobnicate'\n";
}

void TestCli::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QString outText, errText;
    {
        QTextStream o(&outText), e(&errText);
        // The prompt answers nullopt, so a run that went as far as asking for a password would
        // find nothing to read.
        Cli::Io io{o, e, [] { return std::optional<QString>(); }};
        QCOMPARE(Cli::run(arguments, io), exitCode);
    }
    // An empty expectation must be tested apart: every string starts with the empty one, so
    // startsWith alone would let unexpected output through.
    QVERIFY2(out.isEmpty() ? outText.isEmpty() : outText.startsWith(out), qPrintable(outText));
    QVERIFY2(err.isEmpty() ? errText.isEmpty() : errText.startsWith(err), qPrintable(errText));
}

void TestCli::helpListsTheCommands()
{
    QString outText, errText;
    {
        // The inner block ends before the strings are read, because QTextStream buffers and
        // flushes when it is destroyed.
        QTextStream o(&outText), e(&errText);
        Cli::Io io{o, e, [] { return std::optional<QString>(); }};
        QCOMPARE(Cli::run({"--help"}, io), 0);
    }
    // With an empty list the loop below would pass without checking anything.
    QVERIFY(!Cli::commands().isEmpty());
    for (const Cli::Command& c : Cli::commands())
        QVERIFY2(outText.contains(QRegularExpression("\\n  " + c.name + " +" + QRegularExpression::escape(c.summary))),
                 qPrintable(outText));
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
