// The formatting toolbar, the editor's context menu and keys on a loaded document: conversions
// reusing styles, the toolbar following the caret, the size box, the background question, and
// commands while no editable body is shown.
#include "EditorSite.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFontDatabase>
#include <QLineEdit>
#include <QToolButton>

namespace {
// What toPlainText() gives for the body built by twoParagraphs(), with one line feed between the
// paragraphs. Tests compare against it after a command to show that only formatting changed. Each
// word occurs once, so a lookup by word finds one place.
const QString Text = "Big heading\nplain words here";

// A listed font other than the default one, for a heading the toolbar can show.
QString headingFont()
{
    // Liberation Serif is taken when present, otherwise the first family that is not Arial in any
    // letter case. The name depends on the machine, so tests call this function again instead of
    // writing a name down.
    const QStringList families = QFontDatabase::families();
    if (families.contains("Liberation Serif"))
        return "Liberation Serif";
    for (const QString& f : families)
        if (f.compare("Arial", Qt::CaseInsensitive) != 0)
            return f;
    // An empty name means that no other font exists; initTestCase() turns that into a failure.
    return {};
}

// A centred heading in a style of its own (a listed font, 18 points, bold), then a plain paragraph.
QByteArray twoParagraphs()
{
    // This sheet lives only inside the function, so the returned bytes are all that the site gets
    // of the new style.
    StyleSheet sheet = StyleSheet::createDefault();
    // A copy, so style 1 itself stays as it was. Bold is not set below: it comes from style 1, and
    // so does the blue that fontListAndDialogs() expects for the heading.
    TextStyle big = sheet.textStyle(1);
    big.name = "Big";
    big.fontName = headingFont();
    big.size = 18;
    const int bigStyle = sheet.addTextStyle(big);
    RichEditor editor(&sheet);
    // The numbers are the text style and then the paragraph style. Paragraph style 1 is centred; 0
    // is the left-aligned one that words return to in indentBounds() and alignmentButtons().
    editor.addLine("Big heading", bigStyle, 1);
    editor.addLine("plain words here", 0, 0);
    return editor.saveBody();
}

// The site with the document "Doc" shown in the panel (and "Missing", whose body is not stored).
struct Shown : EditorSite {
    int doc = 0;
    // Stays null if the site does not open or the document cannot be selected. A failed check in
    // the constructor could not end the test itself, so each test using this struct checks the
    // pointer first.
    RichEditor* e = nullptr;
    Shown()
    {
        doc = document("Doc", twoParagraphs());
        document("Missing", QByteArray());
        if (open() && select("Doc"))
            e = m->RichEdit1;
    }
    // The style number is looked up from the text on each call, so after a command this gives the
    // style the word has now, not the one it had when the test began.
    const TextStyle& style(const QString& text) const { return m->rvs.textStyle(styleOf(e, text)); }
    const ParaStyle& para(const QString& text) const { return m->rvs.paraStyle(paraStyleOf(e, text)); }
};

// Replaces what the size box holds but does not confirm it: the caller decides whether Return, a
// loss of focus or the opening of the list follows. An empty text leaves the box empty.
void typeSize(TVellumark* m, const QString& text)
{
    m->cmbFontSize->lineEdit()->clear();
    QTest::keyClicks(m->cmbFontSize, text);
}

// The tests compare these questions character for character, line break included.
const QString TextQuestion =
    "Make the selected text background transparent?\n(YES - make transparent; NO - choose color)";
const QString ParagraphQuestion =
    "Make the selected paragraph background transparent?\n(YES - make transparent; NO - choose color)";
} // namespace

// Each test, and each row of a data-driven one, builds its own Shown, so styles added or bodies
// saved in one do not reach the next.
class TestFormatting : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void boldReusesStyles();
    void toolbarFollowsCaret();
    void sizeBox_data();
    void sizeBox();
    void sizeListFollowsTheText_data();
    void sizeListFollowsTheText();
    void fontListAndDialogs();
    void backgroundQuestion_data();
    void backgroundQuestion();
    void indentBounds_data();
    void indentBounds();
    void alignmentButtons();
    void keysAndMenu_data();
    void keysAndMenu();
    void nothingWithoutEditableBody_data();
    void nothingWithoutEditableBody();
    void toolbarIconsAndHints();
};

void TestFormatting::initTestCase()
{
    // The toolbar tests tell heading from plain text partly by font name. Qt Test runs none of the
    // other tests when initTestCase() fails, so a machine without a second font gives this one
    // message.
    QVERIFY2(!headingFont().isEmpty(), "no font is installed besides the default one");
}

void TestFormatting::boldReusesStyles()
{
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    // The base for every count below: the whole run of conversions may add one style to the sheet,
    // not one for each click.
    const int before = m->rvs.textStyleCount();

    QVERIFY(selectText(s.e, "plain"));
    QVERIFY(!m->btnBold->isChecked());
    m->btnBold->click();
    const int bold = styleOf(s.e, "plain");
    QVERIFY(s.style("plain").bold);
    // The bold style is a changed copy of the plain one: it keeps the name but is not marked as
    // standard.
    QCOMPARE(s.style("plain").name, QString("Normal text"));
    QVERIFY(!s.style("plain").standard);
    QCOMPARE(m->rvs.textStyleCount(), before + 1);
    QVERIFY(s.e->isModified());

    // Another plain word made bold takes the style made for the first one.
    QVERIFY(selectText(s.e, "here"));
    QVERIFY(!m->btnBold->isChecked()); // the toolbar shows the selection's style
    m->btnBold->click();
    QCOMPARE(styleOf(s.e, "here"), bold);
    QCOMPARE(m->rvs.textStyleCount(), before + 1);

    // The button's state, not a flip per style: bold and plain together become all plain.
    QVERIFY(selectText(s.e, "plain words here"));
    QVERIFY(m->btnBold->isChecked());
    // The selection is bold, plain, bold, and the button shows it as bold. The click releases the
    // button, and that state goes to all three words. They land on style 0 again, not on a new
    // non-bold copy, so the count holds.
    m->btnBold->click();
    QCOMPARE(styleOf(s.e, "plain"), 0);
    QCOMPARE(styleOf(s.e, "words"), 0);
    QCOMPARE(styleOf(s.e, "here"), 0);
    QCOMPARE(m->rvs.textStyleCount(), before + 1);
    QCOMPARE(s.e->toPlainText(), Text);

    // What the next save writes carries the new style.
    QVERIFY(selectText(s.e, "words"));
    m->btnBold->click();
    m->btnSave->click();
    QVERIFY(!s.e->isModified());
    // A fresh sheet knows nothing of the style made above, so the bold found here must have come
    // in with the stored bytes.
    StyleSheet sheet = StyleSheet::createDefault();
    RichEditor stored(&sheet);
    QVERIFY(stored.loadBody(s.storedBody(s.doc)));
    QVERIFY(sheet.textStyle(styleOf(&stored, "words")).bold);
    QVERIFY(!sheet.textStyle(styleOf(&stored, "plain")).bold);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestFormatting::toolbarFollowsCaret()
{
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    const int styles = m->rvs.textStyleCount();
    // These two only read the toolbar's widgets. This one expects the look of the default text:
    // Arial, 10 points, not bold, left-aligned.
    auto showsPlain = [m] {
        return m->cmbFontSize->currentText() == "10" && !m->btnBold->isChecked() && m->btnLeft->isChecked() &&
               m->cmbFont->currentText() == "Arial";
    };
    auto showsHeading = [m] {
        return m->cmbFont->currentText() == headingFont() && m->cmbFontSize->currentText() == "18" &&
               m->btnBold->isChecked() && !m->btnItalic->isChecked() && !m->btnUnderline->isChecked() &&
               m->btnCenter->isChecked() && !m->btnLeft->isChecked();
    };
    // Loading leaves the caret at the start, in the heading.
    QVERIFY(showsHeading());
    // Plain, then heading again: going both ways shows that buttons are released as well as
    // pressed.
    QVERIFY(caretInto(s.e, "words"));
    QVERIFY(showsPlain());
    QVERIFY(caretInto(s.e, "heading"));
    QVERIFY(showsHeading());
    // Only the toolbar changed.
    QCOMPARE(s.e->toPlainText(), Text);
    QVERIFY(!s.e->isModified());
    // Setting the font and size boxes from the caret must not count as a user's choice, which
    // would restyle the text or add a style.
    QCOMPARE(m->rvs.textStyleCount(), styles);
    // Once the caret has come to rest the flag has to be down again.
    QVERIFY(!m->UpdatingToolbar);
}

void TestFormatting::sizeBox_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("how"); // "enter", "leave" or "pick" (the next item of the list)
    QTest::addColumn<int>("size");    // 0: nothing changes
    QTest::newRow("12") << "12"
                        << "enter" << 12;
    // Text that is no number is applied as 10 points, which changes the 18-point heading. Numbers
    // out of range, such as 0 and -5, change nothing.
    QTest::newRow("abc") << "abc"
                         << "enter" << 10;
    QTest::newRow("0") << "0"
                       << "enter" << 0;
    QTest::newRow("-5") << "-5"
                        << "enter" << 0;
    // The largest size accepted; 1639, one more, is refused and the heading stays at 18.
    QTest::newRow("1638") << "1638"
                          << "enter" << 1638;
    QTest::newRow("1639") << "1639"
                          << "enter" << 0;
    QTest::newRow("empty") << ""
                           << "enter" << 0;
    // Typing alone is no command: without Return the text keeps its size.
    QTest::newRow("12, leaving the box") << "12"
                                         << "leave" << 0;
    QTest::newRow("picked after 12") << "12"
                                     << "pick" << 14;
}

void TestFormatting::sizeBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, how);
    QFETCH(int, size);
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    QVERIFY(selectText(s.e, "Big heading"));
    const int styles = m->rvs.textStyleCount();
    const int before = styleOf(s.e, "Big");
    QCOMPARE(m->cmbFontSize->currentText(), QString("18"));

    if (how == "pick") {
        // In Qt setCurrentIndex() does not emit activated(), while a key press in the box does. So
        // this only sets the starting item, 12, and the Down key picks the one after it, 14.
        m->cmbFontSize->setCurrentIndex(m->cmbFontSize->findText(typed));
        QTest::keyClick(m->cmbFontSize, Qt::Key_Down);
    }
    else {
        typeSize(m, typed);
        if (how == "enter") {
            QTest::keyClick(m->cmbFontSize, Qt::Key_Return);
        }
        else {
            // Sent straight to the box, the event needs no active window. sendEvent() returns
            // after it was handled, so the checks below see its effect and the event may live on
            // the stack.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QCoreApplication::sendEvent(m->cmbFontSize, &out);
        }
    }

    // Three signs that nothing was applied: the heading has the same style number, the sheet has
    // not grown and the body is not marked as changed.
    if (size == 0) {
        QCOMPARE(styleOf(s.e, "Big"), before);
        QCOMPARE(m->rvs.textStyleCount(), styles);
        QVERIFY(!s.e->isModified());
        if (how == "enter" && !typed.isEmpty())
            QCOMPARE(m->cmbFontSize->currentText(), QString("18")); // the box shows the text's size again
    }
    else {
        QCOMPARE(s.style("Big").size, size);
        // Both words of the selection share one style afterwards, so the heading was not split
        // into differently styled pieces.
        QCOMPARE(styleOf(s.e, "heading"), styleOf(s.e, "Big"));
        QVERIFY(s.style("Big").bold); // only the size changed
        QCOMPARE(s.style("plain").size, 10);
        QVERIFY(s.e->isModified());
        QCOMPARE(m->cmbFontSize->currentText(), QString::number(size));
    }
    QCOMPARE(s.e->toPlainText(), Text);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestFormatting::sizeListFollowsTheText_data()
{
    QTest::addColumn<QString>("typed"); // empty: the box shows the size of the text at the caret
    QTest::addColumn<QString>("marked"); // the list's current item when it opens; empty: none
    QTest::addColumn<int>("next");       // the size the Down key applies; 0: not tried
    // From 18 the Down key gives 20, and from 24 it gives 26. For 13 the list has no item to mark,
    // so there is no next one to test.
    QTest::newRow("the text's size") << ""
                                     << "18" << 20;
    QTest::newRow("a typed size of the list") << "24"
                                              << "24" << 26;
    QTest::newRow("a typed size not in the list") << "13"
                                                  << "" << 0;
}

void TestFormatting::sizeListFollowsTheText()
{
    QFETCH(QString, typed);
    QFETCH(QString, marked);
    QFETCH(int, next);
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    // Without this step the list might already stand on 18, and the first row would pass even if
    // opening the list did not bring it up to date.
    QVERIFY(caretInto(s.e, "words")); // the list's current item is now that of a 10-point text
    QVERIFY(selectText(s.e, "Big heading"));
    QCOMPARE(m->cmbFontSize->currentText(), QString("18"));
    if (!typed.isEmpty())
        typeSize(m, typed);

    m->cmbFontSize->showPopup();
    // Read while the list is open, since the mark at that moment is what is tested. An invalid
    // index means no item is marked and is compared as an empty text.
    const QModelIndex current = m->cmbFontSize->view()->currentIndex();
    m->cmbFontSize->hidePopup();
    QCOMPARE(current.isValid() ? current.data().toString() : QString(), marked);
    QCOMPARE(m->cmbFontSize->currentText(), typed.isEmpty() ? QString("18") : typed);
    QVERIFY(!s.e->isModified()); // opening the list applies nothing

    if (next != 0) {
        // Down moves on from the marked item, so a stale mark at 10 would apply a wrong size here.
        QTest::keyClick(m->cmbFontSize, Qt::Key_Down);
        QCOMPARE(s.style("Big").size, next);
    }
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestFormatting::fontListAndDialogs()
{
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    auto& d = s.f.dialogs;

    // A font picked in the list (by keyboard) becomes the font of the selection.
    QVERIFY(m->cmbFont->count() > 1);
    QVERIFY(selectText(s.e, "words"));
    // Starting from item 0 makes the Down key land on item 1, which is why the list needs at least
    // two fonts.
    m->cmbFont->setCurrentIndex(0);
    QTest::keyClick(m->cmbFont, Qt::Key_Down);
    const QString picked = m->cmbFont->itemText(1);
    QCOMPARE(m->ChosenFontName, picked);
    QCOMPARE(s.style("words").fontName, picked);
    QCOMPARE(s.style("plain").fontName, QString("Arial"));

    // The font dialog opens with the selection's font; its choice replaces the whole font.
    QVERIFY(selectText(s.e, "plain"));
    QFont chosen("Liberation Mono");
    chosen.setPointSize(14);
    chosen.setItalic(true);
    // Answers are used up in order: the first click on the font button gets the chosen font, the
    // second gets nothing, which stands for Cancel.
    d.fontAnswers << chosen << std::nullopt;
    m->btnFont->click();
    // value(0) gives a default font when no dialog was opened, so a missing dialog shows as a
    // failed comparison and not as a crash.
    QCOMPARE(d.fontsOffered.value(0).family(), QString("Arial"));
    QCOMPARE(d.fontsOffered.value(0).pointSize(), 10);
    // A QFont keeps the family name it was given, so this holds even where that font is not
    // installed.
    QCOMPARE(s.style("plain").fontName, QString("Liberation Mono"));
    QCOMPARE(s.style("plain").size, 14);
    QVERIFY(s.style("plain").italic);
    QVERIFY(!s.style("plain").bold);
    // Cancelled: nothing changes.
    QVERIFY(selectText(s.e, "here"));
    const int here = styleOf(s.e, "here");
    m->btnFont->click();
    QCOMPARE(styleOf(s.e, "here"), here);

    // The colour dialog opens with the text's colour.
    d.colorAnswers << QColor(Qt::red) << QColor();
    // The word "here" is still selected after the cancelled font dialog. The first colour answer
    // is red; the second, an invalid colour, cancels the next click, so "Big" keeps its blue.
    m->btnFontColor->click();
    QCOMPARE(d.colorsOffered.value(0), QColor(Qt::black));
    QCOMPARE(s.style("here").color, QColor(Qt::red));
    QVERIFY(selectText(s.e, "Big"));
    m->btnFontColor->click();
    QCOMPARE(d.colorsOffered.value(1), QColor(0, 0, 255));
    QCOMPARE(s.style("Big").color, QColor(0, 0, 255));
    QVERIFY(d.unexpected.isEmpty());
    QVERIFY(d.messages.isEmpty());
}

void TestFormatting::backgroundQuestion_data()
{
    QTest::addColumn<bool>("paragraph");
    QTest::addColumn<QColor>("start"); // invalid: none
    QTest::addColumn<int>("answer");   // Dialogs::Answer
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<QColor>("offered"); // invalid: no colour dialog
    QTest::addColumn<QColor>("result");
    // The answer column holds plain numbers, so the enumerators are converted here and turned back
    // into an Answer in the test.
    const auto yes = int(Dialogs::Answer::Yes), no = int(Dialogs::Answer::No), cancel = int(Dialogs::Answer::Cancel);
    const QColor none, yellow(Qt::yellow), red(Qt::red), white(Qt::white);
    QTest::newRow("yes") << false << yellow << yes << none << none << none;
    // Without a background the colour dialog starts from white; with one it starts from that
    // colour, as the next row shows with yellow.
    QTest::newRow("no, from none") << false << none << no << red << white << red;
    QTest::newRow("no, from yellow") << false << yellow << no << red << yellow << red;
    // Cancelling the colour dialog keeps the yellow: having answered No to transparent does not
    // clear anything by itself.
    QTest::newRow("no, dialog cancelled") << false << yellow << no << none << yellow << yellow;
    QTest::newRow("cancel") << false << yellow << cancel << none << none << yellow;
    QTest::newRow("paragraph, yes") << true << yellow << yes << none << none << none;
    QTest::newRow("paragraph, no, from none") << true << none << no << red << white << red;
}

void TestFormatting::backgroundQuestion()
{
    QFETCH(bool, paragraph);
    QFETCH(QColor, start);
    QFETCH(int, answer);
    QFETCH(QColor, chosen);
    QFETCH(QColor, offered);
    QFETCH(QColor, result);
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    auto& d = s.f.dialogs;
    QVERIFY(selectText(s.e, "words"));
    if (paragraph) {
        s.e->changeParaStyles([&](ParaStyle& p) { p.background = start; });
    }
    else {
        // Only "words" gets the starting background, through a copy of style 0. That leaves
        // "plain" without one for the check at the end.
        TextStyle t = m->rvs.textStyle(0);
        t.backColor = start;
        s.e->applyTextStyle(m->rvs.findOrAddTextStyle(t));
    }
    // Setting up the start may itself mark the body as changed; cleared here, the mark tells only
    // what the button did.
    s.e->setModified(false);

    d.yesNoCancelAnswers << Dialogs::Answer(answer);
    // A colour is queued only for rows that expect the dialog.
    if (offered.isValid())
        d.colorAnswers << chosen;
    (paragraph ? m->SpeedButton1 : m->btnFontBackColor)->click();

    QCOMPARE(d.messages, QStringList{paragraph ? ParagraphQuestion : TextQuestion});
    // The caption is the same for text and paragraph; only the question differs.
    QCOMPARE(d.captions, QStringList{"Text Background"});
    QCOMPARE(d.colorsOffered, offered.isValid() ? QList<QColor>{offered} : QList<QColor>{});
    const QColor now = paragraph ? s.para("words").background : s.style("words").backColor;
    QVERIFY2(sameColor(now, result), qPrintable(now.name()));
    // The body counts as changed exactly when the background ends up different: yellow to red
    // does, a cancelled dialog with yellow before and after does not.
    QCOMPARE(s.e->isModified(), !sameColor(result, start));
    // The rest of the text keeps its background.
    QVERIFY(!s.style("plain").backColor.isValid());
    QVERIFY(!s.para("Big").background.isValid());
    QVERIFY(d.unexpected.isEmpty());
}

void TestFormatting::indentBounds_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("increases");
    QTest::addColumn<int>("decreases");
    QTest::addColumn<int>("indent");
    QTest::newRow("eleven up from 0") << 0 << 11 << 0 << 200;
    // All rows fit a step of 20 held between 0 and 200. Ten clicks reach 200 and the eleventh adds
    // nothing; on the way down ten clicks reach 0 and the eleventh again does nothing. From 190 a
    // step would give 210 and stops at 200; from 10 it would give -10 and stops at 0.
    QTest::newRow("eleven up, eleven down") << 0 << 11 << 11 << 0;
    QTest::newRow("up from 190") << 190 << 1 << 0 << 200;
    QTest::newRow("down from 10") << 10 << 0 << 1 << 0;
    // An indent already beyond 200 is not pulled back to the limit by a click on increase; a click
    // on decrease takes the usual step, from 250 to 230.
    QTest::newRow("up from 250 (ruler)") << 250 << 1 << 0 << 250;
    QTest::newRow("down from 250 (ruler)") << 250 << 0 << 1 << 230;
}

void TestFormatting::indentBounds()
{
    QFETCH(int, start);
    QFETCH(int, increases);
    QFETCH(int, decreases);
    QFETCH(int, indent);
    Shown s;
    QVERIFY(s.e);
    QVERIFY(caretInto(s.e, "words"));
    if (start != 0)
        s.e->changeParaStyles([start](ParaStyle& p) { p.leftIndent = start; });
    s.e->setModified(false);
    for (int i = 0; i < increases; ++i)
        s.m->btnIdentInc->click();
    for (int i = 0; i < decreases; ++i)
        s.m->btnIdentDec->click();
    QCOMPARE(s.para("words").leftIndent, indent);
    if (indent == 0) // back to the paragraph's first style, not a copy of it
        QCOMPARE(paraStyleOf(s.e, "words"), 0);
    QCOMPARE(s.para("Big").leftIndent, 0);
    QCOMPARE(s.para("Big").alignment, Alignment::Center);
    // Expected in every row, also for the increase from 250 that leaves the indent where it was.
    QVERIFY(s.e->isModified());
}

void TestFormatting::alignmentButtons()
{
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    QVERIFY(caretInto(s.e, "words"));
    // The paragraph starts left-aligned, so Left comes last: each click is then a real change, and
    // the final one leads back to the starting style.
    const QList<QPair<QToolButton*, Alignment>> steps{{m->btnRight, Alignment::Right},
                                                      {m->btnJustify, Alignment::Justify},
                                                      {m->btnCenter, Alignment::Center},
                                                      {m->btnLeft, Alignment::Left}};
    for (const auto& [button, alignment] : steps) {
        button->click();
        QCOMPARE(s.para("words").alignment, alignment);
        QCOMPARE(m->SelectedAlignment(), alignment);
        // Exactly one of the four buttons may be down after each click.
        for (QToolButton* b : {m->btnLeft, m->btnCenter, m->btnRight, m->btnJustify})
            QCOMPARE(b->isChecked(), b == button);
    }
    QCOMPARE(paraStyleOf(s.e, "words"), 0); // left again: the original style
    QCOMPARE(s.para("Big").alignment, Alignment::Center);
    // The caret in the heading shows its alignment.
    QVERIFY(caretInto(s.e, "heading"));
    QVERIFY(m->btnCenter->isChecked());
    QVERIFY(!m->btnLeft->isChecked());
}

void TestFormatting::keysAndMenu_data()
{
    QTest::addColumn<QString>("menu"); // an item of the editor's menu, or empty for the key
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("presses");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("modified");
    const int ctrl = Qt::ControlModifier, ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QTest::newRow("Ctrl+B") << "" << int(Qt::Key_B) << ctrl << 1 << true << false << false << true;
    // The second press takes the bold away, but the body stays marked as changed.
    QTest::newRow("Ctrl+B twice") << "" << int(Qt::Key_B) << ctrl << 2 << false << false << false << true;
    QTest::newRow("Ctrl+U") << "" << int(Qt::Key_U) << ctrl << 1 << false << false << true << true;
    // With Shift added the keys are no formatting command, so neither the word nor the changed
    // mark moves.
    QTest::newRow("Ctrl+Shift+B") << "" << int(Qt::Key_B) << ctrlShift << 1 << false << false << false << false;
    QTest::newRow("Ctrl+Shift+U") << "" << int(Qt::Key_U) << ctrlShift << 1 << false << false << false << false;
    // Italic has a menu item, tested below, but this key leaves the text as it is.
    QTest::newRow("Ctrl+I") << "" << int(Qt::Key_I) << ctrl << 1 << false << false << false << false;
    QTest::newRow("menu Bold") << "Bold1" << 0 << 0 << 1 << true << false << false << true;
    QTest::newRow("menu Italic") << "Italic1" << 0 << 0 << 1 << false << true << false << true;
    QTest::newRow("menu Underline") << "Underline1" << 0 << 0 << 1 << false << false << true << true;
}

void TestFormatting::keysAndMenu()
{
    QFETCH(QString, menu);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, presses);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(bool, modified);
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    QVERIFY(selectText(s.e, "words"));
    for (int i = 0; i < presses; ++i) {
        if (menu.isEmpty())
            QTest::keyClick(s.e, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        else
            (menu == "Bold1" ? m->Bold1 : menu == "Italic1" ? m->Italic1 : m->Underline1)->trigger();
    }
    // A key that is no command must not type a letter over the selected word either.
    QCOMPARE(s.e->toPlainText(), Text);
    QCOMPARE(s.style("words").bold, bold);
    QCOMPARE(s.style("words").italic, italic);
    QCOMPARE(s.style("words").underline, underline);
    // The toolbar has to agree with the text whichever way the command came, by key or by menu.
    QCOMPARE(m->btnBold->isChecked(), bold);
    QCOMPARE(m->btnItalic->isChecked(), italic);
    QCOMPARE(m->btnUnderline->isChecked(), underline);
    QCOMPARE(s.e->isModified(), modified);
    QCOMPARE(styleOf(s.e, "plain"), 0);
}

void TestFormatting::nothingWithoutEditableBody_data()
{
    // What is selected after "Doc": an item of the tree by its text, or the project itself when
    // empty.
    QTest::addColumn<QString>("shown");
    QTest::newRow("category panel") << "  ...Chapters";
    QTest::newRow("project panel") << "";
    QTest::newRow("body not found") << "Missing";
}

void TestFormatting::nothingWithoutEditableBody()
{
    QFETCH(QString, shown);
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    auto& d = s.f.dialogs;
    if (shown.isEmpty())
        s.selectProject();
    else
        QVERIFY(s.select(shown));
    // The editor is disabled only for the document without a body. On the category and project
    // panels it stays enabled, so there the commands cannot rely on that to be held back.
    QCOMPARE(s.e->isEnabled(), shown != "Missing");
    // Taken after the selection and before the first command, so that the comparisons below
    // measure the commands alone.
    const QString text = s.e->toPlainText();
    const int textStyles = m->rvs.textStyleCount();
    const int paraStyles = m->rvs.paraStyleCount();
    const bool bold = m->btnBold->isChecked();
    const Alignment alignment = m->SelectedAlignment();

    m->btnBold->click();
    m->btnItalic->click();
    m->Underline1->trigger();
    m->btnRight->click();
    m->btnIdentInc->click();
    // No answers are queued for the font and colour commands: they have to stop before asking
    // anything, which the checks on the dialogs confirm.
    m->btnFont->click();
    m->btnFontColor->click();
    m->btnFontBackColor->click();
    typeSize(m, "12");
    QTest::keyClick(m->cmbFontSize, Qt::Key_Return);
    m->cmbFont->setCurrentIndex(0);
    QTest::keyClick(m->cmbFont, Qt::Key_Down);

    QCOMPARE(s.e->toPlainText(), text);
    QVERIFY(!s.e->isModified());
    QCOMPARE(m->rvs.textStyleCount(), textStyles);
    QCOMPARE(m->rvs.paraStyleCount(), paraStyles);
    // The buttons went back to the style they showed.
    QCOMPARE(m->btnBold->isChecked(), bold);
    QCOMPARE(m->SelectedAlignment(), alignment);
    QVERIFY2(d.unexpected.isEmpty(), qPrintable(d.unexpected.join('\n')));
    QVERIFY2(d.messages.isEmpty(), qPrintable(d.messages.join('\n')));
    // Nothing is waiting to be saved.
    QVERIFY(s.select("Doc"));
    // Moving to another document is when a pending change would be written, so the count is read
    // after "Doc" is selected again.
    QCOMPARE(s.updates(), 0);
}

void TestFormatting::toolbarIconsAndHints()
{
    Shown s;
    QVERIFY(s.e);
    TVellumark* m = s.m;
    // The hints are compared as they stand; the two indent buttons share theirs with the font
    // button.
    const QList<QPair<QToolButton*, QString>> buttons{{m->btnSave, "Save"},
                                                      {m->btnSaveAs, "Save As"},
                                                      {m->btnBold, "Bold"},
                                                      {m->btnItalic, "Italic"},
                                                      {m->btnUnderline, "Underline"},
                                                      {m->btnFont, "Apply Font"},
                                                      {m->btnFontColor, "Text Color"},
                                                      {m->btnFontBackColor, "Text Background Color"},
                                                      {m->btnLeft, "Left"},
                                                      {m->btnCenter, "Center"},
                                                      {m->btnRight, "Right"},
                                                      {m->btnJustify, "Justify"},
                                                      {m->btnIdentDec, "Apply Font"},
                                                      {m->btnIdentInc, "Apply Font"},
                                                      {m->SpeedButton1, "Paragraph Background Color"}};
    for (const auto& [button, hint] : buttons) {
        QCOMPARE(button->toolTip(), hint);
        // With or without an icon theme, no button is a bare word.
        QVERIFY2(!button->icon().pixmap(24).isNull(), qPrintable(button->objectName()));
    }
    QCOMPARE(m->btnSaveAs->text(), QString("Save As"));
    // Save As shows its name beside the icon, whereas Bold, checked next, shows the icon alone and
    // leaves its name to the hint.
    QCOMPARE(m->btnSaveAs->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(m->btnBold->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

QTEST_MAIN(TestFormatting)
#include "test_formatting.moc"
