#pragma once
// Puts the final PDF together from the content pages and the marks (front pages, headers and
// footers), and adds what the painter cannot write: bookmarks along the outline, contents entries
// that open their pages, and page labels that match the printed numbers.

#include "pdf/PdfMarks.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace PdfAssembly {

// In outline order; depth 0 is the top.
struct Bookmark {
    int depth = 0;
    QString title;
    int page = 0; // of the whole document, 0-based
    qreal y = 0;  // pixels from the paper's top
};

struct Parts {
    QString title;
    QList<QByteArray> content; // PDFs whose pages follow each other; none without content pages
    PdfMarks::Result marks;
    QList<Bookmark> bookmarks;
    bool unnumberedTitlePage = false;
};

// Writes the whole PDF to out. Throws FileError, also when out refuses the bytes.
void write(const Parts& parts, QIODevice* out);

} // namespace PdfAssembly
