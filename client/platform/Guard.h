#pragma once
// The program's default error handler. Every entry point from Qt (signal connections, the timer,
// event overrides) runs through guarded(): an error stops the handler, the normal cursor comes back
// and the error's text is shown in a message box. No exception ever crosses into Qt.

#include <functional>
#include <utility>

// Runs f; returns false when it stopped on an error (already shown).
bool runGuarded(const std::function<void()>& f);

// Wraps a handler for connect(): connect(button, &QPushButton::clicked, this, guarded([this] { ... })).
template <class F> auto guarded(F f)
{
    return [f = std::move(f)](auto&&...) { runGuarded(f); };
}
