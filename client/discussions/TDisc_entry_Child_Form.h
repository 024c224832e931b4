#pragma once

#include <QDialog>

struct AppWindows;

class TDisc_entry_Child_Form : public QDialog {
    Q_OBJECT
public:
    explicit TDisc_entry_Child_Form(AppWindows& windows);

private:
    AppWindows& w;
};
