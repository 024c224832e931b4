#pragma once

#include <QDialog>

struct AppWindows;

class TForm_UserCreate : public QDialog {
    Q_OBJECT
public:
    explicit TForm_UserCreate(AppWindows& windows);

private:
    AppWindows& w;
};
