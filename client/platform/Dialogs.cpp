/*
 * Routes the program's dialogs to Qt, or to a substitute set with install(). Callers go through
 * Dialogs::instance(), which answers the substitute while there is one and a shared QtDialogs
 * otherwise. The message boxes are built by one helper, ask(), and the dialogs take the active
 * window as parent. Each call blocks until the user answers, except progress(), which hands back a
 * box that the caller drives and destroys.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace {
// Not owned: whoever installs it must keep it alive until another one or nullptr is installed.
Dialogs* installed = nullptr;

QWidget* parentWindow()
{
    // Asked anew for each dialog, so one opened from another dialog lies above that one. It is
    // null when no window of the program is active; the dialog then has no parent.
    return QApplication::activeWindow();
}

// Texts carry topics, names and the server's words: shown as typed, never read as markup (which
// could load pictures or files).
QMessageBox::StandardButton ask(QMessageBox::Icon icon, const QString& caption, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton escape)
{
    QMessageBox box(icon, caption, QString(), buttons, parentWindow());
    box.setTextFormat(Qt::PlainText); // before the text: it is never read as markup, not even once
    box.setText(text);
    // NoButton leaves it to Qt to choose what Escape and closing the box answer.
    if (escape != QMessageBox::NoButton)
        box.setEscapeButton(escape);
    return QMessageBox::StandardButton(box.exec());
}
} // namespace

Dialogs& Dialogs::instance()
{
    static QtDialogs real;
    return installed ? *installed : real;
}

void Dialogs::install(Dialogs* d)
{
    installed = d;
}

void QtDialogs::showMessage(const QString& text)
{
    ask(QMessageBox::Information, QApplication::applicationDisplayName(), text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDialogs::showError(const QString& text)
{
    ask(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok, QMessageBox::Ok);
}

bool QtDialogs::confirmYesNo(const QString& text, const QString& caption)
{
    // With no escape button named, Qt takes the single one with the No role, so closing the box
    // counts as No and gives false.
    return ask(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton) ==
           QMessageBox::Yes;
}

Dialogs::Answer QtDialogs::askYesNoCancel(const QString& text, const QString& caption)
{
    switch (ask(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                QMessageBox::Cancel)) {
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    // Takes in Cancel and also closing the box, as Cancel is the escape button.
    default:
        return Answer::Cancel;
    }
}

QString QtDialogs::openFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), caption, dir, filter);
}

QString QtDialogs::saveFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), caption, dir, filter);
}

QString QtDialogs::saveFileName(const SaveFileRequest& request)
{
    QFileDialog d(parentWindow(), request.caption, request.dir, request.filter);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(request.defaultSuffix);
    // The option is worded the other way round, hence the negation.
    d.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty())
        return {};
    return d.selectedFiles().constFirst();
}

bool QtDialogs::chooseColor(QColor& color)
{
    // A cancelled dialog gives an invalid colour; `color` then keeps its value.
    const QColor c = QColorDialog::getColor(color, parentWindow());
    if (!c.isValid())
        return false;
    color = c;
    return true;
}

bool QtDialogs::chooseFont(QFont& font)
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, font, parentWindow());
    // The caller's font changes only on OK.
    if (ok)
        font = f;
    return ok;
}

bool QtDialogs::printDialog(QPrinter& printer, int minPage, int maxPage)
{
    // The dialog works on the caller's printer itself, so the choices need no copying back.
    QPrintDialog d(&printer, parentWindow());
    d.setMinMax(minPage, maxPage);
    // setOptions() replaces the whole set, so options not named here, such as printing a
    // selection, are off.
    d.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                 QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
    return d.exec() == QDialog::Accepted;
}

bool QtDialogs::printSetupDialog(QPrinter& printer)
{
    QPageSetupDialog d(&printer, parentWindow());
    return d.exec() == QDialog::Accepted;
}

namespace {
// Owns the box, so destroying the object closes it.
class QtProgress : public Dialogs::Progress {
public:
    QtProgress(const QString& caption, const QString& label, int maximum)
        : m_box(label, QStringLiteral("Cancel"), 0, maximum, parentWindow())
    {
        m_box.setWindowTitle(caption);
        // Has to be modal before values are set: a box that is not modal does not handle events in
        // setValue(), and a click on Cancel could go unseen during long work. Other events are
        // handled there too, so program code may run inside setValue().
        m_box.setWindowModality(Qt::WindowModal);
        // By default the box holds itself back for work that looks short; zero turns that wait
        // off.
        m_box.setMinimumDuration(0);
        // By default the box resets and hides on reaching the maximum. With both settings off it
        // stays up while the caller finishes what follows the last step.
        m_box.setAutoClose(false);
        m_box.setAutoReset(false);
        m_box.setValue(0);
    }
    // A modal box handles the events that are waiting when its value changes.
    void setValue(int done) override { m_box.setValue(done); }
    bool wasCanceled() const override { return m_box.wasCanceled(); }

private:
    QProgressDialog m_box;
};
} // namespace

std::unique_ptr<Dialogs::Progress> QtDialogs::progress(const QString& caption, const QString& label, int maximum)
{
    return std::make_unique<QtProgress>(caption, label, maximum);
}
