#include "Cli.h"
#include "Terminal.h"
#include "platform/TimeZone.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    pinLocalTimeZone();
    // Nothing is shown, but bodies are laid out (fonts, pictures) as in the client, which takes a
    // GUI application; the offscreen platform serves where there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Vellumark");
    QGuiApplication::setOrganizationName("Vellumark");
    QTextStream out(stdout);
    QTextStream err(stderr);
    Cli::Io io{out, err, [&err] {
                   err.flush(); // what was written so far shows before the prompt
                   return Cli::askPasswordOnTerminal();
               }};
    return Cli::run(app.arguments().mid(1), io);
}
