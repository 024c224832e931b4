// `vmark pdf` against the test server: a project and a document written and read back by tools that
// share no code with the program, and every way the command refuses, with its exit code.
#include "CliSite.h"
#include "PdfTools.h"
#include "ProjectData.h"
#include "login/LoginCheck.h"
#include "login/PasswordHash.h"
#include "richview/BodyFormat.h"

#include <QProcess>

using namespace PdfTools;

namespace {
// Fills a fresh database with a small project, exports it with `vmark pdf` and examines the pages,
// text and bookmarks of the resulting file. The Atlas fixture creates the users and documents and
// keeps the keys that the tests pass as arguments or use as parents. Three tests run the command
// in-process through CliSite::run; the last starts the program itself, so that its standard input
// can be fed. Output goes to the site's temporary folder, whose listing shows whether a run left
// more than it should. The helper here wraps a string as a stored body of one paragraph.
QByteArray bodyOf(const QString& text)
{
    Body body;
    BodyParagraph p;
    p.items.append({BodyItem::Kind::Text, 0, text, -1});
    body.paragraphs.append(p);
    return BodyWriter::write(body);
}

// QByteArrayLiteral takes its length from the literal, so the zero byte inside stays part of the
// data; a conversion from a plain char pointer would end there.
const QByteArray Damaged = QByteArrayLiteral("VMBD\x01\x00 not a body at all");

// "Atlas & Co": the category "Intro" with "Plan", its sub-documents "Plan blank" (whose stored body
// is empty) and "Plan detail", below that "Plan deeper" (whose body is damaged), and the empty
// category "Empty". MARA is a member, OTTO is not.
struct Atlas {
    CliSite site;
    // Must stay below site: members are initialised in the order of their declaration, and this
    // one is built from site.db.
    ProjectData data{site.db};
    int project = 0, plan = 0, detail = 0, deeper = 0;

    Atlas()
    {
        // Both users get the same valid password, so when OTTO is refused it is for not being a
        // member and not for his login.
        for (const char* user : {"MARA", "OTTO"})
            site.db.exec("insert into users (UserName, password, Role) values (:u, :p, 'USER')",
                         {{"u", user}, {"p", PasswordHash::hash("SECRET")}});
        project = data.project("Atlas & Co", "ADMIN", {"MARA"});
        const int intro = data.catagory(project, "Intro");
        // Each call returns the key that the next one needs as its parent, so the tree is built
        // from the top down: Intro, Plan at level 2, Plan detail at 3, Plan deeper at 4.
        plan = document(intro, 2, "Plan", bodyOf("The plan's own words."));
        // QByteArray("") is empty but not null, unlike a default-constructed QByteArray.
        document(plan, 3, "Plan blank", QByteArray(""));
        detail = document(plan, 3, "Plan detail", bodyOf("Details of the plan."));
        deeper = document(detail, 4, "Plan deeper", Damaged);
        data.catagory(project, "Empty");
    }
    // Creates the outline entry first, then stores the body in req_objects under the key it was
    // given. Returns that key so that it can serve as a parent or as a --document argument.
    int document(int parent, int level, const QString& name, const QByteArray& body)
    {
        const int doc = data.document(parent, level, name);
        site.db.exec("insert into req_objects (RequirementID, Document) values (:d, :b)", {{"d", doc}, {"b", body}});
        return doc;
    }
    // Absolute, so it holds whatever the current folder is; CliSite::run switches to the site's
    // folder only while the command runs.
    QString path(const QString& name) const { return QDir(site.folder.path()).absoluteFilePath(name); }
    // The site's folder holds its settings file and nothing else.
    QStringList files() const { return QDir(site.folder.path()).entryList(QDir::Files); }
};

// The bookmarks, each with its depth.
QList<QPair<int, QString>> bookmarks(const QString& pdf)
{
    QList<QPair<int, QString>> found;
    // A std::function and not auto, because the lambda calls itself by name. An entry is added
    // before its kids, which gives the order in which a reader lists the bookmarks; an entry
    // without "kids" yields an empty array and ends that branch.
    std::function<void(const QJsonArray&, int)> walk = [&](const QJsonArray& items, int depth) {
        for (const QJsonValue& v : items) {
            found.append({depth, v.toObject()["title"].toString()});
            walk(v.toObject()["kids"].toArray(), depth + 1);
        }
    };
    walk(json(pdf)["outlines"].toArray(), 0);
    return found;
}

// The line vmark prints on success: 1 gives "(1 page)" and 3 gives "(3 pages)". The path is filled
// in last, so a percent sign in it cannot be taken for one of the placeholders.
QString writtenLine(int pages, const QString& path)
{
    return QStringLiteral("PDF written (%1 page%2): %3\n")
        .arg(pages)
        .arg(pages == 1 ? "" : "s")
        .arg(QDir::toNativeSeparators(path));
}
} // namespace

class TestCliPdf : public QObject {
    Q_OBJECT
private slots:
    void projectExported();
    void documentExported_data();
    void documentExported();
    void refusals_data();
    void refusals();
    void programAsksForThePassword_data();
    void programAsksForThePassword();
};

void TestCliPdf::projectExported()
{
    Atlas a;
    // Password and user name are both given in lower case here; the title page text is expected to
    // name the user as MARA all the same.
    ScopedEnv password("VELLUMARK_PASSWORD", "secret");
    const QString out = a.path("atlas.pdf");
    {
        QFile old(out); // replaced by the export
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The block closes the old file before the export, so its bytes are on disk by then and no
        // handle is left open on it.
        old.write("an older file");
    }
    // The output name is relative and is resolved in the site's folder, while the line on standard
    // output is expected to hold the full path.
    const CliRun r = a.site.run({"pdf", "--project", "Atlas & Co", "--user", "mara", "-o", "atlas.pdf"});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.code, 0);
    // Counted from the file itself, then compared with the number that vmark reports.
    const int pages = pageCount(out);
    QVERIFY(pages >= 3); // title, contents, content
    QCOMPARE(r.out, writtenLine(pages, out));

    // simplified turns line breaks and runs of spaces into single spaces, so a phrase is found
    // even where the page wraps it.
    const QString all = text(out).simplified();
    for (const char* title : {"Atlas & Co", "Intro", "Plan", "Plan blank", "Plan detail", "Plan deeper", "Empty",
                              "The plan's own words.", "Details of the plan.", "Made on"})
        QVERIFY2(all.contains(title), title);
    QVERIFY2(all.contains("by MARA"), qPrintable(all));
    QCOMPARE(all.count("Document could not be read: "), 1); // the damaged body; an empty one is empty
    QVERIFY(text(out, 2).contains("Page 1 of"));
    // In the outline's order: categories by name.
    QCOMPARE(bookmarks(out), (QList<QPair<int, QString>>{{0, "Atlas & Co"},
                                                         {1, "Empty"},
                                                         {1, "Intro"},
                                                         {2, "Plan"},
                                                         {3, "Plan blank"},
                                                         {3, "Plan detail"},
                                                         {4, "Plan deeper"}}));
    // The exact listing also proves that the export left no temporary file beside the PDF.
    QCOMPARE(a.files(), (QStringList{"atlas.pdf", "defaults.cfg"}));
}

void TestCliPdf::documentExported_data()
{
    QTest::addColumn<QString>("which"); // "plan", "detail" or "deeper"
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("err");
    QTest::newRow("a document") << "plan"
                                << "Plan"
                                << "The plan's own words."
                                << "";
    QTest::newRow("a sub-document") << "detail"
                                    << "Plan detail"
                                    << "Details of the plan."
                                    << "";
    // A body that cannot be read does not stop the export: the exit code is still 0 and the PDF is
    // written, with the reason in place of the text and a warning on standard error.
    QTest::newRow("a damaged body") << "deeper"
                                    << "Plan deeper"
                                    << "Document could not be read: "
                                    << "vmark: the document's text could not be read; the PDF says why\n";
}

void TestCliPdf::documentExported()
{
    QFETCH(QString, which);
    QFETCH(QString, topic);
    QFETCH(QString, text);
    QFETCH(QString, err);
    Atlas a;
    ScopedEnv password("VELLUMARK_PASSWORD", "SECRET");
    const int key = which == "plan" ? a.plan : which == "detail" ? a.detail : a.deeper;
    const CliRun r = a.site.run({"pdf", "--document", QString::number(key), "--user", "MARA"});
    QCOMPARE(r.err, err);
    QCOMPARE(r.code, 0);
    // Named after the topic, in the current folder.
    const QString out = a.path(topic + ".pdf");
    QCOMPARE(r.out, writtenLine(pageCount(out), out));
    // The qualification is needed: the fetched column named text hides the function of that name.
    const QString all = PdfTools::text(out).simplified();
    QVERIFY2(all.startsWith(topic) && all.contains(text), qPrintable(all));
    QVERIFY(all.contains("Page 1 of 1"));
    // A single bookmark at depth 0, even for Plan, which has sub-documents: exporting a document
    // leaves out those below it.
    QCOMPARE(bookmarks(out), (QList<QPair<int, QString>>{{0, topic}}));
}

void TestCliPdf::refusals_data()
{
    QTest::addColumn<QStringList>("arguments"); // %plan and %deeper stand for those documents' keys
    // "wrong password": the one in the environment is not the user's; "no categories": the table
    // of the outline's categories has gone, so the database refuses a statement.
    QTest::addColumn<QString>("fault");
    // In these rows 1 means that the project or document does not exist, 2 that the arguments are
    // wrong, 3 that the login, the membership check or the database refused, and 4 that the file
    // could not be written.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err"); // the start of standard error
    const QString notMember = "vmark: You are not a member of the project Atlas & Co, so you cannot export it.\n";
    QTest::newRow("not a member of the project")
        << QStringList{"--project", "Atlas & Co", "--user", "OTTO"} << "" << 3 << notMember;
    // Plan deeper lies under Plan detail, Plan and Intro, so the command has to find the project
    // from a deeply nested document; its name in the message shows that it did.
    QTest::newRow("not a member of the document's project")
        << QStringList{"--document", "%deeper", "--user", "OTTO"} << "" << 3 << notMember;
    QTest::newRow("wrong password") << QStringList{"--document", "%plan", "--user", "MARA"} << "wrong password" << 3
                                    << "vmark: " + LoginRefusedText + "\n";
    // "Atlas" is only the beginning of an existing name, so this also shows that the whole name
    // must match.
    QTest::newRow("no such project") << QStringList{"--project", "Atlas", "--user", "MARA"} << "" << 1
                                     << "vmark: there is no project named \"Atlas\"\n";
    QTest::newRow("no such document") << QStringList{"--document", "999999", "--user", "MARA"} << "" << 1
                                      << "vmark: there is no document with the key 999999\n";
    QTest::newRow("a key that is no number")
        << QStringList{"--document", "Plan", "--user", "MARA"} << "" << 2
        << "vmark: --document takes a document's key, a number\nRun 'vmark pdf --help' for its arguments.\n";
    QTest::newRow("neither project nor document")
        << QStringList{"--user", "MARA"} << "" << 2
        << "vmark: name either a project (--project NAME) or a document (--document KEY)\n";
    QTest::newRow("both") << QStringList{"--project", "Atlas & Co", "--document", "%plan", "--user", "MARA"} << "" << 2
                          << "vmark: name either a project";
    QTest::newRow("no user") << QStringList{"--project", "Atlas & Co"} << "" << 2
                             << "vmark: name the user with --user NAME\n";
    QTest::newRow("an argument of no meaning")
        << QStringList{"--project", "Atlas & Co", "--user", "MARA", "--pages", "3"} << "" << 2
        << "vmark: unknown argument '--pages'\n";
    QTest::newRow("output without its value")
        << QStringList{"--project", "Atlas & Co", "--user", "MARA", "-o"} << "" << 2 << "vmark: -o needs a value\n";
    // The expected text stops before the path, which differs with each temporary folder.
    QTest::newRow("a folder that does not exist")
        << QStringList{"--project", "Atlas & Co", "--user", "MARA", "-o", "missing/atlas.pdf"} << "" << 4
        << "vmark: The PDF could not be written to ";
    QTest::newRow("the database refuses a statement")
        << QStringList{"--project", "Atlas & Co", "--user", "MARA"} << "no categories" << 3 << "vmark: Table ";
}

void TestCliPdf::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fault);
    QFETCH(int, code);
    QFETCH(QString, err);
    Atlas a;
    // Every other row has the right password, so the refusal comes from the cause that the row
    // names.
    ScopedEnv password("VELLUMARK_PASSWORD", fault == "wrong password" ? "WRONG" : "SECRET");
    // The keys are known only once the fixture has filled the database, after the table of rows
    // was made; hence the placeholders. "%plan" becomes, say, "7" wherever it occurs in an
    // argument.
    arguments.replaceInStrings("%plan", QString::number(a.plan));
    arguments.replaceInStrings("%deeper", QString::number(a.deeper));
    // Done after the fixture has added its categories, and the database belongs to this row alone,
    // so the table need not be renamed back.
    if (fault == "no categories")
        a.site.db.exec("rename table catagories to catagories_away");
    const CliRun r = a.site.run(QStringList{"pdf"} + arguments);
    QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
    QCOMPARE(r.code, code);
    // A refused run prints nothing on standard output and leaves no PDF, not even an incomplete
    // one.
    QCOMPARE(r.out, QString());
    QCOMPARE(a.files(), QStringList{"defaults.cfg"});
}

void TestCliPdf::programAsksForThePassword_data()
{
    QTest::addColumn<QByteArray>("input"); // the program's standard input
    QTest::addColumn<int>("code");
    QTest::newRow("the password") << QByteArray("secret\n") << 0;
    QTest::newRow("a wrong password") << QByteArray("wrong\n") << 3;
    // With no bytes written, closing the channel gives the program end of input at once, the
    // counterpart of a prompt that answers nullopt.
    QTest::newRow("nothing") << QByteArray() << 3;
}

// The program itself, without VELLUMARK_PASSWORD: the password is read from its input, which a
// script may pipe to it.
void TestCliPdf::programAsksForThePassword()
{
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    Atlas a;
    QProcess vmark;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A value inherited from the shell that runs the tests would be used instead of the input, and
    // the rows would no longer test the prompt.
    env.remove("VELLUMARK_PASSWORD");
    vmark.setProcessEnvironment(env);
    // No --config or -o is passed, so this folder is both where defaults.cfg is found and where
    // Plan.pdf is written.
    vmark.setWorkingDirectory(a.site.folder.path());
    vmark.start(VMARK_PROGRAM, {"pdf", "--document", QString::number(a.plan), "--user", "MARA"});
    QVERIFY(vmark.waitForStarted());
    vmark.write(input);
    // Marks the end of the input once the bytes are written. Without it the row with no input
    // would leave the program waiting until the timeout below.
    vmark.closeWriteChannel();
    // Two minutes in milliseconds, instead of Qt's default of 30 seconds, for a whole program run
    // with login and export.
    QVERIFY(vmark.waitForFinished(120000));
    const QString err = QString::fromUtf8(vmark.readAllStandardError());
    QCOMPARE(vmark.exitCode(), code);
    if (code == 0) {
        QCOMPARE(QString::fromUtf8(vmark.readAllStandardOutput()), writtenLine(1, a.path("Plan.pdf")));
        QVERIFY(text(a.path("Plan.pdf")).contains("The plan's own words."));
    }
    else {
        // contains and not startsWith, so that other text, such as the prompt itself, may come
        // before the message.
        QVERIFY2(err.contains(input.isEmpty() ? "vmark: no password" : "vmark: " + LoginRefusedText), qPrintable(err));
        QCOMPARE(a.files(), QStringList{"defaults.cfg"});
    }
}

QTEST_MAIN(TestCliPdf)
#include "test_cli_pdf.moc"
