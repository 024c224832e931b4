// The style sheet and the editor: numbered styles, conversion, typing, pasting, undo, the caret's styles.

#include "richview/RichEditor.h"
#include "richview/StyleFormats.h"
#include "richview/StyleSheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

using namespace StyleFormats;

namespace {

// A conversion handler shaped like the toolbar's: codes 1-3 set bold/italic/underline to the state of
// a toggle, 6 sets a size; paragraph code 2/3 moves the left indent by 20 within 0..200.
struct Toolbar {
    // The handler works on the test's own sheet, so a style it adds is at once visible to the
    // editor and to the checks.
    StyleSheet& sheet;
    bool boldDown = false;
    bool italicDown = false;
    int size = 10;
    // Grows by one entry for each call of text(), in call order; para() does not record. A test
    // clears it before counting how often the editor asks.
    QList<int> asked;

    // Returns the number of the style that equals the given one after the command. Setting a
    // property to the value it already has changes nothing, so the sheet is searched for the same
    // style and does not grow.
    int text(int style, int command)
    {
        asked.append(style);
        // A copy, so the sheet's own entry, and with it all other text of that style, keeps its
        // look.
        TextStyle s = sheet.textStyle(style);
        switch (command) {
        case 1:
            s.bold = boldDown;
            break;
        case 2:
            s.italic = italicDown;
            break;
        case 6:
            s.size = size;
            break;
        default:
            break;
        }
        return sheet.findOrAddTextStyle(s);
    }
    // Clamping makes the limits stable: at 200, command 2 yields an equal style again and the
    // existing number comes back, so further clicks add nothing. The same holds for command 3 at
    // 0.
    int para(int style, int command)
    {
        ParaStyle s = sheet.paraStyle(style);
        if (command == 2)
            s.leftIndent = std::min(s.leftIndent + 20, 200);
        else if (command == 3)
            s.leftIndent = std::max(s.leftIndent - 20, 0);
        return sheet.findOrAddParaStyle(s);
    }
};

// Style number of every character of the document, '|' between paragraphs, pictures as 'P'.
QString styleMap(const QTextDocument* doc)
{
    // Gives tests one string to compare: "2P2" is a character of style 2, a picture, and another
    // character of style 2. An empty paragraph adds nothing between its bars.
    QString out;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b != doc->begin())
            out += QLatin1Char('|');
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // One character per style number, so only 0 to 9 show as digits; style 10 would show
            // as ':'.
            const QChar c = isPicture(f.charFormat()) ? QLatin1Char('P') : QChar('0' + textStyleOf(f.charFormat()));
            // A fragment covers a whole stretch of equal format, so its character is repeated to
            // keep one map position per document position.
            out += QString(f.length(), c);
        }
    }
    return out;
}

// The anchor goes to the first position and the caret to the second, so with from < to the caret
// stands at the selection's end. textCursor() hands out a copy, hence the cursor must be set back.
void select(RichEditor& e, int from, int to)
{
    QTextCursor c = e.textCursor();
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
}

// Moving without KeepAnchor also drops any selection, which makes the next conversion act on the
// caret alone.
void caretAt(RichEditor& e, int pos)
{
    QTextCursor c = e.textCursor();
    c.setPosition(pos);
    e.setTextCursor(c);
}

} // namespace

class TestEditor : public QObject {
    Q_OBJECT
    StyleSheet sheet;
    // Declared after the sheet it points to, so it is destroyed first.
    std::unique_ptr<RichEditor> editor;
    std::unique_ptr<Toolbar> toolbar;

private slots:
    // Qt Test runs this before each test function and each data row, so styles added by one test
    // never shift the numbers expected by the next.
    void init()
    {
        sheet = StyleSheet::createDefault();
        editor = std::make_unique<RichEditor>(&sheet);
        editor->resize(400, 300);
        toolbar = std::make_unique<Toolbar>(Toolbar{sheet, false, false, 10, {}});
        // The lambdas look up the toolbar member at call time, so a test changes what a conversion
        // does by setting the toolbar's fields beforehand.
        editor->setStyleConversion([this](int s, int c) { return toolbar->text(s, c); });
        editor->setParaStyleConversion([this](int s, int c) { return toolbar->para(s, c); });
    }

    // Other tests rely on these numbers: with six text styles and two paragraph styles in place,
    // the first added ones become 6 and 2.
    void initialTables()
    {
        QCOMPARE(sheet.textStyleCount(), 6);
        const QStringList names{"Normal text", "Heading", "Subheading", "Keywords", "Jump 1", "Jump 2"};
        const QList<QColor> colors{Qt::black,         QColor(0, 0, 255), QColor(0, 0, 128),
                                   QColor(128, 0, 0), QColor(0, 128, 0), QColor(0, 128, 0)};
        for (int i = 0; i < 6; ++i) {
            const TextStyle& s = sheet.textStyle(i);
            QCOMPARE(s.name, names[i]);
            QCOMPARE(s.fontName, QString("Arial"));
            QCOMPARE(s.color, colors[i]);
            QCOMPARE(s.bold, i == 1 || i == 2);
            QCOMPARE(s.italic, i == 3);
            QCOMPARE(s.underline, i >= 4);
            QCOMPARE(s.hypertext, i >= 4);
            QVERIFY(s.standard);
        }
        QCOMPARE(sheet.paraStyleCount(), 2);
        QCOMPARE(sheet.paraStyle(0).name, QString("Paragraph Style"));
        QCOMPARE(sheet.paraStyle(0).alignment, Alignment::Left);
        QCOMPARE(sheet.paraStyle(1).name, QString("Centered"));
        QCOMPARE(sheet.paraStyle(1).alignment, Alignment::Center);
    }

    void styleEquality_data()
    {
        QTest::addColumn<int>("property");
        // The row count must match the cases in styleEquality(): a row without a case would leave
        // both styles equal and fail.
        for (int p = 0; p < 10; ++p)
            QTest::addRow("property %d", p) << p;
    }
    // Every property but the standard flag makes styles differ, and the sheet's lookup agrees.
    void styleEquality()
    {
        QFETCH(int, property);
        TextStyle a = sheet.textStyle(0);
        TextStyle b = a;
        // The flag differs in all rows, so the equality check right after shows that it is
        // ignored.
        b.standard = !a.standard;
        QVERIFY(a == b);
        switch (property) {
        case 0:
            b.name += "x";
            break;
        case 1:
            b.fontName = "Courier New";
            break;
        case 2:
            b.size = 11;
            break;
        case 3:
            b.bold = true;
            break;
        case 4:
            b.italic = true;
            break;
        case 5:
            b.underline = true;
            break;
        case 6:
            b.strikeOut = true;
            break;
        case 7:
            b.color = Qt::red;
            break;
        case 8:
            b.backColor = Qt::white;
            break;
        case 9:
            b.hypertext = true;
            break;
        }
        QVERIFY(!(a == b));
        // Lookup alone must miss before anything is added. The first findOrAddTextStyle() then
        // appends at 6, and the second finds that entry.
        QCOMPARE(sheet.findTextStyle(b), -1);
        const int added = sheet.findOrAddTextStyle(b);
        QCOMPARE(added, 6);
        QVERIFY(!sheet.textStyle(added).standard);
        QCOMPARE(sheet.findOrAddTextStyle(b), added);
        QCOMPARE(sheet.findTextStyle(a), 0);
    }

    void paraStyleEquality()
    {
        ParaStyle p = sheet.paraStyle(0);
        // Stored with the stops in descending order, so the lookup below with ascending ones can
        // only succeed if order is ignored.
        p.tabs = {{200, TabAlign::Right}, {100, TabAlign::Left}};
        const int n = sheet.findOrAddParaStyle(p);
        QCOMPARE(n, 2);
        // Tab order does not matter, their kind does; a transparent background is not white.
        p.tabs = {{100, TabAlign::Left}, {200, TabAlign::Right}};
        QCOMPARE(sheet.findParaStyle(p), n);
        // Index 0 is the stop at 100 after the reordering; only its kind changes, its position
        // stays.
        p.tabs[0].align = TabAlign::Bar;
        QCOMPARE(sheet.findParaStyle(p), -1);
        ParaStyle white = sheet.paraStyle(0);
        white.background = Qt::white;
        QCOMPARE(sheet.findParaStyle(white), -1);
    }

    // A selection mixing bold and plain text becomes all bold or all plain; equal styles are reused.
    void boldFollowsTheButton()
    {
        editor->addLine("plain ", 0);
        QTextCursor c(editor->document());
        c.movePosition(QTextCursor::End);
        c.insertText("HEAD", charFormat(sheet, 1));
        c.insertText(" tail", charFormat(sheet, 0));
        // The text is 6 + 4 + 5 characters, so 3 to 13 covers "in ", all of "HEAD" and " ta",
        // leaving plain text outside on both sides.
        select(*editor, 3, 13);

        toolbar->boldDown = true;
        editor->applyStyleConversion(1);
        const int boldNormal = sheet.textStyleCount() - 1;
        QCOMPARE(sheet.textStyleCount(), 7); // "Heading" is bold already: only a bold "Normal text" is new
        QVERIFY(sheet.textStyle(boldNormal).bold && !sheet.textStyle(boldNormal).standard);
        QCOMPARE(styleMap(editor->document()), QString("000666111166600"));

        toolbar->boldDown = false;
        editor->applyStyleConversion(1);
        // Plain "Heading" is new; plain bold "Normal text" is "Normal text" again.
        QCOMPARE(sheet.textStyleCount(), 8);
        QCOMPARE(styleMap(editor->document()), QString("000000777700000"));
        QVERIFY(editor->isModified());

        // Once for every style in the selection, not once per run.
        toolbar->asked.clear();
        select(*editor, 0, 15);
        toolbar->boldDown = true;
        editor->applyStyleConversion(1);
        // The selection's runs are 0, 7, 0, yet style 0 is asked for once. Bold 0 is the existing
        // 6, and bold 7 equals "Heading" again, which is 1.
        QCOMPARE(toolbar->asked, (QList<int>{0, 7}));
        QCOMPARE(styleMap(editor->document()), QString("666666111166666"));
    }

    // Without a selection the conversion sets the style that typing continues, and marks modified.
    void caretConversion()
    {
        editor->addLine("abc", 0);
        editor->setModified(false);
        caretAt(*editor, 3);
        toolbar->size = 14;
        editor->applyStyleConversion(6);
        QVERIFY(editor->isModified());
        // The existing characters keep their style; the new one belongs to the caret until
        // something is typed.
        QCOMPARE(styleMap(editor->document()), QString("000"));
        const int big = editor->currentTextStyle();
        QCOMPARE(sheet.textStyle(big).size, 14);
        QTest::keyClicks(editor.get(), "de");
        QCOMPARE(styleMap(editor->document()), QString("000") + QString(2, QChar('0' + big)));
        QCOMPARE(editor->document()->begin().text(), QString("abcde"));
    }

    // An empty paragraph keeps a style given to it even when the caret leaves and comes back.
    void emptyParagraphKeepsItsStyle()
    {
        editor->addLine("x", 0);
        editor->addLine("", 0);
        editor->addLine("y", 0);
        // Position 0 is "x", 1 its paragraph end, so 2 is the empty paragraph, which has no
        // character that could carry the style.
        caretAt(*editor, 2);
        editor->applyTextStyle(3);
        caretAt(*editor, 0);
        caretAt(*editor, 2);
        QCOMPARE(editor->currentTextStyle(), 3);
        QTest::keyClicks(editor.get(), "k");
        QCOMPARE(styleMap(editor->document()), QString("0|3|0"));
    }

    void typingContinuesStyleAcrossParagraphs()
    {
        editor->addLine("Title", 1, 1);
        QTextCursor c = editor->textCursor();
        c.movePosition(QTextCursor::End);
        editor->setTextCursor(c);
        QTest::keyClick(editor.get(), Qt::Key_Return);
        QTest::keyClicks(editor.get(), "more");
        QCOMPARE(styleMap(editor->document()), QString("11111|1111"));
        QCOMPARE(paraStyleOf(editor->document()->lastBlock().blockFormat()), 1);
        // The mask strips vertical alignment flags, so only the horizontal part is compared with
        // the centered paragraph style.
        QCOMPARE(editor->document()->lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
    }

    void pasteIsPlainTextInCaretStyle()
    {
        editor->addLine("ab", 3);
        caretAt(*editor, 1);
        auto* mime = new QMimeData;
        mime->setHtml("<b style='color:red'>X</b><p>Y</p>");
        // Besides the two lines, the text ends in a control character and U+FFFC, which Qt
        // documents use as the placeholder for inline objects. Both must be dropped, or the text
        // would hold an object without a picture.
        mime->setText("X\nY\x01\xef\xbf\xbc");
        // The clipboard takes ownership of the mime object, so the test must not delete it.
        QGuiApplication::clipboard()->setMimeData(mime);
        editor->paste();
        QCOMPARE(editor->document()->toPlainText(), QString("aX\nYb"));
        QCOMPARE(styleMap(editor->document()), QString("33|33"));
        const QTextCharFormat f = editor->document()->begin().begin().fragment().charFormat();
        // Dark red is style 3's color. The HTML's pure red and bold would show here if the rich
        // version had been pasted.
        QCOMPARE(f.foreground().color(), QColor(128, 0, 0));
        QVERIFY(!f.font().bold());
    }

    void undoRedo()
    {
        editor->addLine("one two", 0);
        select(*editor, 0, 3);
        editor->applyTextStyle(1);
        caretAt(*editor, 7);
        QTest::keyClicks(editor.get(), "!");
        QCOMPARE(styleMap(editor->document()), QString("11100000"));
        // Each undo takes back one step: first the typed "!", then the style change. The redo
        // after them restores the style but not the "!".
        editor->undo();
        QCOMPARE(editor->document()->toPlainText(), QString("one two"));
        editor->undo();
        QCOMPARE(styleMap(editor->document()), QString("0000000"));
        editor->redo();
        QCOMPARE(styleMap(editor->document()), QString("1110000"));
        // Undo never shrinks the sheet; a conversion to a known style adds nothing.
        QCOMPARE(sheet.textStyleCount(), 6);
    }

    void paragraphConversion()
    {
        editor->addLine("a", 0);
        editor->addLine("b", 0, 1);
        editor->addLine("c", 0);
        // "a" is at 0, "b" at 2 and "c" at 4, so the selection's end touches the third paragraph
        // without containing any of it, and its style must stay 0.
        select(*editor, 0, 4); // first two paragraphs; the third starts exactly at the selection's end
        // Ten steps of 20 reach 200; the eleventh checks that the limit holds.
        for (int i = 0; i < 11; ++i)
            editor->applyParaStyleConversion(2);
        const QTextBlock first = editor->document()->begin();
        QCOMPARE(sheet.paraStyle(paraStyleOf(first.blockFormat())).leftIndent, 200);
        QCOMPARE(first.blockFormat().leftMargin(), 200.0);
        QCOMPARE(sheet.paraStyle(paraStyleOf(first.next().blockFormat())).alignment, Alignment::Center);
        QCOMPARE(paraStyleOf(editor->document()->lastBlock().blockFormat()), 0);
        // Ten steps return to 0 and two more stay there. The styles then equal the original ones,
        // so numbers 0 and 1 come back.
        for (int i = 0; i < 12; ++i)
            editor->applyParaStyleConversion(3);
        QCOMPARE(paraStyleOf(first.blockFormat()), 0);
        QCOMPARE(paraStyleOf(first.next().blockFormat()), 1);
        // Indents 20..200 for two base styles: 20 new styles, none added on the way back.
        QCOMPARE(sheet.paraStyleCount(), 22);
    }

    void caretStyleNotifications()
    {
        editor->addLine("aa", 0);
        editor->addLine("HH", 1, 1);
        // Placed before the spies exist, so that this move is not counted.
        caretAt(*editor, 0);
        QSignalSpy text(editor.get(), &RichEditor::curTextStyleChanged);
        QSignalSpy para(editor.get(), &RichEditor::curParaStyleChanged);
        caretAt(*editor, 1);
        // Position 2 is the end of "aa", still in the first paragraph, so the style stays 0 and no
        // signal is due.
        caretAt(*editor, 2);
        QCOMPARE(text.size(), 0);
        // Position 5 is the end of "HH", where text and paragraph style both change, with one
        // signal each.
        caretAt(*editor, 5);
        QCOMPARE(text.size(), 1);
        QCOMPARE(para.size(), 1);
        QCOMPARE(editor->currentTextStyle(), 1);
        QCOMPARE(editor->currentParaStyle(), 1);
        QCOMPARE(editor->document()->toPlainText(), QString("aa\nHH"));
        // The caret ends at 5 again, in style 1, so selecting sends nothing. The second signal
        // comes from applyTextStyle().
        select(*editor, 3, 5);
        editor->applyTextStyle(2);
        QCOMPARE(text.size(), 2);
        QCOMPARE(editor->currentTextStyle(), 2);
    }

    void clearAddLineItemCount()
    {
        // A Qt text document has at least one block even when empty, so the item count must treat
        // that state as zero.
        QCOMPARE(editor->itemCount(), 0);
        editor->addLine("Document Not found in Central Database", 0);
        QCOMPARE(editor->itemCount(), 1);
        // The first line fills the existing empty paragraph instead of starting a second one.
        QCOMPARE(editor->document()->blockCount(), 1);
        editor->addLine("", 0);
        QTextCursor c(editor->document());
        // Style 2 differs from the line's style 0, which keeps "x" a run, and so an item, of its
        // own.
        c.insertText("x", charFormat(sheet, 2));
        c.movePosition(QTextCursor::EndOfBlock);
        editor->setTextCursor(c);
        editor->insertPicture(QImage(10, 10, QImage::Format_RGB32));
        QCOMPARE(editor->itemCount(), 4); // "x", the rest, the picture, the empty paragraph
        editor->setModified(true);
        editor->clear();
        QCOMPARE(editor->itemCount(), 0);
        QVERIFY(!editor->isModified());
        QVERIFY(!editor->document()->isUndoAvailable());
        QCOMPARE(editor->currentTextStyle(), 0);
    }

    void formattingFollowsTheSheet()
    {
        editor->addLine("h", 1);
        QTextCharFormat f = editor->document()->begin().begin().fragment().charFormat();
        QVERIFY(f.font().bold());
        QCOMPARE(f.foreground().color(), QColor(0, 0, 255));
        QCOMPARE(f.fontFamilies().toStringList(), QStringList{"Arial"});

        TextStyle h = sheet.textStyle(1);
        h.color = Qt::red;
        h.backColor = Qt::yellow;
        // Changes the table entry only; text already in the document takes on the new look through
        // refreshStyles().
        sheet.replaceTextStyle(1, h);
        // Cleared first, so the last check shows that refreshing does not count as an edit.
        editor->setModified(false);
        editor->refreshStyles();
        // Read again because the earlier format is a copy and would still hold the old colors.
        f = editor->document()->begin().begin().fragment().charFormat();
        QCOMPARE(f.foreground().color(), QColor(Qt::red));
        QCOMPARE(f.background().color(), QColor(Qt::yellow));
        QVERIFY(!editor->isModified());
    }

    // Pictures stand in the line; text typed after one is text of the surrounding style.
    void pictureInline()
    {
        editor->addLine("ab", 2);
        caretAt(*editor, 1);
        editor->insertPicture(QImage(40, 30, QImage::Format_ARGB32));
        QCOMPARE(styleMap(editor->document()), QString("2P2"));
        QTest::keyClicks(editor.get(), "c");
        // The new character shows as 2 and not as P, so it did not inherit the picture's format.
        // It lands behind the picture because inserting leaves the caret there.
        QCOMPARE(styleMap(editor->document()), QString("2P22"));
        const QTextCharFormat typed = editor->document()->begin().begin().fragment().charFormat();
        QVERIFY(!typed.hasProperty(QTextFormat::ImageName));
        // Lines and positions are read from the layout below, so the document is laid out first.
        editor->reformat();
        QTextLine line = editor->document()->begin().layout()->lineAt(0);
        QVERIFY(line.height() >= 30);
        // The picture is the character between positions 1 and 2, so their distance is its width
        // in pixels.
        QVERIFY(line.cursorToX(2) - line.cursorToX(1) == 40);
    }

    // Lines wrap at 672 pixels whatever the window's width, inside margins of 72.
    void fixedLineWidth()
    {
        editor->addLine(QString("word ").repeated(400), 0);
        // One window narrower than the line width and one wider, so a width taken from the window
        // would fail in either case.
        for (int width : {300, 1200}) {
            editor->resize(width, 300);
            editor->reformat();
            QCOMPARE(editor->textWidth(), 672);
            const QTextLayout* layout = editor->document()->begin().layout();
            qreal widest = 0;
            for (int i = 0; i < layout->lineCount(); ++i) {
                widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
                // A line's x is relative to its layout, so the layout's own position is added to
                // get the left margin within the document.
                QCOMPARE(layout->lineAt(i).x() + layout->position().x(), 72.0);
            }
            // The lower bound matters too: words this short fill a line nearly to 672, so a widest
            // line of 600 or less would mean wrapping too early.
            QVERIFY(widest <= 672 && widest > 600);
        }
    }
};

// The generated main() creates the application object before any test runs; the editor widget and
// the clipboard need it.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
