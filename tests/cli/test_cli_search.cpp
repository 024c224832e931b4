// `vmark reindex` and `vmark search` against the test server: rows written without the index are
// built by the command, found with the user's rights, and every refusal has its exit code.
#include "CliSite.h"
#include "ProjectData.h"
#include "login/LoginCheck.h"
#include "login/PasswordHash.h"
#include "richview/BodyFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace {
// Wraps the text in the smallest body the fixture needs, one paragraph holding one text item, and
// serialises it with BodyWriter, so a stored row has the format the command reads.
QByteArray bodyOf(const QString& text)
{
    Body body;
    BodyParagraph p;
    p.items.append({BodyItem::Kind::Text, 0, text, -1});
    body.paragraphs.append(p);
    return BodyWriter::write(body);
}

const QByteArray Damaged("VMBD\x01\x00 not a body at all", 26);

// Rows as other tools write them, none of them indexed. "Atlas & Co" (MARA a member): the category
// "Intro" with "Plan" and its sub-document "Plan detail", whose body is damaged; a message on Plan.
// "Zephyr" (OTTO a member): the category "Private" with "Secret calibration". Everyone's password
// is SECRET.
struct Atlas {
    // Must stay declared before data, which is built from site.db: members are constructed in
    // declaration order.
    CliSite site{"SECRET"};
    ProjectData data{site.db};
    // Keys the database hands out in the constructor. The tests compare output with them, as no
    // key is known beforehand.
    int atlas = 0, plan = 0, detail = 0, question = 0, secret = 0;

    Atlas()
    {
        // ADMIN is not inserted here although the tests log in as ADMIN, so that account has to
        // come with the site. Both users added here have the role USER, which is what the
        // administrator-only checks rely on.
        for (const char* user : {"MARA", "OTTO"})
            site.db.exec("insert into users (UserName, password, Role) values (:u, :p, 'USER')",
                         {{"u", user}, {"p", PasswordHash::hash("SECRET")}});
        atlas = data.project("Atlas & Co", "ADMIN", {"MARA"});
        const int intro = data.catagory(atlas, "Intro");
        plan = document(intro, 2, "Plan", "Calibrate the sensor before 我们的数据库很快 starts.");
        // Goes through data.document() and not the helper below, which would store a readable
        // body; the next statement gives this document the damaged one instead.
        detail = data.document(plan, 3, "Plan detail");
        site.db.exec("insert into req_objects (RequirementID, Document) values (:d, :b)",
                     {{"d", detail}, {"b", Damaged}});
        // The tab and the line break in the text are deliberate: text output has one result per
        // line with tabs between its fields, so both have to come out as spaces there.
        site.db.exec("insert into req_messages (Subject, Name, msg, created, RequirementID, ProjectID) values "
                     "('Question', 'MARA', 'Is the sensor\tcalibrated?\nThanks', now(), :d, :p)",
                     {{"d", plan}, {"p", atlas}});
        // Has to follow the message's insert directly: last_insert_id() reports the latest
        // generated key of this connection, and the msg_state rows below need the message's.
        question = site.db.scalar("select last_insert_id()").toInt();
        // One state row for each reader of the message. OTTO gets none, not being a member of this
        // project.
        for (const char* reader : {"ADMIN", "MARA"})
            site.db.exec("insert into msg_state (RequirementID, msgID, username, state) values (:d, :m, :u, 1)",
                         {{"d", plan}, {"m", question}, {"u", reader}});
        const int zephyr = data.project("Zephyr", "ADMIN", {"OTTO"});
        secret = document(data.catagory(zephyr, "Private"), 2, "Secret calibration", "classified numbers");
    }
    // Stores a document together with a readable body, straight into the tables. Nothing is
    // indexed on the way, which leaves the work to 'vmark reindex'.
    int document(int parent, int level, const QString& name, const QString& text)
    {
        const int doc = data.document(parent, level, name);
        site.db.exec("insert into req_objects (RequirementID, Document) values (:d, :b)",
                     {{"d", doc}, {"b", bodyOf(text)}});
        return doc;
    }
    // Runs the command with the password that is right for every user here. The variable is a
    // named local so that it lasts until site.run() returns; search() sets its own, because one of
    // its rows needs a wrong password.
    CliRun run(const QStringList& arguments)
    {
        ScopedEnv password("VELLUMARK_PASSWORD", "SECRET");
        return site.run(arguments);
    }
};

// Follows the message when the query itself is at fault. Rows of search_data() that leave it out
// still pass with it, since standard error is compared by its start.
const QString Usage = "Run 'vmark search --help' for its arguments.\n";
} // namespace

// Qt Test runs initTestCase() first and feeds each test from the slot of the same name ending in
// _data. search() and json() only read the shared site; the reindex tests build an Atlas of their
// own, because they need an index that is still empty.
class TestCliSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reindexBuildsWhatTheIndexLacks();
    void search_data();
    void search();
    void json();
    void reindexRefusals_data();
    void reindexRefusals();

private:
    std::unique_ptr<Atlas> a; // indexed once, searched by search() and json()
};

// When a check fails here, Qt Test runs none of the test functions, so search() and json() never
// meet a missing or unindexed site.
void TestCliSearch::initTestCase()
{
    a = std::make_unique<Atlas>();
    const CliRun r = a->run({"reindex", "--user", "ADMIN"});
    QCOMPARE(r.code, 0);
}

void TestCliSearch::cleanupTestCase()
{
    a.reset();
}

// The backfill of rows other tools wrote, from the command line: the damaged body is named and its
// document found by its topic; a second run finds nothing to do; a rebuild builds it all again.
void TestCliSearch::reindexBuildsWhatTheIndexLacks()
{
    // A fresh site, as the shared one was already indexed in initTestCase(). The steps below build
    // on each other, each starting from the index the last one left.
    Atlas s;
    const CliRun before = s.run({"search", "sensor", "--user", "ADMIN"});
    QCOMPARE(before.code, 1);
    QCOMPARE(before.out, QString());
    // 3 documents, 1 message, 2 categories, 2 projects.
    QCOMPARE(before.err, QString("vmark: No documents or messages match.\n"
                                 "vmark: the search index lacks 8 documents, messages or names, which this search "
                                 "could not find; an administrator's 'vmark reindex' builds them\n"));

    const CliRun built = s.run({"reindex", "--user", "ADMIN"});
    QCOMPARE(built.code, 0);
    QCOMPARE(built.out, QString("Indexing 8 documents, messages and names...\n"
                                "8 of 8\n"
                                "The search index is complete: 8 items indexed, 1 of them without their text.\n"));
    // Only the start is compared: the reason after the colon is the reader's own wording. The
    // count of line breaks below then shows that no second item was reported.
    QVERIFY2(built.err.startsWith(QString("vmark: the text could not be read, found by its topic only: Document %1 "
                                          "\"Plan detail\": ")
                                      .arg(s.detail)),
             qPrintable(built.err));
    QCOMPARE(built.err.count('\n'), 1);

    const CliRun after = s.run({"search", "detail", "--user", "ADMIN"});
    QCOMPARE(after.err, QString());
    QCOMPARE(after.code, 0);
    // The fields are kind, project, key, title and snippet. With no readable text to quote, the
    // snippet is the topic again.
    QCOMPARE(after.out, QString("document\tAtlas & Co\t%1\tPlan detail\tPlan detail\n").arg(s.detail));

    const CliRun again = s.run({"reindex", "--user", "ADMIN"});
    QCOMPARE(again.code, 0);
    QCOMPARE(again.out, QString("The search index is up to date.\n"));

    // A project's rows only: Atlas holds 5 of the 8.
    const CliRun project = s.run({"reindex", "--project", "Atlas & Co", "--rebuild", "--user", "ADMIN"});
    QCOMPARE(project.code, 0);
    QCOMPARE(project.out, QString("Emptying the search index of Atlas & Co...\n"
                                  "Indexing 5 documents, messages and names of Atlas & Co...\n"
                                  "5 of 5\n"
                                  "The search index of Atlas & Co is complete: 5 items indexed, 1 of them without "
                                  "their text.\n"));
    // The index is complete at this point, so a plain reindex would do nothing; --rebuild has to
    // empty it first and count all eight again.
    const CliRun all = s.run({"reindex", "--rebuild", "--user", "ADMIN"});
    QCOMPARE(all.code, 0);
    QVERIFY2(all.out.startsWith("Emptying the search index...\nIndexing 8 documents"), qPrintable(all.out));
    // The word stands only in the body of Zephyr's document, so finding it shows that the rebuild
    // read the texts again and not just the names.
    const CliRun found = s.run({"search", "classified", "--user", "ADMIN"});
    QCOMPARE(found.code, 0);
    QCOMPARE(found.out, QString("document\tZephyr\t%1\tSecret calibration\tclassified numbers\n").arg(s.secret));
}

// The exit codes in these rows: 0 for results, 1 for no match or no such project, 2 for arguments
// or a query that cannot be used, 3 for a refused login. An empty err means that standard error
// must be empty, see search().
void TestCliSearch::search_data()
{
    QTest::addColumn<QStringList>("arguments"); // %plan stands for Plan's key
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // the start of standard error
    // Rows that expect both lines put this one first, which pins the ranking: the document comes
    // before the message.
    const QString plan = "document\tAtlas & Co\t%plan\tPlan\tCalibrate the sensor before 我们的数据库很快 starts.\n";
    // The message's tab and line break would split its line.
    const QString question = "message\tAtlas & Co\t%plan\tQuestion\tIs the sensor calibrated? Thanks\n";
    QTest::newRow("a word in a body and a message")
        << QStringList{"sensor", "--user", "MARA"} << "SECRET" << 0 << plan + question << "";
    // The word has no spaces around it in Plan's text, so it is found only if the index does not
    // depend on spaces to separate words.
    QTest::newRow("a cjk word inside a sentence")
        << QStringList{"数据库", "--user", "MARA"} << "SECRET" << 0 << plan << "";
    // The key field is empty for this kind, hence the two tabs in a row. The lower-case query also
    // shows that case does not matter.
    QTest::newRow("a catagory name")
        << QStringList{"intro", "--user", "MARA"} << "SECRET" << 0 << "catagory\tAtlas & Co\t\tIntro\tIntro\n"
        << "";
    // Both texts contain "the sensor" and a word starting with "calib", but the message ends in
    // "Thanks", so the exclusion leaves Plan alone. The single dash must reach the query and not
    // be taken for an unknown option.
    QTest::newRow("words of several arguments, a phrase and an exclusion")
        << QStringList{"\"the sensor\"", "calib*", "-thanks", "--user", "MARA"} << "SECRET" << 0 << plan << "";
    QTest::newRow("only messages") << QStringList{"sensor", "in:messages", "--user", "MARA"} << "SECRET" << 0
                                   << question << "";
    // Cutting the list short is no failure: the code stays 0 and the notice goes to standard
    // error, leaving standard output to the results.
    QTest::newRow("the best first, up to the limit")
        << QStringList{"sensor", "--limit", "1", "--user", "MARA"} << "SECRET" << 0 << plan
        << "vmark: there are more results than the 1 shown (--limit N shows more)\n";
    // ADMIN may search every project, and "Secret calibration" in Zephyr matches calib* too; it is
    // --project that keeps it out.
    QTest::newRow("a project of the user's") << QStringList{"calib*", "--project", "Atlas & Co", "--user", "ADMIN"}
                                             << "SECRET" << 0 << plan + question << "";
    QTest::newRow("another team's project is not searched")
        << QStringList{"classified", "--user", "MARA"} << "SECRET" << 1 << ""
        << "vmark: No documents or messages match.\n";
    // Zephyr exists, but MARA gets the same words and code as for a name that does not, so the
    // answer does not reveal it.
    QTest::newRow("another team's project is not named")
        << QStringList{"classified", "--project", "Zephyr", "--user", "MARA"} << "SECRET" << 1 << ""
        << "vmark: No project is named \"Zephyr\".\n";
    QTest::newRow("an administrator searches every project")
        << QStringList{"classified", "--user", "ADMIN"} << "SECRET" << 0
        << "document\tZephyr\t%secret\tSecret calibration\tclassified numbers\n"
        << "";
    // The name has to match in full: "Atlas" is just the beginning of "Atlas & Co".
    QTest::newRow("no such project") << QStringList{"sensor", "--project", "Atlas", "--user", "MARA"} << "SECRET" << 1
                                     << "" << "vmark: No project is named \"Atlas\".\n";
    QTest::newRow("nothing found") << QStringList{"zzz", "--user", "MARA"} << "SECRET" << 1 << ""
                                   << "vmark: No documents or messages match.\n";
    // Positions count from 1, so the quote that opens the query is character 1.
    QTest::newRow("an unclosed quote") << QStringList{"\"the sensor", "--user", "MARA"} << "SECRET" << 2 << ""
                                       << "vmark: The quote at character 1 is not closed: add the closing \".\n" + Usage;
    QTest::newRow("only excluded words") << QStringList{"-sensor", "--user", "MARA"} << "SECRET" << 2 << ""
                                         << "vmark: ";
    QTest::newRow("no query") << QStringList{"--user", "MARA"} << "SECRET" << 2 << ""
                              << "vmark: say what to look for: vmark search QUERY\n" + Usage;
    // MARA may not see Zephyr, yet the answer is about the two names differing: the conflict is
    // reported ahead of any missing project.
    QTest::newRow("two different projects")
        << QStringList{"sensor", "project:Zephyr", "--project", "Atlas & Co", "--user", "MARA"} << "SECRET" << 2 << ""
        << "vmark: --project and project: name different projects\n";
    QTest::newRow("a limit of none") << QStringList{"sensor", "--limit", "0", "--user", "MARA"} << "SECRET" << 2 << ""
                                     << "vmark: --limit takes a number from 1 to 1000\n";
    // Also covers the form with an equals sign: the complaint is about the value, so the option
    // itself was recognised.
    QTest::newRow("a limit that is no number")
        << QStringList{"sensor", "--limit=many", "--user", "MARA"} << "SECRET" << 2 << ""
        << "vmark: --limit takes a number from 1 to 1000\n";
    // Each value would be accepted alone; the repetition is what is refused.
    QTest::newRow("a limit given twice")
        << QStringList{"sensor", "--limit", "1", "--limit", "2", "--user", "MARA"} << "SECRET" << 2 << ""
        << "vmark: --limit is given twice\n";
    QTest::newRow("an unknown option") << QStringList{"sensor", "--fuzzy", "--user", "MARA"} << "SECRET" << 2 << ""
                                       << "vmark: unknown argument '--fuzzy'\n";
    QTest::newRow("no user") << QStringList{"sensor"} << "SECRET" << 2 << ""
                             << "vmark: name the user with --user NAME\n";
    // The text comes from the login code's own constant, so the row follows any change of its
    // wording.
    QTest::newRow("a wrong password") << QStringList{"sensor", "--user", "MARA"} << "WRONG" << 3 << ""
                                      << "vmark: " + LoginRefusedText + "\n";
}

void TestCliSearch::search()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // Puts this site's keys in place of the markers that the rows use.
    out.replace("%plan", QString::number(a->plan)).replace("%secret", QString::number(a->secret));
    ScopedEnv env("VELLUMARK_PASSWORD", password);
    const CliRun r = a->site.run(QStringList{"search"} + arguments);
    // The empty case is tested separately because every string starts with an empty one, so
    // startsWith() alone would let unexpected errors pass. It is checked before the output and the
    // code so that a failure shows what the command said.
    QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(err), qPrintable(r.err));
    QCOMPARE(r.out, out);
    QCOMPARE(r.code, code);
}

void TestCliSearch::json()
{
    const CliRun r = a->run({"search", "sensor", "--json", "--user", "MARA"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    QJsonParseError error;
    // A parse failure gives an empty array, so the error is checked before the results are used.
    const QJsonArray results = QJsonDocument::fromJson(r.out.toUtf8(), &error).array();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(results.size(), 2);
    const QJsonObject plan = results[0].toObject();
    QCOMPARE(plan["kind"].toString(), QString("document"));
    QCOMPARE(plan["key"].toInt(), a->plan);
    // For a document both keys are the same. For the message below, key is the message's own and
    // document is that of the document it belongs to.
    QCOMPARE(plan["document"].toInt(), a->plan);
    QCOMPARE(plan["project"].toString(), QString("Atlas & Co"));
    // The path lists what lies above the result and leaves out the result itself: "Intro" for
    // Plan, but "Intro" and "Plan" for the message on it.
    QCOMPARE(plan["path"].toArray(), QJsonArray{"Intro"});
    QCOMPARE(plan["title"].toString(), QString("Plan"));
    QCOMPARE(plan["who"].toString(), QString("ADMIN"));
    const QString snippet = plan["snippet"].toString();
    QCOMPARE(snippet, QString("Calibrate the sensor before 我们的数据库很快 starts."));
    // A mark is a pair of start and length within the snippet. "Calibrate the " is 14 characters
    // long, so the pair for "sensor" is 14 and 6.
    const QJsonArray mark = plan["marks"].toArray().first().toArray();
    QCOMPARE(snippet.mid(mark[0].toInt(), mark[1].toInt()), QString("sensor"));
    QVERIFY(QDateTime::fromString(plan["when"].toString(), Qt::ISODate).isValid());

    const QJsonObject message = results[1].toObject();
    QCOMPARE(message["kind"].toString(), QString("message"));
    QCOMPARE(message["key"].toInt(), a->question);
    QCOMPARE(message["document"].toInt(), a->plan);
    QCOMPARE(message["who"].toString(), QString("MARA"));
    QCOMPARE(message["path"].toArray(), (QJsonArray{"Intro", "Plan"}));

    // Without a match the output is still a valid, empty array, so a program can parse it whatever
    // the exit code; the message of the text form is not asked for here.
    const CliRun none = a->run({"search", "zzz", "--json", "--user", "MARA"});
    QCOMPARE(none.code, 1);
    QCOMPARE(none.out.trimmed(), QString("[\n]"));
}

void TestCliSearch::reindexRefusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");
    // MARA's password is right in this test, so the code 3 comes from the role and not from the
    // login.
    QTest::newRow("not an administrator") << QStringList{"--user", "MARA"} << 3
                                          << "vmark: only an administrator may build the search index\n";
    QTest::newRow("no such project") << QStringList{"--project", "Atlas", "--user", "ADMIN"} << 1
                                     << "vmark: there is no project named \"Atlas\"\n";
    QTest::newRow("an argument of no meaning")
        << QStringList{"--user", "ADMIN", "everything"} << 2
        << "vmark: unknown argument 'everything'\nRun 'vmark reindex --help' for its arguments.\n";
    // The option stands last so that nothing follows it which could be taken for its value.
    QTest::newRow("a project without its name") << QStringList{"--user", "ADMIN", "--project"} << 2
                                                << "vmark: --project needs a value\n";
}

// Refused before anything is indexed.
void TestCliSearch::reindexRefusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, err);
    // A new site for every row: the shared one is indexed already, and the count of zero below
    // would not hold there.
    Atlas s;
    const CliRun r = s.run(QStringList{"reindex"} + arguments);
    QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
    QCOMPARE(r.code, code);
    // Not even the "Indexing" or "Emptying" line may appear, as the refusal comes before the work
    // is announced.
    QCOMPARE(r.out, QString());
    QCOMPARE(s.site.db.scalar("select count(*) from search_entries").toInt(), 0);
}

QTEST_MAIN(TestCliSearch)
#include "test_cli_search.moc"
