/*
 * Shows message boxes over the active window and starts programs that run on by themselves, with
 * the caller's variables laid over the installer's own environment and a failed start reported by
 * the return value and on stderr.
 */
#include "Platform.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <cstdio>

void QtDialogs::showMessage(const QString& text)
{
    QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(), text);
}

void QtDialogs::showError(const QString& text)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(), text);
}

bool ShellLauncher::start(const QString& program, const QString& workDir, const QProcessEnvironment& extraEnv)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // insert() replaces a variable of the same name, so a value from extraEnv wins over the
    // inherited one.
    for (const QString& key : extraEnv.keys())
        env.insert(key, extraEnv.value(key));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
#ifdef Q_OS_WIN
    // Lower-casing the suffix sends COPY.BAT and copy.bat down the same branch.
    const QString suffix = QFileInfo(program).suffix().toLower();
    if (suffix == "bat" || suffix == "cmd") {
        p.setProgram(QStringLiteral("cmd.exe"));
        p.setArguments({QStringLiteral("/c"), program});
    }
    else {
        p.setProgram(program);
    }
#else
    p.setProgram(program);
#endif
    if (p.startDetached())
        return true;
    // Nothing in the window reports this; whoever started the installer from a terminal sees why.
    std::fprintf(stderr, "install: could not start %s: %s\n", qPrintable(program), qPrintable(p.errorString()));
    return false;
}
