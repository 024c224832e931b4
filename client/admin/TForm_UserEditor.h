#pragma once
// Update User Account: the profile and role of the account chosen in the administration grid, and
// a new password for it.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;
struct AppWindows;

class TForm_UserEditor : public QDialog {
    Q_OBJECT
public:
    explicit TForm_UserEditor(AppWindows& windows);

    QLabel* Lab_Username = nullptr; // the account being edited
    QGroupBox* GroupBox2 = nullptr; // "Profile"
    QLabel *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr;
    QLineEdit *FirstName = nullptr, *LastName = nullptr, *Email = nullptr, *Position = nullptr;
    RadioGroup* RadioGroup1 = nullptr; // "User", "Admin"
    QPushButton* Button2 = nullptr;    // "Update"
    QGroupBox* GroupBox1 = nullptr;    // "Reset Password"
    QLabel* Label1 = nullptr;
    QLineEdit* new_pw = nullptr;
    QPushButton* Button1 = nullptr; // "Set Password"

    void FirstNameChange();
    void RadioGroup1Click();
    void new_pwChange();
    void Button2Click();
    void Button1Click();
    void FormHide();
    // Forgets the account shown (Log Off).
    void clearEntries();

protected:
    void hideEvent(QHideEvent* e) override;

private:
    // True when the account still exists (another administrator may have deleted it). Inside a
    // transaction its row stays locked until the transaction ends.
    bool accountExists(const QString& userName);

    AppWindows& w;
};
