// Printing the document in the panel (to PDF files, through the scripted print dialog) and
// exporting it as RTF, read back by unrtf.
#include "EditorSite.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QToolButton>

namespace {
// Waits for the program to end and returns its standard output decoded as UTF-8. A program that
// does not start, one still running after 30 seconds and a non-zero exit code all give a null
// string, so a caller meets a failed tool as missing text in its next comparison.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // The wait is tested first because the exit code means something only once the process has
    // finished.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool installed(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// Picks the value from the line that starts with the field name: "Pages:   3" gives "3". The name
// goes into the pattern unescaped, so it must hold no regular expression characters. If no line
// matches, or pdfinfo fails, the result is empty.
QString pdfInfo(const QString& pdf, const QString& field)
{
    const QRegularExpression line("^" + field + ":\\s*(.*)$", QRegularExpression::MultilineOption);
    return line.match(run("pdfinfo", {pdf})).captured(1).trimmed();
}

// Gives one string per page. If pdfinfo yields no number, toInt() makes the count 0 and the list
// is empty. simplified() turns line breaks and the form feed after a page into single spaces or
// nothing, so a caption page reads "page one".
QStringList pageTexts(const QString& pdf)
{
    QStringList pages;
    const int count = pdfInfo(pdf, "Pages").toInt();
    for (int page = 1; page <= count; ++page)
        pages << run("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"}).simplified();
    return pages;
}

// A file that cannot be opened gives an empty array, just as an empty file does, so callers that
// must tell the two apart also check QFile::exists().
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the content of an existing file. QVERIFY returns from this helper only: the failure is
// recorded, but the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Three pages, each a picture taller than half a page and its caption.
QByteArray threePages()
{
    // The sheet is declared before the editor that points to it, so it is destroyed after it.
    StyleSheet sheet = StyleSheet::createDefault();
    RichEditor editor(&sheet);
    QImage tall(200, 700, QImage::Format_RGB32);
    tall.fill(Qt::darkGreen);
    for (const char* caption : {"page one", "page two", "page three"}) {
        // Back to the end on each round, so that the pictures and captions follow each other in
        // list order.
        editor.moveCursor(QTextCursor::End);
        editor.insertPicture(tall);
        editor.addLine(caption, 1);
        editor.addLine("", 0);
    }
    return editor.saveBody();
}

QByteArray withBoldWord()
{
    StyleSheet sheet = StyleSheet::createDefault();
    // Copies style 0 and changes only its weight, so that "strong" differs from "plain " in
    // nothing but bold. addTextStyle() returns the number under which the new style is then looked
    // up.
    TextStyle bold = sheet.textStyle(0);
    bold.bold = true;
    const int boldStyle = sheet.addTextStyle(bold);
    RichEditor editor(&sheet);
    editor.addLine("Exported heading", 1, 1);
    editor.addLine("plain ", 0);
    editor.moveCursor(QTextCursor::End);
    // Sets the format for text inserted next at the cursor; insertPlainText() takes it over, while
    // the text already there keeps its own.
    editor.setCurrentCharFormat(StyleFormats::charFormat(sheet, boldStyle));
    editor.insertPlainText("strong");
    return editor.saveBody();
}

QByteArray emptyBody()
{
    StyleSheet sheet = StyleSheet::createDefault();
    RichEditor editor(&sheet);
    return editor.saveBody();
}

// The site with documents "Pages" (three pages), "Text" (a bold word) and "Empty" (an empty body).
struct Printing : EditorSite {
    // Identifiers returned by document(), with which a test can fetch a stored body again, as in
    // storedBody(s.text).
    int pages = 0, text = 0, empty = 0;
    // Removed with its content when the fixture goes, so each test starts with an empty output
    // folder.
    QTemporaryDir out;
    Printing()
    {
        // The ampersand is there for print(), which expects the same title, character for
        // character, in the PDF.
        pages = document("Scope & Plan", threePages());
        text = document("Text", withBoldWord());
        empty = document("Empty", emptyBody());
    }
    QString outFile(const QString& name) const { return out.filePath(name); }
};

using PrintAnswer = std::function<bool(QPrinter&, int, int)>;

// The print dialog confirmed with the choices given, printing to a PDF file.
PrintAnswer printTo(const QString& pdf, QPrinter::PrintRange range = QPrinter::AllPages, int from = 0, int to = 0,
                    int copies = 1, bool collate = true)
{
    // Captures by value, because the function runs only later, when the print action is triggered,
    // and the parameters are gone by then.
    return [=](QPrinter& p, int, int) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        p.setPrintRange(range);
        if (range == QPrinter::PageRange)
            p.setFromTo(from, to);
        p.setCopyCount(copies);
        p.setCollateCopies(collate);
        return true;
    };
}
} // namespace

// Each test builds its own Printing, queues the answers for the dialogs it expects, and only then
// triggers the action. The answers must be queued first, since the dialogs take them while the
// action runs. A slot ending in _data supplies the rows for the test of the same name.
class TestPrintExport : public QObject {
    Q_OBJECT
private slots:
    void print_data();
    void print();
    void progressInStatusBar();
    void nothingToPrint();
    void printSetupPaper();
    void failedPrintReported();
    void exportAs_data();
    void exportAs();
    void exportOverwrite();
    void exportRefusals_data();
    void exportRefusals();
    void failedExportReported();
    void exportKeepsPendingSave();
};

void TestPrintExport::print_data()
{
    // Carried as an int and cast back in print(), so the enum needs no declaration as a test data
    // type.
    QTest::addColumn<int>("range"); // QPrinter::PrintRange
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("collate");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QStringList>("pages"); // empty: nothing printed
    const int all = QPrinter::AllPages, range = QPrinter::PageRange, selection = QPrinter::Selection;
    QTest::newRow("all") << all << 0 << 0 << 1 << true << true << QStringList{"one", "two", "three"};
    QTest::newRow("pages 2 to 3") << range << 2 << 3 << 1 << true << true << QStringList{"two", "three"};
    QTest::newRow("two collated copies") << all << 0 << 0 << 2 << true << true
                                         << QStringList{"one", "two", "three", "one", "two", "three"};
    // Uncollated copies repeat each page before the next: pages 1 to 2 twice give one, one, two,
    // two. Collated, they would give one, two, one, two.
    QTest::newRow("two uncollated copies of 1 to 2")
        << range << 1 << 2 << 2 << false << true << QStringList{"one", "one", "two", "two"};
    // Confirmed in the dialog, yet no file is expected.
    QTest::newRow("selection") << selection << 0 << 0 << 1 << true << true << QStringList{};
    QTest::newRow("cancelled") << all << 0 << 0 << 1 << true << false << QStringList{};
}

void TestPrintExport::print()
{
    QFETCH(int, range);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, copies);
    QFETCH(bool, collate);
    QFETCH(bool, confirmed);
    QFETCH(QStringList, pages);
    if (!installed("pdfinfo") || !installed("pdftotext"))
        QSKIP("poppler-utils is not installed (scripts/install-deps.sh test installs it)");
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Scope & Plan"));
    const QString pdf = s.outFile("out.pdf");
    // Stays empty if the dialog is not asked, which makes the comparison below fail.
    QList<int> offered;
    const PrintAnswer answer = printTo(pdf, QPrinter::PrintRange(range), from, to, copies, collate);
    s.f.dialogs.printAnswers << [&](QPrinter& p, int minPage, int maxPage) {
        // Read before answer() runs, because that overwrites the print range and the page numbers
        // the program had set.
        offered = {minPage, maxPage, p.fromPage(), p.toPage(), int(p.printRange())};
        // A cancelled dialog still gets its PDF file name set first, so a job that ran in spite of
        // the cancel would leave a file and be noticed.
        return answer(p, minPage, maxPage) && confirmed;
    };
    s.m->Print1->trigger();

    // The dialog offers the document's pages, all of them chosen.
    QCOMPARE(offered, (QList<int>{1, 3, 1, 3, int(QPrinter::AllPages)}));
    if (pages.isEmpty()) {
        QVERIFY(!QFile::exists(pdf));
    }
    else {
        QStringList expected;
        for (const QString& p : pages)
            expected << "page " + p;
        // Comparing whole lists checks the number of pages, their order and their captions at
        // once.
        QCOMPARE(pageTexts(pdf), expected);
        QCOMPARE(pdfInfo(pdf, "Title"), QString("Scope & Plan"));
    }
    QVERIFY(s.f.dialogs.messages.isEmpty());
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
}

void TestPrintExport::progressInStatusBar()
{
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Scope & Plan"));
    QCOMPARE(s.m->StatusPanel0->text(), QString("Ready"));
    QStringList shown;
    // Ends the two connections when it is destroyed. As a local declared after the list and the
    // fixture it goes before both, so the recorder cannot run on a dead list.
    QObject context;
    // Reads the label, not the signal's arguments. Slots run in the order they were connected, so
    // handlers connected earlier have already updated the text.
    auto record = [&] { shown << s.m->StatusPanel0->text(); };
    connect(s.m->RVPrint1, &DocumentPrinter::formatting, &context, record);
    connect(s.m->RVPrint1, &DocumentPrinter::sendingToPrinter, &context, record);
    s.f.dialogs.printAnswers << printTo(s.outFile("progress.pdf"));
    s.m->Print1->trigger();

    // The empty last entry is the label being cleared at the end of a phase.
    const QStringList paginating{"Repaginating...", "Repaginating (1)", "Repaginating (2)", "Repaginating (3)", ""};
    const QStringList sending{"Starting...", "Printing (1)", "Printing (2)", "Printing (3)", ""};
    // The dialog may choose another paper or resolution: then the pages are laid out again.
    QVERIFY2(shown == paginating + sending || shown == paginating + paginating + sending, qPrintable(shown.join('|')));
    QCOMPARE(s.m->StatusPanel0->text(), QString());
}

void TestPrintExport::nothingToPrint()
{
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Empty"));
    // No print answer is queued, so a dialog opened here would be listed as unexpected.
    s.m->Print1->trigger();
    QCOMPARE(s.f.dialogs.messages, QStringList{"Nothing to Print"});
    QVERIFY(s.f.dialogs.unexpected.isEmpty()); // no print dialog
    QCOMPARE(s.m->StatusPanel0->text(), QString("Ready"));
}

void TestPrintExport::printSetupPaper()
{
    if (!installed("pdfinfo"))
        QSKIP("poppler-utils is not installed (scripts/install-deps.sh test installs it)");
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Text"));
    QVERIFY(s.m->PrintSetup1->isEnabled());
    s.f.dialogs.printSetupAnswers << [](QPrinter& p) {
        // The result of setPageLayout() doubles as the dialog's answer, so a layout the printer
        // rejects counts as a cancel.
        return p.setPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF()));
    };
    s.m->PrintSetup1->trigger();
    const QString pdf = s.outFile("a5.pdf");
    // printTo() leaves the paper alone, so A5 in the PDF can come only from the setup made before.
    s.f.dialogs.printAnswers << printTo(pdf);
    s.m->Print1->trigger();
    QVERIFY2(pdfInfo(pdf, "Page size").contains("(A5)"), qPrintable(pdfInfo(pdf, "Page size")));
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
}

void TestPrintExport::failedPrintReported()
{
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Text"));
    // The folder is not created, so the output file cannot be opened.
    const QString pdf = s.outFile("missing-folder/out.pdf");
    s.f.dialogs.printAnswers << printTo(pdf);
    s.m->Print1->trigger();
    QCOMPARE(s.f.dialogs.takeErrors(),
             QStringList{"The document could not be printed to " + QDir::toNativeSeparators(pdf) + "."});
}

void TestPrintExport::exportAs_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // A name typed without an extension gets the default suffix: "report" is written as
    // "report.rtf". A typed ".rvf" is kept.
    QTest::newRow("no extension, toolbar") << false << "report"
                                           << "report.rtf";
    QTest::newRow(".rvf, menu") << true << "body.rvf"
                                << "body.rvf";
}

void TestPrintExport::exportAs()
{
    QFETCH(bool, fromMenu);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    if (!installed("unrtf"))
        QSKIP("unrtf is not installed (scripts/install-deps.sh test installs it)");
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Text"));
    auto& d = s.f.dialogs;
    // The export does not have to create the folder: it exists before the name is given.
    QVERIFY(QDir().mkpath(s.m->CommonDir));
    d.fileNames << QDir(s.m->CommonDir).filePath(typed);
    (fromMenu ? s.m->SaveAs1->trigger() : s.m->btnSaveAs->click());

    // Also guards the index 0 below, since QCOMPARE leaves the test on a mismatch.
    QCOMPARE(d.saveRequests.size(), 1);
    const Dialogs::SaveFileRequest& r = d.saveRequests[0];
    QCOMPARE(r.dir, s.m->CommonDir);
    QCOMPARE(r.filter, QString("Rich Text Format (*.rtf);;RichView Format Files (*.rvf)"));
    QCOMPARE(r.defaultSuffix, QString("rtf"));
    QVERIFY(r.confirmOverwrite);

    const QString path = QDir(s.m->CommonDir).filePath(written);
    QCOMPARE(s.m->ExportFileName, path);
    // Holds for the ".rvf" row too: the extension does not change the format written.
    QVERIFY(readFile(path).startsWith("{\\rtf1"));
    const QString html = run("unrtf", {"--html", path});
    // The formatting arrives: the centred blue heading, one bold word.
    QVERIFY2(QRegularExpression("<center>.*<font color=\"#0000ff\">Exported heading").match(html).hasMatch(),
             qPrintable(html));
    // Allows further tags between the bold tag and the word, such as a font tag. The same pattern
    // must fail for "plain", which shows that bold covers one word and not the paragraph.
    QVERIFY2(QRegularExpression("<b>(<[^>]*>)*strong").match(html).hasMatch(), qPrintable(html));
    QVERIFY2(!QRegularExpression("<b>(<[^>]*>)*plain").match(html).hasMatch(), qPrintable(html));
    QCOMPARE(s.m->windowTitle(), written);
    QCOMPARE(s.m->StatusPanel0->text(), QString());
    QVERIFY(d.messages.isEmpty());
    QVERIFY(d.unexpected.isEmpty());
}

void TestPrintExport::exportOverwrite()
{
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Text"));
    auto& d = s.f.dialogs;
    const QString path = s.outFile("old.rtf");
    const QByteArray old(200000, 'x'); // longer than the export
    writeFile(path, old);
    const QString title = s.m->windowTitle();

    // No, then the dialog cancelled: the file stays.
    d.fileNames << path << "";
    d.yesNoAnswers << false;
    s.m->btnSaveAs->click();
    QCOMPARE(d.messages, QStringList{"old.rtf already exists.\nDo you want to replace it?"});
    QCOMPARE(readFile(path), old);
    QCOMPARE(s.m->windowTitle(), title);

    // Yes: the file holds the export and nothing of the old content.
    d.fileNames << path;
    d.yesNoAnswers << true;
    QVERIFY(s.m->ExportDocumentAs());
    const QByteArray now = readFile(path);
    QVERIFY(now.startsWith("{\\rtf1"));
    QVERIFY(!now.contains("xxxx"));
    // The closing brace of the RTF must be the last thing in the file apart from white space;
    // leftovers of the old file would stand behind it.
    QVERIFY(now.trimmed().endsWith('}'));
    QCOMPARE(s.m->windowTitle(), QString("old.rtf"));
}

void TestPrintExport::exportRefusals_data()
{
    QTest::addColumn<QString>("target"); // $DOCS and $WORK stand for the folders
    QTest::addColumn<bool>("folder");    // refused for its folder, else for its name
    QTest::newRow("a stored body") << "$DOCS/7.rvf" << true;
    QTest::newRow("a new file among the bodies") << "$DOCS/new.rtf" << true;
    QTest::newRow("a folder below") << "$DOCS/sub/x.rtf" << true;
    // Names the same folder in different characters, so comparing the paths as plain text would
    // miss it. It relies on the folder being called "documents".
    QTest::newRow("another spelling") << "$DOCS/../documents/./x.rvf" << true;
    QTest::newRow("through a link") << "$LINK/x.rvf" << true;
    // No slash after $WORK: WorkDir ends with its separator, while DocumentsDir does not.
    QTest::newRow("prmOut.rvf") << "$WORKprmOut.rvf" << false;
    QTest::newRow("TempReq.rvf") << "$WORKTempReq.rvf" << false;
}

void TestPrintExport::exportRefusals()
{
    QFETCH(QString, target);
    QFETCH(bool, folder);
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Text"));
    auto& d = s.f.dialogs;
    TVellumark* m = s.m;
    // The subfolder and the link must really exist, so that the refusal is due to where the target
    // lies and not to a missing folder.
    QVERIFY(QDir().mkpath(m->DocumentsDir + "/sub"));
    QVERIFY(QFile::link(m->DocumentsDir, s.outFile("link")));
    const QByteArray body = s.storedBody(s.text);
    writeFile(m->DocumentsDir + "/7.rvf", body);
    writeFile(m->WorkDir + "prmOut.rvf", body);
    writeFile(m->WorkDir + "TempReq.rvf", body);
    target.replace("$DOCS", m->DocumentsDir).replace("$WORK", m->WorkDir).replace("$LINK", s.outFile("link"));
    // Taken after the files are set up: true for 7.rvf, prmOut.rvf and TempReq.rvf, false for the
    // other targets.
    const bool existed = QFile::exists(target);
    const QString title = m->windowTitle();

    d.fileNames << target;
    if (existed)
        d.yesNoAnswers << true; // the dialog's overwrite question
    QVERIFY(!m->ExportDocumentAs());

    const QString shown = QDir::toNativeSeparators(target);
    // Only the last message counts, because for an existing target the overwrite question comes
    // before the refusal.
    QCOMPARE(d.messages.last(),
             folder ? "The document cannot be exported to " + shown +
                          ": that folder holds the stored documents of every project. Choose another folder."
                    : "The document cannot be exported to " + shown +
                          ": the program keeps a document of its own under that name. Choose another name.");
    // A refusal must neither create the target nor remove it, and an existing one must keep its
    // bytes.
    QCOMPARE(QFile::exists(target), existed);
    if (existed)
        QCOMPARE(readFile(target), body);
    QVERIFY(m->ExportFileName.isEmpty());
    QCOMPARE(m->windowTitle(), title);
    QVERIFY(d.errors.isEmpty());
}

void TestPrintExport::failedExportReported()
{
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Text"));
    const QString path = s.outFile("missing-folder/x.rtf");
    const QString title = s.m->windowTitle();
    s.f.dialogs.fileNames << path;
    s.m->btnSaveAs->click();
    const QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    const QString error = errors[0];
    // What follows the colon is the reason for the failure, whose wording is left open; the size
    // check below only asks that there is one. Native separators are as long as "/", so the path
    // can be measured unconverted.
    QVERIFY2(error.startsWith("The document could not be exported to " + QDir::toNativeSeparators(path) + ": "),
             qPrintable(error));
    QVERIFY(error.size() > QString("The document could not be exported to " + path + ": ").size());
    QCOMPARE(s.m->windowTitle(), title);
    QCOMPARE(s.m->StatusPanel0->text(), QString("Ready"));
}

void TestPrintExport::exportKeepsPendingSave()
{
    Printing s;
    QVERIFY(s.open());
    QVERIFY(s.select("Text"));
    RichEditor* e = s.m->RichEdit1;
    e->moveCursor(QTextCursor::End);
    // Types through key events, as a user would, so the editor marks itself modified.
    QTest::keyClicks(e, " typed");
    QVERIFY(e->isModified());
    s.f.dialogs.fileNames << s.outFile("pending.rtf");
    QVERIFY(s.m->ExportDocumentAs());
    // The export must leave the modified mark set, as the text is not yet stored with the
    // document.
    QVERIFY(e->isModified());
    QVERIFY(readFile(s.outFile("pending.rtf")).contains("typed"));

    // Leaving the document stores what was typed before the export.
    QVERIFY(s.select("  ...Chapters"));
    QCOMPARE(s.updates(), 1);
    // Reads the stored body back through a fresh editor, so the check sees what was saved and not
    // what the open editor still holds.
    StyleSheet sheet = StyleSheet::createDefault();
    RichEditor stored(&sheet);
    QVERIFY(stored.loadBody(s.storedBody(s.text)));
    QVERIFY2(stored.toPlainText().endsWith("strong typed"), qPrintable(stored.toPlainText()));
}

// Supplies main() with an application object. The moc include below is needed because the Q_OBJECT
// class is declared in a source file.
QTEST_MAIN(TestPrintExport)
#include "test_print_export.moc"
