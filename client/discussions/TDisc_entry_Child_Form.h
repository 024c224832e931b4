#pragma once
// "Discussion Item Reply Entry Form": a reply to the message selected in the main window's
// discussion tree, with that message's body shown below for reference.

#include <QDialog>

struct AppWindows;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TDisc_entry_Child_Form : public QDialog {
    Q_OBJECT
public:
    explicit TDisc_entry_Child_Form(AppWindows& windows);

    QPushButton* Button1 = nullptr; // "Post Reply to ..."
    QLabel* Lab_Requirement = nullptr;
    QLineEdit* Lab_Subject = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // the reply
    QPlainTextEdit* Memo2 = nullptr; // the message answered; never posted

    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    AppWindows& w;
};
