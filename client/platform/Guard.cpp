#include "platform/Guard.h"

#include "db/Errors.h"
#include "platform/Dialogs.h"

#include <QScopedValueRollback>
#include <QThread>
#include <exception>
#include <vector>

namespace {
// The handlers running now, innermost last, each with the event-loop level it started at and an
// error kept for it by an event override.
struct Running {
    int loopLevel;
    std::exception_ptr kept;
};
std::vector<Running> running;
int openErrorBoxes = 0;

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

// Inside a handler, and not in an event loop that the handler started (a dialog's).
bool insideHandler()
{
    return !running.empty() && running.back().loopLevel == loopLevel();
}

void show(const std::exception_ptr& error)
{
    QScopedValueRollback<int> open(openErrorBoxes, openErrorBoxes + 1);
    try {
        std::rethrow_exception(error);
    }
    catch (const AppError& e) {
        Dialogs::instance().showError(e.consequence().isEmpty() ? e.text() : e.text() + '\n' + e.consequence());
    }
    catch (const std::exception& e) {
        Dialogs::instance().showError(QString::fromLocal8Bit(e.what()));
    }
}
} // namespace

bool runGuarded(const std::function<void()>& f)
{
    if (insideHandler()) {
        f(); // an error stops the outer handler too; it shows it
        return true;
    }
    running.push_back({loopLevel(), nullptr});
    std::exception_ptr error;
    try {
        f();
    }
    catch (const std::exception&) {
        error = std::current_exception();
    }
    if (running.back().kept) // the earlier error: the handler went on past it only inside Qt's call
        error = running.back().kept;
    running.pop_back();
    // Wait cursors are restored by their own scopes on the way out; an outer handler's stays.
    if (!error)
        return true;
    show(error);
    return false;
}

bool runGuardedEvent(const std::function<void()>& f)
{
    if (!insideHandler())
        return runGuarded(f);
    try {
        f();
        return true;
    }
    catch (const std::exception&) {
        if (!running.back().kept)
            running.back().kept = std::current_exception();
        return false;
    }
}

bool errorBoxOpen()
{
    return openErrorBoxes > 0;
}
