/*
 * Defines when two styles are equal and gives hashes that agree with it, so that styles can be
 * looked up by content, and converts text styles to and from QFont. Equality and hash both leave
 * out the standard flag. A hash must not cover a property that the comparison ignores, or equal
 * styles would no longer find each other.
 */
#include "richview/Styles.h"

#include <QHash>
#include <algorithm>

bool sameColor(const QColor& a, const QColor& b)
{
    // An invalid QColor reads as opaque black through rgba(), so without this test "none" would
    // equal black.
    if (!a.isValid() || !b.isValid())
        return a.isValid() == b.isValid();
    return a.rgba() == b.rgba();
}

static size_t colorKey(const QColor& c)
{
    return c.isValid() ? size_t(c.rgba()) : size_t(0x1'0000'0000ULL);
}

QFont TextStyle::font() const
{
    QFont f(fontName);
    f.setPointSize(size);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    return f;
}

void TextStyle::setFont(const QFont& f)
{
    fontName = f.family();
    // A font sized in pixels reports -1 here; the style then keeps its former size.
    if (f.pointSize() > 0)
        size = f.pointSize();
    bold = f.bold();
    italic = f.italic();
    underline = f.underline();
    strikeOut = f.strikeOut();
}

bool TextStyle::operator==(const TextStyle& o) const
{
    return name == o.name && fontName == o.fontName && size == o.size && bold == o.bold && italic == o.italic &&
           underline == o.underline && strikeOut == o.strikeOut && sameColor(color, o.color) &&
           sameColor(backColor, o.backColor) && hypertext == o.hypertext;
}

void ParaStyle::sortTabs()
{
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
}

bool ParaStyle::operator==(const ParaStyle& o) const
{
    return name == o.name && alignment == o.alignment && leftIndent == o.leftIndent && rightIndent == o.rightIndent &&
           firstIndent == o.firstIndent && sameColor(background, o.background) && tabs == o.tabs;
}

size_t qHash(const TextStyle& s, size_t seed)
{
    // One bit per flag: bold and underline alone give 1 + 4 = 5.
    const int flags =
        int(s.bold) | int(s.italic) << 1 | int(s.underline) << 2 | int(s.strikeOut) << 3 | int(s.hypertext) << 4;
    return qHashMulti(seed, s.name, s.fontName, s.size, flags, colorKey(s.color), colorKey(s.backColor));
}

size_t qHash(const ParaStyle& s, size_t seed)
{
    seed =
        qHashMulti(seed, s.name, int(s.alignment), s.leftIndent, s.rightIndent, s.firstIndent, colorKey(s.background));
    // Each tab is mixed into the seed left by the one before, so the same tabs in another order
    // give another hash; sort them before hashing.
    for (const TabStop& t : s.tabs)
        seed = qHashMulti(seed, t.position, int(t.align));
    return seed;
}
