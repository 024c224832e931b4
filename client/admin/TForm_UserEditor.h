#pragma once

#include <QDialog>

struct AppWindows;

class TForm_UserEditor : public QDialog {
    Q_OBJECT
public:
    explicit TForm_UserEditor(AppWindows& windows);

private:
    AppWindows& w;
};
