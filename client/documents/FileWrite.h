#pragma once
// Writing a whole file so that a failed write never leaves it half written.

#include <QByteArray>
#include <QString>

// Writes bytes to path through a file beside it that replaces the old one only when complete.
// Throws FileError "<what> could not be written to <path>: <reason>".
void writeFileOrThrow(const QString& path, const QByteArray& bytes, const QString& what);
