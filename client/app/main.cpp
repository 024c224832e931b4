/*
 * Makes two setup calls before QApplication exists, then runs the event loop; windows, declared
 * after app, is destroyed before it.
 */
#include "app/AppWindows.h"
#include "platform/Guard.h"
#include "platform/Memory.h"
#include "platform/TimeZone.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    pinLocalTimeZone();
    tuneMemoryAllocator();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vellumark");
    QApplication::setOrganizationName("Vellumark");
    AppWindows windows;
    windows.showAtStart();
    return app.exec();
}
