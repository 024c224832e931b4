#include "app/AppWindows.h"
#include "platform/Guard.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vellumark");
    QApplication::setOrganizationName("Vellumark");
    AppWindows windows;
    windows.showAtStart();
    return app.exec();
}
