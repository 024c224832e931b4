#pragma once
// Texts compressed as the database server's compress() stores them (the length, four bytes low
// first, then a zlib stream), so that its uncompress() reads them back. Made here at the fastest
// level, which takes a fraction of the server's time for nearly the same size, with one stream kept
// for all: setting a stream up clears some 300 KB, which took longer than compressing a 20 KB body.

#include <QByteArray>
#include <QString>

namespace Search {

QByteArray compressText(const QString& text);

} // namespace Search
