// The project report: the page's fragments and outline walk, bodies from both stores, escaping of
// names and of whatever a body holds, picture files, and opening the page.
#include "ClientFixture.h"
#include "ProjectData.h"
#include "StatementCount.h"
#include "activity/ReportFragments.h"
#include "app/TVellumark.h"
#include "richview/HtmlWriter.h"
#include "richview/RichEditor.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QtTest>

namespace {
// A document body in the form the editor saves it, holding one line of text. The style is an index
// into the default style sheet. The sheet is declared before the editor, which keeps a pointer to
// it, and so is destroyed after it.
QByteArray body(const QString& text, int style = 0)
{
    StyleSheet sheet = StyleSheet::createDefault();
    RichEditor editor(&sheet);
    editor.addLine(text, style);
    return editor.saveBody();
}

// Like body(), with a picture of a single colour after the text. As PNG keeps colours exactly, one
// pixel is enough to tell later which body a written file came from.
QByteArray bodyWithPicture(const QString& text, const QColor& colour)
{
    StyleSheet sheet = StyleSheet::createDefault();
    RichEditor editor(&sheet);
    editor.addLine(text, 0);
    // The picture goes in at the cursor, so the cursor is moved behind the text first.
    editor.moveCursor(QTextCursor::End);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    editor.insertPicture(image);
    return editor.saveBody();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, so a missing page fails the comparisons
    // of its content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A PNG file's colour at its first pixel.
QColor pictureColour(const QString& path)
{
    const QImage image(path);
    // A missing or damaged file gives an invalid colour, which equals neither red nor blue.
    return image.isNull() ? QColor() : image.pixelColor(0, 0);
}

// A project without any content. Each test adds its categories, documents and bodies before
// open(), and then run() produces the page and returns it as text.
struct Site {
    ClientFixture f;
    ProjectData data{f.db};
    int project = 0;

    explicit Site(const QString& projectName = "Plan") { project = data.project(projectName, "ADMIN", {"ADMIN"}); }

    // Adds the body row to the database. A document for which this is not called has no row at
    // all, which the report has to handle as a case of its own.
    void store(int document, const QByteArray& bytes) const
    {
        f.db.exec("insert into req_objects (RequirementID, Document) values (:d, :b)", {{"d", document}, {"b", bytes}});
    }

    TVellumark* open(const QString& projectName = "Plan")
    {
        f.start();
        f.writeSettings();
        if (!f.login("ADMIN", "ADMIN"))
            return nullptr;
        TVellumark* m = f.main();
        // An empty name leaves the project list untouched, so the client is logged in with no
        // project open.
        if (!projectName.isEmpty())
            m->Combo_projects->setCurrentIndex(m->Combo_projects->findText(projectName));
        return m;
    }

    // Runs the report from its menu item; the page as text (checked to be valid UTF-8).
    QString run(TVellumark* m) const
    {
        // The report is finished when trigger() returns, so the file can be read on the next line.
        m->StructuredProjectDocument1->trigger();
        const QByteArray bytes = readFile(m->WorkDir + "vmarkTemp.html");
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The decoder's call returns an object that decodes only when it is turned into a string.
        // The result is therefore stored as a QString before hasError() is asked; with auto
        // nothing would have been decoded yet.
        const QString page = decoder(bytes);
        // Text that is not valid UTF-8 is replaced by a short phrase, so that tests looking for
        // page content fail with a readable reason.
        return decoder.hasError() ? QString("not UTF-8") : page;
    }
};

QString date()
{
    return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
}
} // namespace

// Tests of the report as a user starts it, from the menu item. They judge it by the file in the
// work directory, the messages, the status text and what is handed to the desktop.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    void noProjectOpen();
    void wholeOutline();
    void bodiesInSharedFolder();
    void hostileBody();
    void pictures();
    void failures();
    void statementsDoNotGrowWithTheProject_data();
    void statementsDoNotGrowWithTheProject();
};

void TestReport::noProjectOpen()
{
    Site s;
    TVellumark* m = s.open(QString());
    QVERIFY(m);
    // Without a project the page is still written and opened, with the footer directly after the
    // header.
    QCOMPARE(s.run(m), ReportFragments::header() + ReportFragments::footer());
    QCOMPARE(s.f.shell.opened, QStringList{m->WorkDir + "vmarkTemp.html"});
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestReport::wholeOutline()
{
    // Holds each of the characters that must be written as entities: & becomes &amp;, < and >
    // become &lt; and &gt;, and the quotes become &quot;.
    Site s("R&D <Plan> \"2\"");
    // A category without documents still gets its heading, but no document block.
    s.data.catagory(s.project, "An empty one");
    const int main = s.data.catagory(s.project, "Main & <more>");
    const int top = s.data.document(main, 2, "Top & <b>bold</b>");
    const int sub = s.data.document(top, 3, "Sub");
    const int subsub = s.data.document(sub, 4, "Sub sub");
    const int damaged = s.data.document(main, 2, "Zulu damaged");
    s.store(top, body(QString::fromUtf8("Top text \u00e9\u65e5\u672c")));
    s.store(sub, body("Sub text", 1));
    // The length is given because the bytes contain zeros, at the first of which a plain string
    // would end. It counts 4 letters, 4 bytes, the 7 letters of "garbage" and the closing zero:
    // 16.
    s.store(damaged, QByteArray("VMBD\x01\x00\x00\x00garbage", 16));
    Q_UNUSED(subsub); // no body row: "Document Unavailable"

    TVellumark* m = s.open("R&D <Plan> \"2\"");
    QVERIFY(m);
    m->ProjectTree->collapseAll(); // collapsed nodes are reported too
    QStringList progress;
    QTimer watch;
    // A timer of 0 ms fires whenever events are processed, so it sees the status text only if the
    // report lets events through while it works. Repeated texts are recorded once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (progress.isEmpty() || progress.last() != m->StatusPanel0->text())
            progress << m->StatusPanel0->text();
    });
    watch.start(0);
    const QString page = s.run(m);
    watch.stop();
    // The count covers the four documents and leaves out the two categories. It runs from 0 to 4,
    // which gives five texts, and the document without a body counts as well.
    QCOMPARE(progress, (QStringList{"Writing the report: 0 of 4 documents", "Writing the report: 1 of 4 documents",
                                    "Writing the report: 2 of 4 documents", "Writing the report: 3 of 4 documents",
                                    "Writing the report: 4 of 4 documents"}));
    QCOMPARE(m->StatusPanel0->text(), QString("Ready"));

    // The page from the start to the first body, exactly.
    const QString start =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\"><title>Report</title>"
        "<style type=\"text/css\">P{margin-top: 0; margin-bottom: 0;}</style></head>"
        "<!-- ---Project-------------------------------------------------------------------------------------->"
        "<body><p><table style=\"width: 623px; height: 87px;\" id=\"Table6\" cellspacing=\"0\" cellpadding=\"0\" "
        "border=\"0\"><tbody><tr style=\"color: rgb(0, 0, 0);\"><td><big><big><big><strong>"
        "R&amp;D &lt;Plan&gt; &quot;2&quot;"
        "</strong></big></big></big></td></tr><tr style=\"color: rgb(0, 0, 0);\"><td><big><big><strong><font "
        "size=\"2\"><big><big><big><big><strong><font size=\"2\"><big><big>" +
        date() +
        "</big></big></font></strong></big></big></big></big></font></strong></big></big></td></tr></tbody></table>"
        "</p><br>"
        "<!-- ---CATAGORY-------------------------------------------------------------------------------------->"
        "<div style=\"border-style: none none solid; border-color: -moz-use-text-color -moz-use-text-color "
        "windowtext; border-width: medium medium 1pt; padding: 0in 0in 1pt;\"><big><strong><font color=\"black\" "
        "size=\"4\"><big><br><span style=\"font-size: 18pt; color: blue;\">An empty one<br></span></big></font>"
        "</strong></big></div><br>"
        "<!-- ---CATAGORY-------------------------------------------------------------------------------------->"
        "<div style=\"border-style: none none solid; border-color: -moz-use-text-color -moz-use-text-color "
        "windowtext; border-width: medium medium 1pt; padding: 0in 0in 1pt;\"><big><strong><font color=\"black\" "
        "size=\"4\"><big><br><span style=\"font-size: 18pt; color: blue;\">Main &amp; &lt;more&gt;<br></span></big>"
        "</font></strong></big></div><br>"
        "<!-- ----Document-Loop Within Category ------------------------------------------------->"
        "<table id=\"Table1\"><tbody><tr><td>&nbsp;&nbsp;</td><td><font style=\"text-decoration: underline;\" "
        "color=\"Black\" size=\"4\"><strong>Top &amp; &lt;b&gt;bold&lt;/b&gt;</strong></font><br><div>";
    // Compared as one exact piece, from the first tag to the opening div of the first body, so a
    // name left unescaped or a changed tag shows at once.
    QCOMPARE(page.left(start.size()), start);
    QVERIFY(page.endsWith("</div></td></tr><br></tbody></table></p></body></html>"));

    // Document blocks in outline order, sub-documents after their parent with one more spacer cell.
    static const QRegularExpression block("<table id=\"Table1\"><tbody><tr>((?:<td>&nbsp;&nbsp;</td>)*)<td><font "
                                          "[^>]*><strong>(.*?)</strong></font><br><div>(.*?)</div></td></tr><br>"
                                          "</tbody></table>",
                                          QRegularExpression::DotMatchesEverythingOption);
    // Each block is reduced to a short text. The number of spacer cells gives the depth: one for a
    // document directly under its category, two for its sub-document, three for the one below
    // that.
    QStringList blocks;
    for (auto it = block.globalMatch(page); it.hasNext();) {
        const auto match = it.next();
        const QString content = match.captured(3);
        // A readable body begins with a doctype and is shortened to "page". Otherwise the text up
        // to the first colon is kept, so that details after the colon do not matter here.
        const QString shown = content.startsWith("<!DOCTYPE html>") ? "page" : content.section(':', 0, 0);
        blocks << QString("%1 %2: %3").arg(match.captured(1).count("<td>")).arg(match.captured(2), shown);
    }
    // A missing or damaged body costs only its own block. The walk goes on to the next document,
    // and the check of messages below shows that the user is not interrupted.
    QCOMPARE(blocks, (QStringList{"1 Top &amp; &lt;b&gt;bold&lt;/b&gt;: page", "2 Sub: page",
                                  "3 Sub sub: Document Unavailable", "1 Zulu damaged: Document could not be read"}));
    QVERIFY(page.contains(QString::fromUtf8(">Top text \u00e9\u65e5\u672c</span>")));
    QVERIFY(page.contains(">Sub text</span>"));
    QVERIFY(s.f.dialogs.messages.isEmpty());

    // A second run replaces the first page.
    s.f.db.exec("update req_objects set Document = :b where RequirementID = :d", {{"b", body("Changed")}, {"d", top}});
    const QString second = s.run(m);
    // The new text shows that bodies are read again for each run and not kept from the first one.
    QVERIFY(second.contains(">Changed</span>"));
    QVERIFY(!second.contains("Top text"));
    // One project marker means that the file was written anew and not added to.
    QCOMPARE(second.count("<!-- ---Project"), 1);
    QCOMPARE(s.f.shell.opened.size(), 2);
}

void TestReport::bodiesInSharedFolder()
{
    Site s;
    const QString dir = s.f.db.sharedDir() + "/documents";
    QDir().mkpath(dir);
    // Set before the client starts and logs in, so that it works with bodies as files from the
    // beginning.
    s.f.db.exec("update global_settings set SaveAsFiles = 1");
    const int cat = s.data.catagory(s.project, "Files");
    const int present = s.data.document(cat, 2, "A present");
    const int missing = s.data.document(cat, 2, "B missing");
    // The file's name is the document's number, for example 12.rvf for document 12.
    QFile file(dir + "/" + QString::number(present) + ".rvf");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(body("From the shared folder"));
    // Closing writes out the buffered bytes. Without it the report could find a shorter file.
    file.close();
    // This document has a body in the database but no file. With files switched on the report must
    // say so and not fall back to the row.
    s.store(missing, body("In the database, not read under this setting"));

    TVellumark* m = s.open();
    QVERIFY(m);
    const QString page = s.run(m);
    QVERIFY(page.contains(">From the shared folder</span>"));
    // The path is escaped like a name, since a folder may contain characters that mean something
    // in HTML.
    QVERIFY(page.contains("<div>Document Not Found: " + HtmlWriter::escaped(m->DocumentFilePath(missing)) + "</div>"));
    QVERIFY(!page.contains("not read under this setting"));
}

// A body whose font name and text contain markup. All of it has to appear as plain text or be
// dropped, so that the page's structure stays the report's own.
void TestReport::hostileBody()
{
    Site s;
    const int cat = s.data.catagory(s.project, "Cat");
    const int doc = s.data.document(cat, 2, "Doc");
    StyleSheet sheet = StyleSheet::createDefault();
    TextStyle evil = sheet.textStyle(0);
    // The name tries to end the quoted CSS string, then the rule, then the style element, and
    // finishes with a backslash that would cancel the closing quote.
    evil.fontName = "Arial'; } </style><script>alert(2)</script><style> p { x: \"\\";
    // The new style's index is what addLine() takes, so the line below is drawn with this font
    // name.
    const int evilStyle = sheet.addTextStyle(evil);
    RichEditor editor(&sheet);
    editor.addLine("<script>alert(1)</script> & \"quotes\"", evilStyle);
    editor.addLine("javascript:alert(3)", 4); // a jump style
    s.store(doc, editor.saveBody());

    TVellumark* m = s.open();
    QVERIFY(m);
    const QString page = s.run(m);
    QVERIFY(!page.contains("<script", Qt::CaseInsensitive));
    // Text in a jump style becomes a plain span without a link, so there is no target to follow.
    QVERIFY(!page.contains("href", Qt::CaseInsensitive));
    QVERIFY(page.contains(">javascript:alert(3)</span>")); // as text only
    QVERIFY(page.contains(">&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;quotes&quot;</span>"));
    // Every style element closes where it should: only the report's own and the body's.
    QCOMPARE(page.count("<style", Qt::CaseInsensitive), 2);
    QCOMPARE(page.count("</style>", Qt::CaseInsensitive), 2);
    // Quotes, semicolons, braces, angle brackets and the backslash are dropped from the font name;
    // letters, spaces, slashes, brackets and the colon stay. So "Arial'; } </style>" becomes
    // "Arial  /style", which cannot leave the quoted string.
    QVERIFY(page.contains("font-family: 'Arial  /stylescriptalert(2)/scriptstyle p  x: ';"));
    // The body's classes carry its own prefix.
    const QString prefix = QString("d%1_").arg(doc);
    // Finds the class rules at the start of a line. With a prefix such as d12_ for document 12,
    // the styles of several bodies can share one page without changing each other.
    static const QRegularExpression rule("\\n\\.([A-Za-z0-9_]+) \\{");
    for (auto it = rule.globalMatch(page); it.hasNext();)
        QVERIFY(it.next().captured(1).startsWith(prefix));
}

void TestReport::pictures()
{
    Site s;
    const int cat = s.data.catagory(s.project, "Cat");
    const int first = s.data.document(cat, 2, "First");
    const int second = s.data.document(cat, 2, "Second");
    s.store(first, bodyWithPicture("red", Qt::red));
    s.store(second, bodyWithPicture("blue", Qt::blue));
    TVellumark* m = s.open();
    QVERIFY(m);
    // A picture left by an earlier report is not kept under the names this run gives.
    QFile stale(m->WorkDir + "vm_2.png");
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("stale");
    stale.close();

    // The second pass shows that numbering starts at 1 again for each report. If it went on, the
    // pictures would be called vm_3.png and vm_4.png, and the folder would fill up.
    for (int run = 0; run < 2; ++run) {
        const QString page = s.run(m);
        QCOMPARE(page.count("<img src=\"vm_1.png\""), 1);
        QCOMPARE(page.count("<img src=\"vm_2.png\""), 1);
        QVERIFY(page.indexOf("vm_1.png") < page.indexOf("vm_2.png"));
        // The order in the page alone does not prove that the right picture is behind each name.
        // The colours do: red belongs to the first document and blue to the second.
        QCOMPARE(pictureColour(m->WorkDir + "vm_1.png"), QColor(Qt::red));
        QCOMPARE(pictureColour(m->WorkDir + "vm_2.png"), QColor(Qt::blue));
        // The exact list shows that two runs leave two files and nothing else with this prefix.
        QCOMPARE(QDir(m->WorkDir).entryList({"vm_*"}, QDir::Files), (QStringList{"vm_1.png", "vm_2.png"}));
        // Each body's classes are its own.
        QVERIFY(page.contains(QString("class=\"d%1_ps").arg(first)));
        QVERIFY(page.contains(QString("class=\"d%1_ps").arg(second)));
    }
}

void TestReport::failures()
{
    Site s;
    const int cat = s.data.catagory(s.project, "Cat");
    s.store(s.data.document(cat, 2, "Doc"), body("text"));
    TVellumark* m = s.open();
    QVERIFY(m);
    const QString path = m->WorkDir + "vmarkTemp.html";

    // The desktop cannot open the page: the user learns where it is.
    struct RefusingShell : RecordingShell {
        bool open(const QString& target) override
        {
            // Records the target as usual but reports failure, so the test can see both the
            // attempt and how the client reacts.
            RecordingShell::open(target);
            return false;
        }
    } refusing;
    Shell::install(&refusing);
    m->StructuredProjectDocument1->trigger();
    // The usual shell is put back before any comparison. A failing QCOMPARE leaves the function at
    // once, and the installed pointer would then refer to an object that no longer exists.
    Shell::install(&s.f.shell);
    QCOMPARE(refusing.opened, QStringList{path});
    QCOMPARE(s.f.dialogs.messages, QStringList{"The report was written to " + QDir::toNativeSeparators(path) + "."});
    QVERIFY(QFile::exists(path));

    // The page cannot be created: the error, and nothing opened.
    s.f.dialogs.messages.clear();
    QFile::remove(path);
    // A directory in the file's place makes creating the page fail whatever rights the user has.
    QVERIFY(QDir().mkpath(path));
    m->StructuredProjectDocument1->trigger();
    QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("Cannot create file \"" + path + "\"."), qPrintable(errors.first()));
    // The first part went to the refusing shell, so this one has recorded nothing so far, and a
    // call in either of the two failing runs would show.
    QVERIFY(s.f.shell.opened.isEmpty());
    // The directory has to go, or the next run would fail here again and never reach the database
    // error.
    QVERIFY(QDir(path).removeRecursively());

    // A database error stops the run: its text, and the partial page is not opened.
    s.f.db.exec("rename table req_objects to req_objects_gone");
    // The table is missing under its old name, so reading the bodies fails while the outline can
    // still be read.
    m->StructuredProjectDocument1->trigger();
    errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("req_objects"), qPrintable(errors.first()));
    QVERIFY(s.f.shell.opened.isEmpty());
    // The status text has to be reset on the way out of an error too, or the progress text would
    // stay in place.
    QCOMPARE(m->StatusPanel0->text(), QString("Ready"));
}

// Runs the test with 1 and with 40 documents. Both expect the same count, so a statement for each
// document would show in the second run.
void TestReport::statementsDoNotGrowWithTheProject_data()
{
    QTest::addColumn<int>("documents");
    QTest::newRow("one document") << 1;
    QTest::newRow("forty documents") << 40;
}

// The bodies travel together: their sizes in one statement, then as many bodies as fit in a batch.
void TestReport::statementsDoNotGrowWithTheProject()
{
    QFETCH(int, documents);
    Site s;
    const int cat = s.data.catagory(s.project, "Cat");
    // The number is padded to two digits, "Doc 07" before "Doc 10", so sorting by name and by
    // creation give the same order.
    for (int i = 0; i < documents; ++i)
        s.store(s.data.document(cat, 2, QString("Doc %1").arg(i, 2, 10, QChar('0'))), body(QString("Text %1").arg(i)));
    TVellumark* m = s.open();
    QVERIFY(m);
    QString page;
    // Two statements for either size: one for the sizes and one for the bodies, since forty short
    // texts fit in a single batch.
    QCOMPARE(statementsOf(m, [&] { page = s.run(m); }), qint64(2));
    QCOMPARE(page.count("<table id=\"Table1\">"), documents);
    // The last document's text, "Text 39" in the larger run, shows that the batch was read to its
    // end.
    QVERIFY(page.contains(QString(">Text %1</span>").arg(documents - 1)));
}

QTEST_MAIN(TestReport)
#include "test_activity_report.moc"
