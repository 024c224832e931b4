// The set-up program: one window that installs the client on a workstation and, once per site,
// prepares the central database.
#include "InstallLayout.h"
#include "Platform.h"
#include "TForm1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Installs the Vellumark client on this workstation and prepares the Vellumark database on this "
                       "machine's database server. Without options it sets up the bundled server of ./run.sh."));
    parser.addHelpOption();
    InstallLayout::addOptions(parser);

    // Help needs no window system: answered before the display is opened.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-?") {
            QCoreApplication core(argc, argv);
            parser.process(core);
        }
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Install"));
    parser.process(app);
    InstallLayout layout = InstallLayout::forThisPlatform(QCoreApplication::applicationDirPath());
    QString error;
    if (!layout.applyOptions(parser, &error)) {
        std::fprintf(stderr, "install: %s\n", qPrintable(error));
        return 2;
    }

    ShellLauncher launcher;
    QtDialogs dialogs;
    TForm1 form(layout, {launcher, dialogs, QProcessEnvironment::systemEnvironment()});
    form.show();
    return app.exec();
}
