/*
 * Paints the small pictures of the outline, tabs and attachment list with QPainter calls, so no
 * image files are loaded. Each shape function works in final pixel coordinates; Canvas lends it a
 * painter over an enlarged pixmap and shrinks the result afterwards. The two make functions run
 * shapes through a Canvas and append what comes out to a list. A picture's index is simply its
 * place in the sequence of add() calls, so that sequence must agree with the OutlineImage and
 * DocState constants.
 */
#include "workspace/ImageList.h"

#include <QPainter>
#include <QPainterPath>

QIcon ImageList::icon(int index) const
{
    const QPixmap p = pixmap(index);
    return p.isNull() ? QIcon() : QIcon(p);
}

namespace {
// Drawn at twice the size and scaled down, so the shapes keep smooth edges at 16 pixels.
constexpr int Scale = 2;

// Holds one picture while it is drawn: construct it, paint through painter(), then call done()
// once, since done() ends the painter.
class Canvas {
public:
    Canvas(int w, int h) : pix(w * Scale, h * Scale), size(w, h)
    {
        // A new pixmap has undefined contents, and it must not be filled while a painter is active
        // on it, so this comes before begin().
        pix.fill(Qt::transparent);
        p.begin(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        // Pen widths are scaled too: a 0.9 pen covers 1.8 units here and is back at 0.9 after the
        // reduction.
        p.scale(Scale, Scale);
    }
    QPixmap done()
    {
        // The painter has to let go of the pixmap before its pixels are read for scaling.
        p.end();
        return pix.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    QPainter& painter() { return p; }

private:
    QPixmap pix;
    QSize size;
    // Declared after the pixmap so that it is destroyed first; a painter must not outlive the
    // device it paints on.
    QPainter p;
};

const QColor Outline(0x40, 0x40, 0x40);

void folder(QPainter& p, bool open)
{
    p.setPen(QPen(QColor(0x9a, 0x6a, 0x00), 0.9));
    p.setBrush(QColor(0xe8, 0xb0, 0x30));
    QPainterPath back;
    back.moveTo(1, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1, 13.5);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xff, 0xd8, 0x60));
    // The front goes over the back drawn above: a slanted flap when open, an upright rectangle
    // when closed.
    if (open) {
        QPolygonF flap({{3.5, 7}, {15.5, 7}, {13, 13.5}, {1, 13.5}});
        p.drawPolygon(flap);
    }
    else {
        p.drawRect(QRectF(1, 6.5, 13.5, 7));
    }
}

void book(QPainter& p, bool open)
{
    p.setPen(QPen(QColor(0x10, 0x20, 0x60), 0.9));
    if (open) {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{8, 4}, {14.5, 2.5}, {14.5, 12.5}, {8, 14}}));
        p.drawPolygon(QPolygonF({{8, 4}, {1.5, 2.5}, {1.5, 12.5}, {8, 14}}));
        p.setPen(QPen(QColor(0x30, 0x60, 0xc0), 0.8));
        // Each line climbs one unit towards the outer edge, following the slant of the pages.
        for (double y : {5.5, 7.5, 9.5}) {
            p.drawLine(QPointF(3, y - 1), QPointF(6.5, y));
            p.drawLine(QPointF(9.5, y), QPointF(13, y - 1));
        }
        return;
    }
    p.setBrush(QColor(0x20, 0x50, 0xb0));
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 1, 1);
    p.setBrush(QColor(0x10, 0x30, 0x80));
    p.drawRect(QRectF(2.5, 1.5, 2.5, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6.5, 4, 5.5, 2.5));
}

void page(QPainter& p, bool marked)
{
    QPainterPath sheet;
    sheet.moveTo(3, 1.5);
    sheet.lineTo(10, 1.5);
    sheet.lineTo(13.5, 5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(3, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(Outline, 0.9));
    p.setBrush(marked ? QColor(0xff, 0xf6, 0xc0) : Qt::white);
    p.drawPath(sheet);
    p.setBrush(QColor(0xd0, 0xd0, 0xd0));
    p.drawPolygon(QPolygonF({{10, 1.5}, {10, 5}, {13.5, 5}}));
    p.setPen(QPen(marked ? QColor(0x20, 0x50, 0xb0) : QColor(0x90, 0x90, 0x90), 1));
    // Only the line at 7 ends early, at 9; the other three run to 12.
    for (double y : {7.0, 9.0, 11.0, 13.0})
        p.drawLine(QPointF(5, y), QPointF(y < 8 ? 9 : 12, y));
    if (marked) {  // a pencil across the page
        p.setPen(QPen(QColor(0x60, 0x30, 0x00), 0.8));
        p.setBrush(QColor(0xf0, 0x90, 0x20));
        p.drawPolygon(QPolygonF({{8, 12}, {14, 6}, {15.5, 7.5}, {9.5, 13.5}}));
        p.setBrush(Outline);
        p.drawPolygon(QPolygonF({{8, 12}, {9.5, 13.5}, {7, 14.5}}));
    }
}

// (x, y) is the centre of the head; the shoulders reach 4 units to either side and end at y + 8.
void person(QPainter& p, double x, double y, const QColor& c)
{
    p.setPen(QPen(Outline, 0.8));
    p.setBrush(c);
    p.drawEllipse(QPointF(x, y), 2.3, 2.3);
    QPainterPath body;
    body.moveTo(x - 4, y + 8);
    body.cubicTo(x - 4, y + 2.5, x + 4, y + 2.5, x + 4, y + 8);
    body.closeSubpath();
    p.drawPath(body);
}

void bubble(QPainter& p, const QRectF& r, const QColor& fill)
{
    QPainterPath b;
    // The body takes the top 72% and the tail starts at 68%, so the two overlap and united()
    // yields one outline without a seam.
    b.addRoundedRect(QRectF(r.left(), r.top(), r.width(), r.height() * 0.72), 2.5, 2.5);
    QPainterPath tail;
    tail.moveTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.68);
    tail.lineTo(r.left() + r.width() * 0.2, r.bottom());
    tail.lineTo(r.left() + r.width() * 0.5, r.top() + r.height() * 0.68);
    tail.closeSubpath();
    p.setPen(QPen(QColor(0x20, 0x40, 0x80), 0.9));
    p.setBrush(fill);
    p.drawPath(b.united(tail));
}

void clip(QPainter& p, const QRectF& r)
{
    // A paper clip: three nested loops, drawn as one stroke.
    const double x = r.left(), y = r.top(), w = r.width(), h = r.height();
    QPainterPath c;
    c.moveTo(x + w * 0.62, y + h * 0.3);
    c.lineTo(x + w * 0.62, y + h * 0.8);
    // Negative sweeps run clockwise in Qt: this arc turns through the bottom from right to left,
    // the later one over the top from left to right.
    c.arcTo(QRectF(x + w * 0.22, y + h * 0.62, w * 0.4, h * 0.36), 0, -180);
    c.lineTo(x + w * 0.22, y + h * 0.2);
    c.arcTo(QRectF(x + w * 0.22, y + h * 0.02, w * 0.56, h * 0.36), 180, -180);
    c.lineTo(x + w * 0.78, y + h * 0.78);
    p.setPen(QPen(QColor(0x50, 0x50, 0x60), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the path would be filled with whatever brush the previous shape left, such as
    // the bubble's yellow when both marks share a canvas.
    p.setBrush(Qt::NoBrush);
    p.drawPath(c);
}
}  // namespace

ImageList makeImageList1()
{
    ImageList list(16, 16);
    auto draw = [&list](auto paint) {
        Canvas c(16, 16);
        paint(c.painter());
        list.add(c.done());
    };
    // Still takes a slot: leaving one out would shift every later picture, so that index 11 would
    // show the selected document.
    auto unused = [&list] {  // indexes no control refers to
        QPixmap empty(16, 16);
        empty.fill(Qt::transparent);
        list.add(empty);
    };
    draw([](QPainter& p) { book(p, true); });   // 0 project, selected
    unused();                                    // 1
    draw([](QPainter& p) { folder(p, true); });  // 2 category selected; file attachment
    draw([](QPainter& p) { folder(p, false); }); // 3 category
    unused();                                    // 4
    draw([](QPainter& p) {                       // 5 members
        // The figure at the back comes first, as the second one partly covers it.
        person(p, 10.5, 4, QColor(0x60, 0xa0, 0x60));
        person(p, 5.5, 6, QColor(0x40, 0x80, 0xd0));
    });
    draw([](QPainter& p) {  // 6 discussion
        bubble(p, QRectF(5, 1, 10.5, 9), QColor(0xd8, 0xe8, 0xff));
        bubble(p, QRectF(0.5, 5, 10.5, 10), Qt::white);
    });
    unused();                                     // 7
    draw([](QPainter& p) { book(p, false); });    // 8 project; Project Info tab
    unused();                                     // 9
    draw([](QPainter& p) { clip(p, QRectF(3, 0.5, 10, 15)); });  // 10 attachments; web address
    draw([](QPainter& p) { page(p, false); });    // 11 document
    draw([](QPainter& p) { page(p, true); });     // 12 document selected; Details tab
    return list;
}

ImageList makeDocStates()
{
    ImageList list(28, 16);
    // The loop value is both the index and a set of bits: 1 draws the bubble, 2 the clip, 3 both.
    // Index 0 stays blank so that the DocState values can be used as indexes unchanged.
    for (int state = 0; state <= 3; ++state) {
        Canvas c(28, 16);
        if (state & DocState::Messages)
            bubble(c.painter(), QRectF(1, 2, 12, 12), QColor(0xff, 0xe0, 0x60));
        // The clip keeps its place from x = 16 even without a bubble, so clips line up from row to
        // row.
        if (state & DocState::Attachments)
            clip(c.painter(), QRectF(16, 1, 9, 14));
        list.add(c.done());
    }
    return list;
}
