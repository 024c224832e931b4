#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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

void Shell::open(const QString& target, const std::function<void()>& refused)
{
    if (!open(target))
        refused();
}

namespace {
QUrl targetUrl(const QString& target)
{
    QUrl url(target);
    if (url.scheme().size() <= 1) // no scheme, or a drive letter: a path
        url = QUrl::fromLocalFile(target);
    return url;
}
} // namespace

bool DesktopShell::open(const QString& target)
{
    return QDesktopServices::openUrl(targetUrl(target));
}

void DesktopShell::open(const QString& target, const std::function<void()>& refused)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop's opener starts whether or not a handler exists, so starting it says nothing;
    // its exit status does. It may also run as long as the handler it started: no waiting here.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty()) {
        auto* p = new QProcess(QCoreApplication::instance());
        // No pipes: a handler that outlives the opener must not write into a closed one.
        p->setStandardInputFile(QProcess::nullDevice());
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setStandardErrorFile(QProcess::nullDevice());
        // At exit the program ends the opener itself; that is no refusal.
        QObject::connect(p, &QProcess::finished, p, [p, refused](int code, QProcess::ExitStatus status) {
            p->deleteLater();
            if ((status != QProcess::NormalExit || code != 0) && !QCoreApplication::closingDown())
                refused();
        });
        QObject::connect(p, &QProcess::errorOccurred, p, [p, refused](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart || QCoreApplication::closingDown())
                return;
            p->deleteLater();
            refused();
        });
        p->start(opener, {targetUrl(target).toString(QUrl::FullyEncoded)});
        return;
    }
#endif
    if (!open(target))
        refused();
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
