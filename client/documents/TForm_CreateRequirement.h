#pragma once
// The Create Document window: a topic and a first body for a new document placed by the node
// selected in the outline. Modeless and on top, so the user can pick another node between creations.

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RichEditor;
struct AppWindows;

class TForm_CreateRequirement : public QDialog {
    Q_OBJECT
public:
    explicit TForm_CreateRequirement(AppWindows& windows);

    QPushButton* Button1 = nullptr; // "Create"
    QPushButton* Button2 = nullptr; // "Create and Continue"
    QLabel* Label1 = nullptr;       // "Document Topic:"
    QLineEdit* Edit1 = nullptr;     // the topic
    QGroupBox* GroupBox1 = nullptr; // "Description"
    RichEditor* RichEdit1 = nullptr;

    void FormShow();
    void FormHide();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    // The steps both buttons share; false when nothing was created.
    bool createDocument();

    AppWindows& w;
};
