// The formatting toolbar, the editor's context menu and keys: style conversions of the selection.
#include "app/TVellumark.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "richview/RichEditor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>

namespace {
// Hands the events of a widget to a handler first; the handler's true stops them there.
class EventHandler : public QObject {
public:
    // The watched widget becomes the parent, so Qt deletes the handler along with it. That is why
    // the callers below can drop the pointer that new gives them.
    EventHandler(QObject* watched, std::function<bool(QEvent*)> handler)
        : QObject(watched), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Starts false, so a handler left by an error that the guard absorbs has not claimed the
        // event, and the event goes on to the widget.
        bool handled = false;
        runGuardedEvent([&] { handled = m_handler(event); });
        return handled;
    }

private:
    std::function<bool(QEvent*)> m_handler;
};

// Sets a flag for the lifetime of the object, also when the scope is left by an error.
class FlagScope {
public:
    // The end of the scope sets the flag to false and does not bring back an earlier value, so two
    // scopes on the same flag must not be nested: the inner one would clear it too early.
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    // A copy would clear the flag at its own end while the first object is still in scope.
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

// Added to both background questions, for the text and for the paragraph. It begins with a line
// break, so it stands on a line of its own.
const char BackgroundQuestionTail[] = "\n(YES - make transparent; NO - choose color)";

// The sizes a font can be given from the size box.
constexpr int MinFontSize = 1;
// Both bounds are allowed sizes: the size box accepts 1 and 1638 and refuses 0 and 1639.
constexpr int MaxFontSize = 1638;
// The font dialog offers these sizes only.
constexpr int MaxDialogFontSize = 72;
// Ten steps take an indent from 0 to the bound of 200; an eleventh changes nothing.
constexpr int IndentStep = 20;
constexpr int MaxIndent = 200;
} // namespace

// Runs once, when the editor and the toolbar widgets exist. A second call would add a second set
// of connections and event handlers, and each click would then be handled twice.
void TVellumark::connectFormatting()
{
    // Both conversions take a style number with a command and answer the number of the style to
    // use in its place.
    RichEdit1->setStyleConversion([this](int style, int command) { return RichEdit1StyleConversion(style, command); });
    RichEdit1->setParaStyleConversion(
        [this](int style, int command) { return RichEdit1ParaStyleConversion(style, command); });
    connect(RichEdit1, &RichEditor::curTextStyleChanged, this, guarded([this] { RichEdit1CurTextStyleChanged(); }));
    connect(RichEdit1, &RichEditor::curParaStyleChanged, this, guarded([this] { RichEdit1CurParaStyleChanged(); }));
    // The type is tested before the cast, as only a KeyPress event is known to be a QKeyEvent
    // here.
    new EventHandler(RichEdit1, [this](QEvent* e) {
        return e->type() == QEvent::KeyPress && RichEdit1KeyDown(static_cast<QKeyEvent*>(e));
    });
    // An editable combo box keeps the focus itself and hands keys on to its line edit.
    new EventHandler(cmbFontSize, [this](QEvent* e) {
        if (e->type() == QEvent::KeyPress)
            return cmbFontSizeKeyPress(static_cast<QKeyEvent*>(e));
        if (e->type() == QEvent::FocusOut) {
            // Losing the focus, Qt's combo box takes a typed text that matches an item as picked;
            // here leaving the box applies nothing.
            const QSignalBlocker quiet(cmbFontSize);
            // Delivered by hand so that it happens while the signals are blocked. A direct call of
            // event() does not pass the event filters again, and the true returned next keeps Qt
            // from delivering the event a second time.
            cmbFontSize->event(e);
            return true;
        }
        return false;
    });

    // clicked is used and not toggled: the toolbar sets these buttons with setChecked() when the
    // caret moves, which emits toggled but not clicked, so following the caret does not format
    // anything.
    connect(btnBold, &QToolButton::clicked, this, guarded([this] { btnBoldClick(); }));
    connect(btnItalic, &QToolButton::clicked, this, guarded([this] { btnItalicClick(); }));
    connect(btnUnderline, &QToolButton::clicked, this, guarded([this] { btnUnderlineClick(); }));
    // activated reports a choice of the user; setting the index from code, as the toolbar update
    // does, does not emit it.
    connect(cmbFont, &QComboBox::activated, this, guarded([this] { cmbFontClick(); }));
    connect(cmbFontSize, &QComboBox::activated, this, guarded([this] { cmbFontSizeClick(); }));
    connect(btnFont, &QToolButton::clicked, this, guarded([this] { btnFontClick(); }));
    connect(btnFontColor, &QToolButton::clicked, this, guarded([this] { btnFontColorClick(); }));
    connect(btnFontBackColor, &QToolButton::clicked, this, guarded([this] { btnFontBackColorClick(); }));
    connect(SpeedButton1, &QToolButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
    // One handler serves the whole group. It is not told which button was clicked, as
    // SelectedAlignment() reads that from the buttons.
    connect(AlignmentGroup, &QButtonGroup::buttonClicked, this, guarded([this] { btnAlignmentClick(); }));
    connect(btnIdentInc, &QToolButton::clicked, this, guarded([this] { btnIdentIncClick(); }));
    connect(btnIdentDec, &QToolButton::clicked, this, guarded([this] { btnIdentDecClick(); }));
}

// --- conversions

int TVellumark::RichEdit1StyleConversion(int style, int command)
{
    // Other text may use the same style number, so the change is made to a copy and the style
    // itself stays as it is.
    TextStyle copy = rvs.textStyle(style);
    switch (command) {
    case TextBold:
        // The value comes from the button and is not the opposite of the style's own. A selection
        // that mixes bold and plain text therefore becomes bold throughout or plain throughout.
        copy.bold = btnBold->isChecked();
        break;
    case TextItalic:
        copy.italic = btnItalic->isChecked();
        break;
    case TextUnderline:
        copy.underline = btnUnderline->isChecked();
        break;
    case TextFontName:
        copy.fontName = ChosenFontName;
        break;
    case TextFont:
        // btnFontClick() fills fd before it applies this command.
        copy.setFont(fd);
        break;
    case TextFontSize:
        copy.size = ChosenFontSize;
        break;
    case TextColor:
        // cd is shared by the text colour, the text background and the paragraph background. Each
        // of their click methods sets it anew before applying its command, so no value is carried
        // over from an earlier one.
        copy.color = cd;
        break;
    case TextBackColor:
        copy.backColor = cd;
        break;
    default:
        break;
    }
    // An equal style already in the list is used again, so repeated formatting does not pile up
    // duplicates.
    return rvs.findOrAddTextStyle(copy);
}

// The paragraph counterpart of RichEdit1StyleConversion(): it also changes a copy and answers the
// number of a matching style.
int TVellumark::RichEdit1ParaStyleConversion(int style, int command)
{
    ParaStyle copy = rvs.paraStyle(style);
    switch (command) {
    case ParaAlignment:
        copy.alignment = SelectedAlignment();
        break;
    // An indent of 190 gives min(210, 200) = 200. One of 240 also gives 200 from the inner min,
    // and the outer max then keeps it at 240.
    case ParaIndentInc:
        // An indent already beyond the bound (set on the ruler) is not pulled back by "increase".
        copy.leftIndent = std::max(copy.leftIndent, std::min(copy.leftIndent + IndentStep, MaxIndent));
        break;
    // An indent of 15 gives max(-5, 0) = 0. The outer min matters for a negative indent: -10 gives
    // 0 from the inner max and stays at -10, so "decrease" does not move the paragraph to the
    // right.
    case ParaIndentDec:
        copy.leftIndent = std::min(copy.leftIndent, std::max(copy.leftIndent - IndentStep, 0));
        break;
    case ParaBackColor:
        copy.background = cd;
        break;
    default:
        break;
    }
    return rvs.findOrAddParaStyle(copy);
}

// The toolbar acts on the editor only while it shows an editable body: not behind a category or
// project panel, and not while it shows a "not found" line.
bool TVellumark::FormattingAvailable() const
{
    // isVisibleTo() asks whether the editor is hidden inside this window, so the answer does not
    // depend on the window itself being on the screen. The click methods test isVisible()
    // separately before they move the focus.
    return RichEdit1->isVisibleTo(this) && RichEdit1->isEnabled();
}

// The values the conversion reads, which are the button states, ChosenFontName, ChosenFontSize, fd
// and cd, must be set before this is called. The answer tells whether the command was handed to
// the editor.
bool TVellumark::ApplyTextCommand(int command)
{
    if (!FormattingAvailable()) {
        RichEdit1CurTextStyleChanged(); // undo the click's own change of the toolbar
        return false;
    }
    RichEdit1->applyStyleConversion(command);
    return true;
}

bool TVellumark::ApplyParaCommand(int command)
{
    if (!FormattingAvailable()) {
        // The click has already moved the checked alignment button; this puts it back to the
        // alignment of the caret's paragraph.
        RichEdit1CurParaStyleChanged();
        return false;
    }
    RichEdit1->applyParaStyleConversion(command);
    return true;
}

// --- the toolbar follows the caret

void TVellumark::RichEdit1CurTextStyleChanged()
{
    // While the flag is set, cmbFontClick() and cmbFontSizeClick() apply nothing, so filling the
    // boxes here cannot format the text.
    FlagScope updating(UpdatingToolbar);
    const TextStyle& s = rvs.textStyle(RichEdit1->currentTextStyle());
    // The match ignores case. A font that is not in the list gives -1, which leaves the box
    // without a chosen item, and cmbFontClick() ignores such an index.
    cmbFont->setCurrentIndex(cmbFont->findText(s.fontName, Qt::MatchFixedString));
    // Set as text and not as an item, so a size missing from the list can be shown too.
    cmbFontSize->setEditText(QString::number(s.size));
    btnBold->setChecked(s.bold);
    btnItalic->setChecked(s.italic);
    btnUnderline->setChecked(s.underline);
}

void TVellumark::RichEdit1CurParaStyleChanged()
{
    // The alignment is the only paragraph property the toolbar displays; indent and background are
    // read from the style when a command needs them.
    ShowAlignment(rvs.paraStyle(RichEdit1->currentParaStyle()).alignment);
}

Alignment TVellumark::SelectedAlignment() const
{
    if (btnLeft->isChecked())
        return Alignment::Left;
    if (btnRight->isChecked())
        return Alignment::Right;
    if (btnCenter->isChecked())
        return Alignment::Center;
    // Also the answer when no button of the group is checked.
    return Alignment::Justify;
}

// Only checks the matching button. Unchecking the one before it is left to the button group, which
// has to be exclusive for that.
void TVellumark::ShowAlignment(Alignment alignment)
{
    switch (alignment) {
    case Alignment::Left:
        btnLeft->setChecked(true);
        break;
    case Alignment::Right:
        btnRight->setChecked(true);
        break;
    case Alignment::Center:
        btnCenter->setChecked(true);
        break;
    case Alignment::Justify:
        btnJustify->setChecked(true);
        break;
    }
}

// --- character formatting

void TVellumark::btnBoldClick()
{
    // Qt switches a checkable button before it emits clicked, so the conversion already reads the
    // new state.
    ApplyTextCommand(TextBold);
}

void TVellumark::btnItalicClick()
{
    ApplyTextCommand(TextItalic);
}

void TVellumark::btnUnderlineClick()
{
    ApplyTextCommand(TextUnderline);
}

void TVellumark::cmbFontClick()
{
    // The index is -1 when the caret's font is not in the list; there is no name to apply then.
    if (cmbFont->currentIndex() >= 0 && !UpdatingToolbar) {
        ChosenFontName = cmbFont->currentText();
        ApplyTextCommand(TextFontName);
    }
    // The focus goes back to the editor even when nothing was applied, so that typing continues in
    // the text.
    if (isVisible() && FormattingAvailable())
        RichEdit1->setFocus();
}

void TVellumark::cmbFontSizeClick()
{
    const QString text = cmbFontSize->currentText();
    if (!text.isEmpty() && !UpdatingToolbar) {
        bool isNumber = false;
        const int size = text.toInt(&isNumber, 10);
        // Text that is no whole number, such as "abc" or "10.5", counts as size 10. "0" and "2000"
        // are numbers but out of range, so they are refused and the box shows the caret's size
        // again.
        ChosenFontSize = isNumber ? size : 10;
        // A size no font can have would be stored with the body and carried by every later save.
        if (ChosenFontSize >= MinFontSize && ChosenFontSize <= MaxFontSize)
            ApplyTextCommand(TextFontSize);
        else
            RichEdit1CurTextStyleChanged();
    }
    // Moving the focus makes the box lose it, which runs the FocusOut handler above. As that one
    // blocks the signals, the size is not applied a second time.
    if (isVisible() && FormattingAvailable())
        RichEdit1->setFocus();
}

bool TVellumark::cmbFontSizeKeyPress(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // The true returned after this stops the key here. Qt's own handling of Enter could add the
    // typed text as an item and report it as activated, which would apply the size again.
    cmbFontSizeClick();
    return true;
}

void TVellumark::btnFontClick()
{
    // Asked before the dialog opens, so that nobody chooses a font that cannot be applied.
    if (!FormattingAvailable())
        return;
    // The dialog starts from the font at the caret, whatever other fonts the selection holds.
    fd = rvs.textStyle(RichEdit1->currentTextStyle()).font();
    if (!Dialogs::instance().chooseFont(fd))
        return;
    // A size above 72 becomes 72, also when fd started with it: the size box allows larger ones.
    if (fd.pointSize() > MaxDialogFontSize)
        fd.setPointSize(MaxDialogFontSize);
    ApplyTextCommand(TextFont);
}

void TVellumark::btnFontColorClick()
{
    if (!FormattingAvailable())
        return;
    cd = rvs.textStyle(RichEdit1->currentTextStyle()).color;
    if (Dialogs::instance().chooseColor(cd))
        ApplyTextCommand(TextColor);
}

void TVellumark::btnFontBackColorClick()
{
    if (!FormattingAvailable())
        return;
    const Dialogs::Answer answer = Dialogs::instance().askYesNoCancel(
        QString("Make the selected text background transparent?") + BackgroundQuestionTail, "Text Background");
    if (answer == Dialogs::Answer::Cancel)
        return;
    if (answer == Dialogs::Answer::Yes) {
        // An invalid QColor stands for a transparent background in the style.
        cd = QColor(); // none
    }
    else {
        const QColor current = rvs.textStyle(RichEdit1->currentTextStyle()).backColor;
        // White is only where the colour dialog starts when the text has no background yet; it is
        // applied only if the dialog is accepted.
        cd = current.isValid() ? current : QColor(Qt::white);
        if (!Dialogs::instance().chooseColor(cd))
            return;
    }
    ApplyTextCommand(TextBackColor);
}

// --- the context menu and keys

void TVellumark::Bold1Click()
{
    // The menu and the keys do not touch the toolbar button, so it is switched here first, because
    // the conversion reads it. If formatting is not available, ApplyTextCommand() sets the button
    // back to the caret's style.
    btnBold->setChecked(!btnBold->isChecked());
    ApplyTextCommand(TextBold);
}

void TVellumark::Italic1Click()
{
    btnItalic->setChecked(!btnItalic->isChecked());
    ApplyTextCommand(TextItalic);
}

void TVellumark::Underline1Click()
{
    btnUnderline->setChecked(!btnUnderline->isChecked());
    ApplyTextCommand(TextUnderline);
}

bool TVellumark::RichEdit1KeyDown(QKeyEvent* event)
{
    // Other modifier bits, such as the one for the number pad, are dropped so that they cannot
    // spoil the comparison.
    const Qt::KeyboardModifiers held =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Control must be held alone: Ctrl+Shift+B is not taken here and goes on to the editor.
    if (held != Qt::ControlModifier)
        return false;
    if (event->key() == Qt::Key_B) {
        Bold1Click();
        return true;
    }
    if (event->key() == Qt::Key_U) {
        Underline1Click();
        return true;
    }
    return false;
}

// --- paragraph formatting

void TVellumark::btnAlignmentClick()
{
    ApplyParaCommand(ParaAlignment);
}

void TVellumark::btnIdentIncClick()
{
    // The step is added to the indent each paragraph style already has, so paragraphs at 0 and 40
    // become 20 and 60 and keep their distance.
    ApplyParaCommand(ParaIndentInc);
}

void TVellumark::btnIdentDecClick()
{
    ApplyParaCommand(ParaIndentDec);
}

// Works like btnFontBackColorClick(), but starts from the background of the caret's paragraph and
// changes whole paragraphs.
void TVellumark::SpeedButton1Click()
{
    if (!FormattingAvailable())
        return;
    const Dialogs::Answer answer = Dialogs::instance().askYesNoCancel(
        QString("Make the selected paragraph background transparent?") + BackgroundQuestionTail, "Text Background");
    if (answer == Dialogs::Answer::Cancel)
        return;
    if (answer == Dialogs::Answer::Yes) {
        cd = QColor();
    }
    else {
        const QColor current = rvs.paraStyle(RichEdit1->currentParaStyle()).background;
        cd = current.isValid() ? current : QColor(Qt::white);
        if (!Dialogs::instance().chooseColor(cd))
            return;
    }
    ApplyParaCommand(ParaBackColor);
}
