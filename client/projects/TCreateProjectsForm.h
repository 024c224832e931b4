#pragma once
// The Create New Project window: a name and a description for a new project of the template the
// New Project menu chose. Modeless; it empties itself whenever it is shown or hidden.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct AppWindows;

class TCreateProjectsForm : public QDialog {
    Q_OBJECT
public:
    explicit TCreateProjectsForm(AppWindows& windows);

    QLabel* ProjectTypeName = nullptr; // heading of the chosen template
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr; // name
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // description
    QPushButton* Button1 = nullptr;  // "Create Project"
    QPushButton* Button2 = nullptr;  // "Cancel"

    int ProjectTemplate = 0;

    // A New Project menu item: remembers the template, shows its heading and brings the window up.
    void chooseTemplate(int number);
    void FormShow();
    void FormHide();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    AppWindows& w;
};
