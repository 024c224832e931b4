#pragma once

#include <QDialog>

struct AppWindows;

class TForm_CreateRequirement : public QDialog {
    Q_OBJECT
public:
    explicit TForm_CreateRequirement(AppWindows& windows);

private:
    AppWindows& w;
};
