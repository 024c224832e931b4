#pragma once
// The program's default error handler. Every entry point from Qt (signal connections, the timer,
// event overrides) runs through it: an error stops the handler and its text is shown in a message box.
//
// Only the outermost handler shows the error. A handler that Qt runs synchronously inside another
// one (a signal emitted by a control the outer handler changed) passes its error on, so the outer
// handler stops at that step too. A handler run by a nested event loop (a dialog's) is outermost
// again: the loop belongs to no handler's step.

#include <functional>
#include <utility>

// Runs f; returns false when it stopped on an error (already shown, or passed on to the outer
// handler). Use for signal connections and the timer.
bool runGuarded(const std::function<void()>& f);

// For event overrides (showEvent, hideEvent, ...): an exception must not cross Qt's event delivery,
// so inside another handler the error is kept and shown by the outer handler when it ends.
bool runGuardedEvent(const std::function<void()>& f);

// True while the error box of an outermost handler is open.
bool errorBoxOpen();

// Wraps a handler for connect(): connect(button, &QPushButton::clicked, this, guarded([this] { ... })).
template <class F> auto guarded(F f)
{
    return [f = std::move(f)](auto&&...) { runGuarded(f); };
}
