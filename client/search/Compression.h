#pragma once
// Texts compressed as the database server's compress() stores them (the length, four bytes low
// first, then a zlib stream), so that its uncompress() reads them back. Made here at the fastest
// level, which takes a fraction of the server's time for nearly the same size, with one stream kept
// for all: setting a stream up clears some 300 KB, which took longer than compressing a 20 KB body.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Search {

QByteArray compressText(const QString& text);

// A text of lines that changes a little at a time, kept compressed in parts of whole lines: after a
// change only the parts whose lines changed are compressed again. The value is the same kind as
// compressText() makes and reads back as the lines joined by line ends. Each part is deflated on its
// own and ends on a byte boundary with nothing referring back across it, so the parts are joined
// as they are; the check value of the whole is combined from the parts' ones.
class PartedText {
public:
    QByteArray compress(const QStringList& lines);
    // How many parts the last compress() deflated anew, of how many.
    int partsDeflated() const { return m_deflated; }
    int parts() const { return int(m_parts.size()); }

private:
    struct Part {
        QStringList lines;
        QByteArray deflated;
        quint32 check = 0; // Adler-32 of the part's text
        qint64 size = 0;   // of the part's text in UTF-8
    };
    QList<Part> m_parts;
    int m_deflated = 0;
};

} // namespace Search
