#pragma once
// The wait cursor for work that may take a moment; restored when the object goes out of scope,
// also when the handler stops on an error.

#include <QApplication>
#include <QCursor>

class HourglassCursor {
public:
    HourglassCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~HourglassCursor() { QApplication::restoreOverrideCursor(); }
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};
