#pragma once
// The paper of an exported PDF and where its parts go. Everything is measured in the documents'
// own pixels (96 per inch): text is laid out in them, as on screen, and the painter is scaled up to
// the PDF's resolution, so indents, tabs and picture sizes keep their proportions.

#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QRectF>
#include <QSizeF>

class QPainter;
class QPdfWriter;
class QIODevice;

namespace PdfPage {

constexpr qreal Dpi = 96;
constexpr int Resolution = 1200; // of the PDF painter
constexpr qreal PointsPerPixel = 72.0 / Dpi;

constexpr qreal mm(qreal millimetres)
{
    return millimetres / 25.4 * Dpi;
}

// A4 with room for a header and a footer.
struct Geometry {
    QPageSize::PageSizeId pageSize;
    QSizeF paper;
    QMarginsF margins;
    qreal headerBaseline; // from the paper's top
    qreal footerBaseline; // from the paper's top

    QRectF textArea() const { return QRectF(QPointF(0, 0), paper).marginsRemoved(margins); }
};
Geometry a4();

// A 1-by-1 image of 96 dots per inch: what layouts measure fonts on.
const QImage& layoutDevice();

// A writer for `out` with the paper of `g`, no margins of its own, at Resolution.
void setUp(QPdfWriter& writer, const Geometry& g, const QString& title);
// Lets the painter draw in the documents' pixels.
void scaleToPixels(QPainter& painter);

} // namespace PdfPage
