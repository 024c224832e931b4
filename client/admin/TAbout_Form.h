#pragma once

#include <QDialog>

struct AppWindows;

class TAbout_Form : public QDialog {
    Q_OBJECT
public:
    explicit TAbout_Form(AppWindows& windows);

private:
    AppWindows& w;
};
