#pragma once

#include <QDialog>

struct AppWindows;

class TTOptions : public QDialog {
    Q_OBJECT
public:
    explicit TTOptions(AppWindows& windows);

private:
    AppWindows& w;
};
