/*
 * Supplies a toolbar icon by name, taking the desktop theme's where it has one and painting one
 * with QPainter otherwise. The painted route fills a 24 and a 48 pixel pixmap, and paint() picks
 * the helper that draws the name. The helpers work on a grid of 24 by 24 units, so the scale set
 * beforehand lets the same coordinates serve both sizes. They share one painter and leave their
 * pen and brush set, so each sets what it needs.
 */
#include "app/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {
const QColor Ink(0x30, 0x30, 0x30);

// A letter in the middle of the box, in the given style.
void letter(QPainter& p, const QString& text, bool bold, bool italic, bool underline, const QRectF& box)
{
    QFont f(QStringLiteral("Liberation Serif"));
    // In grid units, not device pixels: a box 20 high gives 16, which the painter's scale doubles
    // in the 48 pixel pixmap.
    f.setPixelSize(int(box.height() * 0.8));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(Ink);
    p.drawText(box, Qt::AlignCenter, text);
}

// Five lines of text set with the given alignment (Qt::AlignLeft, AlignHCenter, AlignRight or AlignJustify).
void lines(QPainter& p, Qt::Alignment align, qreal left = 3, qreal right = 21)
{
    p.setPen(QPen(Ink, 2, Qt::SolidLine, Qt::FlatCap));
    const qreal full = right - left;
    // The default span of 18 gives 18, 10.8, 18, 13.5 and 9; justified text ignores these and
    // fills the span.
    const qreal widths[] = {full, full * 0.6, full, full * 0.75, full * 0.5};
    for (int i = 0; i < 5; ++i) {
        qreal w = align == Qt::AlignJustify ? full : widths[i];
        qreal x = left;
        if (align == Qt::AlignHCenter)
            x = left + (full - w) / 2;
        else if (align == Qt::AlignRight)
            x = right - w;
        // Rows at 4, 8, 12, 16 and 20 with a pen 2 wide leave gaps of 2.
        const qreal y = 4 + i * 4;
        p.drawLine(QPointF(x, y), QPointF(x + w, y));
    }
}

void indentArrow(QPainter& p, bool more)
{
    // Text starting at 10 stays clear of the arrow, which spans 2 to 8.
    lines(p, Qt::AlignRight, 10, 21);
    QPainterPath arrow;
    if (more) {
        arrow.moveTo(2, 8);
        arrow.lineTo(8, 12);
        arrow.lineTo(2, 16);
    }
    else {
        arrow.moveTo(8, 8);
        arrow.lineTo(2, 12);
        arrow.lineTo(8, 16);
    }
    arrow.closeSubpath();
    p.fillPath(arrow, QColor(0x20, 0x60, 0xc0));
}

void page(QPainter& p)
{
    QPainterPath sheet;
    sheet.moveTo(5, 2);
    sheet.lineTo(14, 2);
    sheet.lineTo(19, 7);
    sheet.lineTo(19, 22);
    sheet.lineTo(5, 22);
    sheet.closeSubpath();
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    // The fold follows the sheet, whose white fill would cover it otherwise.
    p.drawLine(QPointF(14, 2), QPointF(14, 7));
    p.drawLine(QPointF(14, 7), QPointF(19, 7));
}

void folder(QPainter& p)
{
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(QColor(0xe8, 0xc0, 0x50));
    QPainterPath body;
    body.moveTo(2, 6);
    body.lineTo(9, 6);
    body.lineTo(11, 8);
    body.lineTo(22, 8);
    body.lineTo(22, 20);
    body.lineTo(2, 20);
    body.closeSubpath();
    p.drawPath(body);
}

void floppy(QPainter& p)
{
    p.setPen(QPen(Ink, 1.2));
    p.setBrush(QColor(0x30, 0x60, 0xa0));
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 3, 12, 7)); // label
    p.setBrush(QColor(0xc0, 0xc0, 0xc0));
    p.drawRect(QRectF(7, 14, 10, 7)); // shutter
}

// A letter above a bar of colour (text colour), or on a field of colour (background).
void colorLetter(QPainter& p, const QColor& color, bool field)
{
    if (field)
        p.fillRect(QRectF(2, 2, 20, 20), color);
    // Over a field the letter is 17 units high (22 * 0.8, cut to a whole number); above the bar it
    // is 14, its box ending at 18 where the bar begins. The field is filled before the letter, or
    // it would hide it.
    letter(p, QStringLiteral("A"), true, false, false, QRectF(2, 0, 20, field ? 22 : 18));
    if (!field)
        p.fillRect(QRectF(3, 18, 18, 4), color);
}

// Returns false, with nothing drawn, for a name it does not know.
bool paint(QPainter& p, const QString& name)
{
    const QRectF box(2, 2, 20, 20);
    if (name == QLatin1String("format-text-bold"))
        letter(p, QStringLiteral("B"), true, false, false, box);
    else if (name == QLatin1String("format-text-italic"))
        letter(p, QStringLiteral("I"), true, true, false, box);
    else if (name == QLatin1String("format-text-underline"))
        letter(p, QStringLiteral("U"), true, false, true, box);
    else if (name == QLatin1String("preferences-desktop-font"))
        letter(p, QStringLiteral("Aa"), false, false, false, QRectF(0, 2, 24, 20));
    else if (name == QLatin1String("format-text-color"))
        colorLetter(p, Qt::red, false);
    else if (name == QLatin1String("format-text-highlight") || name == QLatin1String("format-fill-color"))
        colorLetter(p, QColor(0xff, 0xf0, 0x40), true);
    else if (name == QLatin1String("format-justify-left"))
        lines(p, Qt::AlignLeft);
    else if (name == QLatin1String("format-justify-center"))
        lines(p, Qt::AlignHCenter);
    else if (name == QLatin1String("format-justify-right"))
        lines(p, Qt::AlignRight);
    else if (name == QLatin1String("format-justify-fill"))
        lines(p, Qt::AlignJustify);
    else if (name == QLatin1String("format-indent-less"))
        indentArrow(p, false);
    else if (name == QLatin1String("format-indent-more"))
        indentArrow(p, true);
    else if (name == QLatin1String("document-new"))
        page(p);
    else if (name == QLatin1String("document-open"))
        folder(p);
    else if (name == QLatin1String("document-save") || name == QLatin1String("document-save-as"))
        floppy(p);
    else
        return false;
    return true;
}
} // namespace

QIcon drawnToolbarIcon(const QString& themeName)
{
    QIcon icon;
    for (int size : {24, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap's contents are undefined, so it is cleared before painting.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 24.0, size / 24.0);
        // An unknown name fails on the first size, so the caller gets a null icon, never one with
        // a size missing.
        if (!paint(p, themeName))
            return {};
        // Painting ends before the icon takes the pixmap, as copying one still being painted on is
        // costly.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon toolbarIcon(const QString& themeName)
{
    // Asked first, since fromTheme() gives a null icon for a missing name.
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return drawnToolbarIcon(themeName);
}
