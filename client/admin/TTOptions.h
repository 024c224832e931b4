#pragma once
// Options: the site's shared file areas, shown to administrators only. Nothing here is written.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RadioGroup;
struct AppWindows;

class TTOptions : public QDialog {
    Q_OBJECT
public:
    explicit TTOptions(AppWindows& windows);

    QGroupBox* AdminPanel = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* CommonPath = nullptr;
    RadioGroup* RadioGroup1 = nullptr; // "In Database (Default)", "In Shared Folder"
    QLabel* Label2 = nullptr;
    QLineEdit* Edit1 = nullptr;     // shared document folder
    QPushButton* Button1 = nullptr; // "OK"
    QPushButton* Button2 = nullptr; // "Cancel"

    void FormShow();
    void Button1Click();
    void Button2Click();
    // Empties the fields (Log Off).
    void clearEntries();

protected:
    void showEvent(QShowEvent* e) override;

private:
    AppWindows& w;
};
