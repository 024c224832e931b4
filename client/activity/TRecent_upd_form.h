#pragma once

#include <QDialog>

struct AppWindows;

class TRecent_upd_form : public QDialog {
    Q_OBJECT
public:
    explicit TRecent_upd_form(AppWindows& windows);

private:
    AppWindows& w;
};
