#pragma once

#include <QDialog>

struct AppWindows;

class TCreateProjectsForm : public QDialog {
    Q_OBJECT
public:
    explicit TCreateProjectsForm(AppWindows& windows);

private:
    AppWindows& w;
};
