#pragma once
// What the installer asks of the desktop: message boxes and starting programs. Tests pass their own
// recording versions to the window.

#include <QProcessEnvironment>
#include <QString>

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A message box with an OK button.
    virtual void showMessage(const QString& text) = 0;
    // The program's general error box: the error's own text.
    virtual void showError(const QString& text) = 0;
};

class QtDialogs : public Dialogs {
public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
};

class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts a program or script with no parameters in workDir, without waiting for it; extraEnv is
    // added to the installer's own environment. False when it could not be started.
    virtual bool start(const QString& program, const QString& workDir, const QProcessEnvironment& extraEnv = {}) = 0;
};

// Through the platform: Windows runs batch files through the command interpreter in a console
// window of their own; elsewhere the program (a script with its #! line) runs directly.
class ShellLauncher : public Launcher {
public:
    bool start(const QString& program, const QString& workDir, const QProcessEnvironment& extraEnv = {}) override;
};
