#pragma once
// The binary body format (".rvf" files, database bodies); its layout is described in FORMAT.md.

#include "richview/Body.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace BodyFormat {
inline constexpr char Magic[4] = {'V', 'M', 'B', 'D'};
inline constexpr quint16 Version = 1;
} // namespace BodyFormat

class BodyWriter {
public:
    // Writes every part the body holds (tables, background, ... only when present).
    static QByteArray write(const Body& body);
};

class BodyReader {
public:
    // Reads a whole body. On failure answers false with a one-line reason in *error and leaves
    // `out` empty. Never allocates much more than the size of `data`; pictures of a format this
    // program does not know are skipped.
    static bool read(QByteArrayView data, Body& out, QString* error = nullptr);
};
