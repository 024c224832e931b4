#pragma once
// Create New User Account: name, profile, password (twice) and role of a new account.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;
struct AppWindows;

class TForm_UserCreate : public QDialog {
    Q_OBJECT
public:
    explicit TForm_UserCreate(AppWindows& windows);

    QGroupBox* GroupBox2 = nullptr; // "Profile"
    QLabel *Label8 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label1 = nullptr, *Label7 = nullptr;
    QLineEdit* username = nullptr;
    QLineEdit *FirstName = nullptr, *LastName = nullptr, *Email = nullptr, *Position = nullptr;
    QLineEdit *new_pw = nullptr, *new_pw2 = nullptr;
    RadioGroup* RadioGroup1 = nullptr; // "User", "Admin"
    QPushButton* Button2 = nullptr;    // "Create User"

    void FormShow();
    void usernameChange();
    void Button2Click();
    // Empties every entry (Log Off).
    void clearEntries();

protected:
    void showEvent(QShowEvent* e) override;

private:
    AppWindows& w;
};
