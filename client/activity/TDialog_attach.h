#pragma once

#include <QDialog>

struct AppWindows;

class TDialog_attach : public QDialog {
    Q_OBJECT
public:
    explicit TDialog_attach(AppWindows& windows);

private:
    AppWindows& w;
};
