#pragma once
// "Attachment Add/Edit": the reference and description of a web address or file to attach to the
// document in the main window's panel. The menu command that opens it sets the kind and texts.

#include <QDialog>

struct AppWindows;
class QLabel;
class QLineEdit;
class QPushButton;

class TDialog_attach : public QDialog {
    Q_OBJECT
public:
    explicit TDialog_attach(AppWindows& windows);

    int AttachKind = 0; // 0 web address, 1 file
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;     // reference
    QPushButton* Button3 = nullptr; // "Browse"
    QLabel* Label1 = nullptr;
    QLineEdit* Edit2 = nullptr;     // description
    QPushButton* Button1 = nullptr; // submit
    QPushButton* Button2 = nullptr; // "Cancel"

    void Button1Click();
    void Button2Click();
    void Button3Click();

private:
    AppWindows& w;
};
