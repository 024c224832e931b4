/*
 * Sets the A4 geometry in pixels of 96 per inch, and prepares the measuring device, the writer and
 * the painter so that all of them agree on that unit.
 */
#include "pdf/PdfPage.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace PdfPage {

Geometry a4()
{
    Geometry g;
    g.pageSize = QPageSize::A4;
    g.paper = QPageSize(g.pageSize).size(QPageSize::Inch) * Dpi;
    g.margins = QMarginsF(mm(20), mm(24), mm(20), mm(22));
    g.headerBaseline = mm(15);
    g.footerBaseline = g.paper.height() - mm(11);
    return g;
}

const QImage& layoutDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        // Images keep their resolution per metre: 96 / 0.0254 is about 3779.5, rounded to 3780,
        // which reads back as 96 per inch.
        const int dotsPerMetre = qRound(Dpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        return image;
    }();
    return device;
}

void setUp(QPdfWriter& writer, const Geometry& g, const QString& title)
{
    writer.setResolution(Resolution);
    writer.setPageSize(QPageSize(g.pageSize));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("Vellumark"));
    writer.setTitle(title);
}

void scaleToPixels(QPainter& painter)
{
    // 1200 / 96 = 12.5 painter units per pixel.
    painter.scale(Resolution / Dpi, Resolution / Dpi);
}

} // namespace PdfPage
