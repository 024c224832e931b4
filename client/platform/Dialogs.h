#pragma once
// Every message box, confirmation and common dialog of the program goes through here, so tests
// can script the answers and record the texts.

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;
class QPrinter;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The program's instance: the real Qt dialogs unless a test installed its own.
    static Dialogs& instance();
    // Installs d (not owned) as the instance; nullptr restores the real dialogs.
    static void install(Dialogs* d);

    // A message box with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // The program's default error handler: the error's own text in a message box.
    virtual void showError(const QString& text) = 0;
    // A Yes/No box; true for Yes.
    virtual bool confirmYesNo(const QString& text, const QString& caption) = 0;
    // File dialogs; an empty result means cancelled.
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString saveFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    // Colour and font dialogs; false means cancelled.
    virtual bool chooseColor(QColor& color) = 0;
    virtual bool chooseFont(QFont& font) = 0;
    // Print and print set-up dialogs; false means cancelled.
    virtual bool printDialog(QPrinter& printer) = 0;
    virtual bool printSetupDialog(QPrinter& printer) = 0;
};

// The real dialogs, parented to the active window.
class QtDialogs : public Dialogs {
public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    bool confirmYesNo(const QString& text, const QString& caption) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter) override;
    bool chooseColor(QColor& color) override;
    bool chooseFont(QFont& font) override;
    bool printDialog(QPrinter& printer) override;
    bool printSetupDialog(QPrinter& printer) override;
};
