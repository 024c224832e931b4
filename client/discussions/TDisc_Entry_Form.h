#pragma once
// "Create a New Discussion Item": a subject and a body, posted as a new thread on the document
// in the main window's panel.

#include <QDialog>

struct AppWindows;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TDisc_Entry_Form : public QDialog {
    Q_OBJECT
public:
    explicit TDisc_Entry_Form(AppWindows& windows);

    QPushButton* Button1 = nullptr; // "Post"
    QLineEdit* Edit1 = nullptr;     // subject
    QPlainTextEdit* Memo1 = nullptr;

    void Button1Click();

private:
    AppWindows& w;
};
