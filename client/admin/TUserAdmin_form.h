#pragma once

#include <QDialog>

struct AppWindows;

class TUserAdmin_form : public QDialog {
    Q_OBJECT
public:
    explicit TUserAdmin_form(AppWindows& windows);

private:
    AppWindows& w;
};
