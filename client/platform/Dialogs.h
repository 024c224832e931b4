#pragma once
// Every message box, confirmation and common dialog of the program goes through here, so tests
// can script the answers and record the texts.

#include <QColor>
#include <QFont>
#include <QString>
#include <memory>

class QWidget;
class QPrinter;

class Dialogs {
public:
    enum class Answer { Yes, No, Cancel };

    // A save dialog's settings.
    struct SaveFileRequest {
        QString caption;
        QString dir;
        QString filter;        // Qt's syntax: "Kind (*.ext)"
        QString defaultSuffix; // given to a name typed without extension
        bool confirmOverwrite = true;
    };

    // A box that shows how far long work has come and offers Cancel, open until it is destroyed.
    class Progress {
    public:
        virtual ~Progress() = default;
        // Shows `done` of the maximum; lets the box repaint and take a click on Cancel.
        virtual void setValue(int done) = 0;
        virtual bool wasCanceled() const = 0;
    };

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
    // A question box with Yes, No and Cancel and the question icon; closing it answers Cancel.
    virtual Answer askYesNoCancel(const QString& text, const QString& caption) = 0;
    // File dialogs; an empty result means cancelled.
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString saveFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    // The name comes back with the default suffix added where it was typed without one; with
    // confirmOverwrite the dialog asks before an existing file is chosen.
    virtual QString saveFileName(const SaveFileRequest& request) = 0;
    // Colour and font dialogs; false means cancelled.
    virtual bool chooseColor(QColor& color) = 0;
    virtual bool chooseFont(QFont& font) = 0;
    // Print and print set-up dialogs; false means cancelled. The print dialog offers a page range
    // within minPage..maxPage; the choice (range, copies, collation) is left in the printer.
    virtual bool printDialog(QPrinter& printer, int minPage, int maxPage) = 0;
    virtual bool printSetupDialog(QPrinter& printer) = 0;
    // A modal progress box over the active window, counting from 0 to `maximum`.
    virtual std::unique_ptr<Progress> progress(const QString& caption, const QString& label, int maximum) = 0;
};

// The real dialogs, parented to the active window.
class QtDialogs : public Dialogs {
public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    bool confirmYesNo(const QString& text, const QString& caption) override;
    Answer askYesNoCancel(const QString& text, const QString& caption) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const SaveFileRequest& request) override;
    bool chooseColor(QColor& color) override;
    bool chooseFont(QFont& font) override;
    bool printDialog(QPrinter& printer, int minPage, int maxPage) override;
    bool printSetupDialog(QPrinter& printer) override;
    std::unique_ptr<Progress> progress(const QString& caption, const QString& label, int maximum) override;
};
