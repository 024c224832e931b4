#include "platform/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {
Dialogs* installed = nullptr;

QWidget* parentWindow()
{
    return QApplication::activeWindow();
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
    QMessageBox::information(parentWindow(), QApplication::applicationDisplayName(), text);
}

void QtDialogs::showError(const QString& text)
{
    QMessageBox::critical(parentWindow(), QApplication::applicationDisplayName(), text);
}

bool QtDialogs::confirmYesNo(const QString& text, const QString& caption)
{
    return QMessageBox::question(parentWindow(), caption, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString QtDialogs::openFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parentWindow(), caption, dir, filter);
}

QString QtDialogs::saveFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(parentWindow(), caption, dir, filter);
}

bool QtDialogs::chooseColor(QColor& color)
{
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
    if (ok)
        font = f;
    return ok;
}

bool QtDialogs::printDialog(QPrinter& printer)
{
    QPrintDialog d(&printer, parentWindow());
    return d.exec() == QDialog::Accepted;
}

bool QtDialogs::printSetupDialog(QPrinter& printer)
{
    QPageSetupDialog d(&printer, parentWindow());
    return d.exec() == QDialog::Accepted;
}
