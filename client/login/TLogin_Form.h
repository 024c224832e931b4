#pragma once
// The login window: connection settings from defaults.cfg, the connection, the login check.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct AppWindows;

class TLogin_Form : public QDialog {
    Q_OBJECT
public:
    explicit TLogin_Form(AppWindows& windows);

    QLabel* Label7 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* UserID = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Password = nullptr;
    QPushButton* Button1 = nullptr; // "Login"
    QPushButton* Button2 = nullptr; // "Connect Options>>>"
    QGroupBox* GroupBox1 = nullptr;
    QLabel *Label4 = nullptr, *Label3 = nullptr, *Label5 = nullptr, *Label6 = nullptr;
    QLineEdit* Edit2 = nullptr; // server
    QLineEdit* Edit1 = nullptr; // database name
    QLineEdit* Edit3 = nullptr; // database user
    QLineEdit* Edit4 = nullptr; // database password

    // Window heights (frame included) of the two states; the client area starts at 379 x 157.
    static constexpr int CollapsedHeight = 186;
    static constexpr int ExpandedHeight = 412;
    int windowHeight() const;
    void setWindowHeight(int h);

    void FormShow();
    void Button1Click();
    void Button2Click();

    // The folder that holds defaults.cfg: the current working folder.
    static QString settingsPath();

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override; // Escape does not close the door
    // Closing the window gives up logging in: the program ends (there may be no other window to close).
    void closeEvent(QCloseEvent* e) override;

private:
    AppWindows& w;
};
