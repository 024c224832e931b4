#include "platform/Guard.h"

#include "db/Errors.h"
#include "platform/Dialogs.h"

#include <QApplication>

namespace {
void restoreCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
} // namespace

bool runGuarded(const std::function<void()>& f)
{
    try {
        f();
        return true;
    }
    catch (const AppError& e) {
        restoreCursor();
        Dialogs::instance().showError(e.text());
    }
    catch (const std::exception& e) {
        restoreCursor();
        Dialogs::instance().showError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
