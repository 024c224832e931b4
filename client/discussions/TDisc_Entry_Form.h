#pragma once

#include <QDialog>

struct AppWindows;

class TDisc_Entry_Form : public QDialog {
    Q_OBJECT
public:
    explicit TDisc_Entry_Form(AppWindows& windows);

private:
    AppWindows& w;
};
