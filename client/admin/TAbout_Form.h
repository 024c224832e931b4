#pragma once
// The About window: the product's name and what it is for.

#include <QDialog>

class QLabel;
class QTextEdit;
class QPushButton;
struct AppWindows;

class TAbout_Form : public QDialog {
    Q_OBJECT
public:
    explicit TAbout_Form(AppWindows& windows);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr; // the product title
    QLabel* Label2 = nullptr; // "TM"
    QTextEdit* Memo1 = nullptr;
    QPushButton* Button1 = nullptr; // "Close"

    void FormShow();
    void Button1Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    AppWindows& w;
};
