#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace {
Shell* installed = nullptr;
}

Shell& Shell::instance()
{
    static DesktopShell real;
    return installed ? *installed : real;
}

void Shell::install(Shell* s)
{
    installed = s;
}

bool DesktopShell::open(const QString& target)
{
    QUrl url(target);
    if (url.scheme().size() <= 1) // no scheme, or a drive letter: a path
        url = QUrl::fromLocalFile(target);
    return QDesktopServices::openUrl(url);
}

bool DesktopShell::start(const QString& program, const QString& workDir, bool hidden)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
#ifdef Q_OS_WIN
    const QString suffix = QFileInfo(program).suffix().toLower();
    if (suffix == "bat" || suffix == "cmd") {
        p.setProgram("cmd.exe");
        p.setArguments({"/c", program});
    }
    else {
        p.setProgram(program);
    }
    if (hidden)
        p.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* a) {
            a->flags |= 0x08000000; /* CREATE_NO_WINDOW */
        });
#else
    Q_UNUSED(hidden);
    p.setProgram(program);
#endif
    return p.startDetached();
}
