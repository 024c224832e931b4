// RTF export read back by an independent reader (unrtf), and the HTML page with its picture files.

#include "richview/HtmlWriter.h"
#include "richview/PictureStore.h"
#include "richview/RichEditor.h"
#include "richview/RtfWriter.h"
#include "richview/StyleFormats.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// Encodes through PictureStore rather than saving the image itself, so the bytes are the ones the
// store would hold. The tests later compare them byte for byte with what the writers put out.
QByteArray png(QColor color, int w = 4, int h = 3)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(color);
    return PictureStore::fromImage(img).data;
}

// The fragment of `doc` holding `text`, and its paragraph.
QTextCharFormat formatOf(const QTextDocument& doc, const QString& text, QTextBlock* block = nullptr)
{
    // find() gives the first match, so each sample text needs words that occur in no earlier line.
    // Without a match the caller gets a default format and its block stays as it was.
    const QTextCursor found = doc.find(text);
    if (found.isNull())
        return {};
    if (block)
        *block = found.block();
    QTextCursor c(found);
    // charFormat() describes the character before the cursor. Standing at the start of the match
    // would read the run in front of it, so the cursor goes one character in: for a match at 14 it
    // stands at 15 and reads character 14.
    c.setPosition(found.selectionStart() + 1);
    return c.charFormat();
}

} // namespace

// Each test starts from the same five-line document, since init() runs before every test function
// and every data row. The tests may therefore add lines and pictures to the editor freely. The
// editor keeps a pointer to the sheet, so the sheet is declared first and destroyed last.
class TestExport : public QObject {
    Q_OBJECT
    StyleSheet sheet;
    std::unique_ptr<RichEditor> editor;
    // Style numbers handed out by the sheet in init(). They hold just for that sheet, and the
    // expected class names in the HTML tests are built from them.
    int yellowBack = 0, strike = 0, courier = 0, indented = 0;

    void append(const QString& text, int style)
    {
        // Inserts into the last paragraph without starting a new one, which is how one line comes
        // to hold several runs in different styles. A separate cursor on the document leaves the
        // editor's own cursor alone.
        QTextCursor c(editor->document());
        c.movePosition(QTextCursor::End);
        c.insertText(text, StyleFormats::charFormat(sheet, style));
    }

private slots:
    void init()
    {
        sheet = StyleSheet::createDefault();
        TextStyle s = sheet.textStyle(0);
        s.backColor = Qt::yellow;
        yellowBack = sheet.addTextStyle(s);
        // Starts again from style 0, so the struck-through style does not inherit the yellow
        // background. Each added style differs from the base just in what is set here.
        s = sheet.textStyle(0);
        s.strikeOut = true;
        s.color = QColor(0x12, 0x34, 0x56);
        strike = sheet.addTextStyle(s);
        s = sheet.textStyle(0);
        s.fontName = "Courier New";
        s.size = 20;
        courier = sheet.addTextStyle(s);
        ParaStyle p = sheet.paraStyle(0);
        // Every indent has its own value, so swapped sides or a lost sign would show in the
        // output. The negative first indent gives a hanging first line.
        p.alignment = Alignment::Justify;
        p.leftIndent = 40;
        p.rightIndent = 20;
        p.firstIndent = -10;
        p.background = QColor(0xee, 0xee, 0xff);
        // One stop of each alignment, 96 pixels apart. As 96 pixels make an inch, they land on
        // whole inches in RTF.
        p.tabs = {{96, TabAlign::Left},
                  {192, TabAlign::Center},
                  {288, TabAlign::Right},
                  {384, TabAlign::Decimal},
                  {480, TabAlign::Bar}};
        indented = sheet.addParaStyle(p);

        editor = std::make_unique<RichEditor>(&sheet);
        editor->addLine("Heading line", 1, 1);
        // The three appended runs follow in this same paragraph. Its plain text is thus one long
        // line, and rtfReadBack() looks for it whole.
        editor->addLine("Keywords here ", 3);
        append("marked yellow ", yellowBack);
        append("struck through ", strike);
        append("jump text", 4);
        // Holds a Latin letter with an accent, a character outside Latin-1, and the braces and
        // backslash that RTF uses for its own syntax, all in the styled paragraph.
        editor->addLine(QString::fromUtf8("Courier café ☃ {braces} back\\slash"), courier, indented);
        editor->addLine("plain end", 0);
    }

    // unrtf reads our RTF back; Qt's HTML reader then gives its runs to compare with ours.
    void rtfReadBack()
    {
        const QString unrtf = QStandardPaths::findExecutable("unrtf");
        if (unrtf.isEmpty())
            QSKIP("unrtf is not installed (scripts/install-deps.sh test installs it)");
        QTemporaryDir dir;
        const QString path = dir.filePath("export.rtf");
        QString error;
        QVERIFY2(RtfWriter::writeFile(*editor, path, &error), qPrintable(error));

        QProcess p;
        // Anything unrtf writes to its working directory lands beside the RTF file and not in the
        // directory the tests were started from.
        p.setWorkingDirectory(dir.path());
        p.start(unrtf, {"--html", path});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QTextDocument back;
        back.setHtml(QString::fromUtf8(p.readAllStandardOutput()));

        // toPlainText() separates paragraphs with a newline. Each line is looked for on its own,
        // so extra text or blank lines from the two conversions do no harm, but order is not
        // checked.
        const QStringList original = editor->document()->toPlainText().split('\n');
        QString backText = back.toPlainText();
        for (const QString& line : original)
            QVERIFY2(backText.contains(line), qPrintable(line + " missing in:\n" + backText));

        struct Expect {
            const char* text;
            bool bold, italic, underline, strike;
            QColor color;
        };
        const QList<Expect> runs{{"Heading line", true, false, false, false, QColor(0, 0, 255)},
                                 {"Keywords here", false, true, false, false, QColor(128, 0, 0)},
                                 {"marked yellow", false, false, false, false, Qt::black},
                                 {"struck through", false, false, false, true, QColor(0x12, 0x34, 0x56)},
                                 {"jump text", false, false, true, false, QColor(0, 128, 0)},
                                 {"plain end", false, false, false, false, Qt::black}};
        for (const Expect& e : runs) {
            const QTextCharFormat f = formatOf(back, e.text);
            QVERIFY2(f.isValid(), e.text);
            QCOMPARE(f.fontWeight() >= QFont::Bold, e.bold);
            QCOMPARE(f.fontItalic(), e.italic);
            QCOMPARE(f.fontUnderline(), e.underline);
            QCOMPARE(f.fontStrikeOut(), e.strike);
            // A reader may leave black unstated, so a missing foreground passes for black runs.
            // For any other colour the comparison still runs, and a missing brush then fails it
            // because its colour is black.
            if (f.hasProperty(QTextFormat::ForegroundBrush) || e.color != Qt::black)
                QCOMPARE(f.foreground().color(), e.color);
        }
        QCOMPARE(formatOf(back, "marked yellow").background().color(), QColor(Qt::yellow));
        QTextBlock block;
        const QTextCharFormat courierRun = formatOf(back, "Courier", &block);
        QVERIFY(courierRun.fontFamilies().toStringList().contains("Courier New"));
        // Compares the two runs with each other instead of with 20 points, so the test does not
        // depend on how the HTML expresses sizes.
        QVERIFY(courierRun.font().pointSizeF() > formatOf(back, "plain end").font().pointSizeF());
        QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
        // Called for the paragraph alone; the character format is dropped. The mask on the next
        // line removes the vertical alignment bits before comparing.
        formatOf(back, "Heading line", &block);
        QCOMPARE(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }

    // What unrtf does not render: indents, tab stops, paragraph background, pictures.
    void rtfParagraphsAndPictures()
    {
        // Width and height differ, so exchanging them would break the expected picture header
        // below.
        const QByteArray picture = png(Qt::blue, 5, 7);
        QTextCursor c(editor->document());
        c.movePosition(QTextCursor::End);
        editor->setTextCursor(c);
        editor->insertPicture(PictureStore::fromData(picture));
        const QByteArray rtf = RtfWriter::toRtf(editor->document(), sheet);

        QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
        QVERIFY(rtf.trimmed().endsWith('}'));
        // Group braces must balance. Braces in the text are written with a backslash and are
        // subtracted: "{braces}" adds one to each total and one to each escaped count.
        QCOMPARE(rtf.count('{') - rtf.count("\\{"), rtf.count('}') - rtf.count("\\}"));
        // RTF measures in twips, 1440 to the inch, which is 15 to a pixel at 96 pixels an inch. So
        // 40, 20 and -10 pixels become 600, 300 and -150.
        QVERIFY(rtf.contains("\\pard\\qj\\li600\\ri300\\fi-150\\cbpat"));
        // The alignment word stands before its position, and a left stop has none. A bar stop has
        // its own word, \tb, in place of \tx. Positions are pixels times 15, as in 480 * 15 =
        // 7200.
        QVERIFY(rtf.contains("\\tx1440\\tqc\\tx2880\\tqr\\tx4320\\tqdec\\tx5760\\tb7200 "));
        // Characters outside ASCII are written as a decimal code followed by "?", which readers
        // without Unicode show instead. The snowman, U+2603, is 9731.
        QVERIFY(rtf.contains("caf\\u233?"));
        QVERIFY(rtf.contains("\\u9731?"));
        QVERIFY(rtf.contains("\\{braces\\} back\\\\slash"));
        QVERIFY(rtf.contains("{\\f1\\fnil\\fcharset0 Courier New;}"));
        // Font sizes are in half points, so 20 points give 40.
        QVERIFY(rtf.contains("\\fs40"));
        // The goal size is in twips: 5 * 15 = 75 and 7 * 15 = 105. The data is lower-case hex that
        // may be broken over lines, hence the newline in the character class.
        const QRegularExpression pict(
            "\\{\\\\pict\\\\pngblip\\\\picw5\\\\pich7\\\\picwgoal75\\\\pichgoal105\\n([0-9a-f\\n]+)\\}");
        const QRegularExpressionMatch m = pict.match(QString::fromLatin1(rtf));
        QVERIFY(m.hasMatch());
        // Removing the line breaks and decoding must give back the same PNG bytes, so the picture
        // is embedded without being encoded again.
        QCOMPARE(QByteArray::fromHex(m.captured(1).remove('\n').toLatin1()), picture);
    }

    void htmlPage()
    {
        // Text that looks like markup has to come out as entities; the final read-back then finds
        // it as text again.
        editor->addLine("<b>&\"quoted\"</b>", 0);
        editor->addLine("", 0);
        QBuffer out;
        out.open(QIODevice::ReadWrite);
        out.write("<html><body>report head");
        out.seek(0); // the page goes at the end wherever the device stands
        QString error;
        QVERIFY2(HtmlWriter::write(*editor, &out, {.title = "A & B", .imagePrefix = "vm_", .classPrefix = "x"}, &error),
                 qPrintable(error));
        const QByteArray bytes = out.data();
        QVERIFY(bytes.startsWith("<html><body>report head<!DOCTYPE html>\n<html>\n<head>\n<meta "
                                 "charset=\"utf-8\">\n<title>A &amp; B</title>"));
        QVERIFY(bytes.contains(QString::fromUtf8("Courier café ☃").toUtf8()));
        QVERIFY(bytes.contains("&lt;b&gt;&amp;&quot;quoted&quot;&lt;/b&gt;"));
        QVERIFY(bytes.trimmed().endsWith("</body>\n</html>"));
        // A rule for each style used, none for the others.
        QVERIFY(bytes.contains(".xts1 { font-family: 'Arial'; font-size: 10pt; font-weight: bold;"));
        QVERIFY(bytes.contains("color: #0000ff"));
        QVERIFY(bytes.contains(
            QStringLiteral(".xts%1 { font-family: 'Courier New'; font-size: 20pt;").arg(courier).toUtf8()));
        // CSS margins run top, right, bottom, left, so the right indent of 20 comes before the
        // left one of 40. HTML keeps pixels as they are.
        QVERIFY(bytes.contains(
            QStringLiteral(
                ".xps%1 { text-align: justify; margin: 0 20px 0 40px; text-indent: -10px; background-color: #eeeeff; }")
                .arg(indented)
                .toUtf8()));
        QVERIFY(bytes.contains("text-decoration: line-through"));
        // No line uses styles 2 and 5. The space after the number keeps a class such as .xts20
        // from matching.
        QVERIFY(!bytes.contains(".xts2 "));
        QVERIFY(!bytes.contains(".xts5 "));

        // With an external style sheet the page links it instead of writing the classes.
        QBuffer linked;
        linked.open(QIODevice::WriteOnly);
        HtmlWriter::Options options{
            .title = "t", .extraStyles = "h1 { color: red; }", .externalStyleSheet = "styles.css"};
        QVERIFY(HtmlWriter::write(*editor, &linked, options));
        QVERIFY(linked.data().contains("<link rel=\"stylesheet\" type=\"text/css\" href=\"styles.css\">"));
        // The extra styles are written even when a style sheet is linked. The class rules are left
        // out, yet the spans still name their classes, which the linked sheet has to define.
        QVERIFY(linked.data().contains("h1 { color: red; }\n</style>"));
        QVERIFY(!linked.data().contains(".ts1 "));
        QVERIFY(linked.data().contains("<span class=\"ts1\">Heading line</span>"));

        // A browser-like reader finds the same text, paragraph by paragraph.
        QTextDocument back;
        // Starts at the doctype to leave out the "report head" written earlier. Trimming both
        // texts below also drops the empty last paragraph, so that one is not compared.
        back.setHtml(QString::fromUtf8(bytes.mid(bytes.indexOf("<!DOCTYPE"))));
        QCOMPARE(back.toPlainText().trimmed(), editor->document()->toPlainText().trimmed());
        QCOMPARE(formatOf(back, "Heading").foreground().color(), QColor(0, 0, 255));
    }

    // Font names come from bodies and go into the page's style element: whatever they hold, the
    // name stays one quoted string and the element ends only where the writer ends it.
    void htmlFontNames_data()
    {
        QTest::addColumn<QString>("name");
        // The family exactly as it must stand in the CSS, with its quotes. The rows show unwanted
        // characters being dropped, not escaped or replaced by spaces.
        QTest::addColumn<QString>("family");
        QTest::newRow("plain") << "Courier New"
                               << "'Courier New'";
        QTest::newRow("apostrophe") << "O'Brien Sans"
                                    << "'OBrien Sans'";
        QTest::newRow("double quote and backslash") << "A\"B\\C"
                                                    << "'ABC'";
        // Quotes, semicolon, braces, angle brackets and backslash go; slashes, colon, parentheses
        // and spaces stay. What is left of the tags is plain text within the quoted name.
        QTest::newRow("end of the style element") << "Arial'; } </style><script>alert(2)</script><style> p { x: \"\\"
                                                  << "'Arial  /stylescriptalert(2)/scriptstyle p  x: '";
        QTest::newRow("line breaks and controls")
            << QString("Line\nBreak\r\tEnd") + QChar(QChar::LineSeparator) + QChar(QChar::ParagraphSeparator) + "!"
            << "'LineBreakEnd!'";
    }

    void htmlFontNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, family);
        StyleSheet withName = StyleSheet::createDefault();
        TextStyle s = withName.textStyle(0);
        s.fontName = name;
        const int style = withName.addTextStyle(s);
        RichEditor named(&withName);
        named.addLine("named", style);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QVERIFY(HtmlWriter::write(named, &out, {}));
        const QString page = QString::fromUtf8(out.data());
        QVERIFY2(page.contains(QStringLiteral(".ts%1 { font-family: %2; font-size:").arg(style).arg(family)),
                 qPrintable(page));
        // Counted without regard to case because HTML tag names ignore it. One opening and one
        // closing tag mean that the name has not ended the element early.
        QCOMPARE(page.count("<style", Qt::CaseInsensitive), 1);
        QCOMPARE(page.count("</style>", Qt::CaseInsensitive), 1);
        QVERIFY(!page.contains("<script", Qt::CaseInsensitive));
        QCOMPARE(page.count('{'), page.count('}'));
    }

    void htmlPictureFiles()
    {
        QTemporaryDir dir;
        // Occupies the first file name the writer would pick. It has to survive unchanged, and
        // numbering has to go on at 2.
        QFile existing(dir.filePath("vm_1.png"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("not ours");
        existing.close();

        const QByteArray red = png(Qt::red), green = png(Qt::green);
        QTextCursor c(editor->document());
        c.movePosition(QTextCursor::End);
        editor->setTextCursor(c);
        editor->insertPicture(PictureStore::fromData(red));
        editor->insertPicture(PictureStore::fromData(green));
        // The same picture shown twice is one file.
        QTextCursor end(editor->document());
        end.movePosition(QTextCursor::End);
        // The cursor at the end reads the format of the character before it, the green picture.
        // Inserting that format again refers to the same stored picture, so green must be the last
        // one inserted.
        const QTextImageFormat again = end.charFormat().toImageFormat();
        QVERIFY(again.isValid());
        end.insertImage(again);

        QFile page(dir.filePath("vmarkTemp.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        QVERIFY(HtmlWriter::write(*editor, &page, {.imageFolder = dir.path(), .imagePrefix = "vm_"}));
        page.close();
        // The filter's underscore keeps vmarkTemp.html out of the list. Three pictures shown and
        // one file already there still make three files, because the repeated one is shared.
        QCOMPARE(QDir(dir.path()).entryList({"vm_*"}, QDir::Files, QDir::Name),
                 (QStringList{"vm_1.png", "vm_2.png", "vm_3.png"}));
        auto bytesOf = [&](const char* name) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        };
        QCOMPARE(bytesOf("vm_1.png"), QByteArray("not ours"));
        QCOMPARE(bytesOf("vm_2.png"), red);
        QCOMPARE(bytesOf("vm_3.png"), green);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QByteArray html = page.readAll();
        QVERIFY(html.contains("<img src=\"vm_2.png\" width=\"4\" height=\"3\" alt=\"\"><img src=\"vm_3.png\" "
                              "width=\"4\" height=\"3\" alt=\"\"><img src=\"vm_3.png\""));

        // A page elsewhere refers to the pictures by their full address.
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(HtmlWriter::write(*editor, &buffer, {.imageFolder = dir.path(), .imagePrefix = "vm_"}));
        // A buffer has no folder to be relative to, so the address is a full file URL. This second
        // export takes the next free number, 4, and does not reuse the files of the first.
        QVERIFY(buffer.data().contains(QUrl::fromLocalFile(dir.filePath("vm_4.png")).toEncoded()));
    }
};

// The class with Q_OBJECT lives in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
