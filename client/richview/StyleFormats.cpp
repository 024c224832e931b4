/*
 * Turns a numbered style of a sheet into the Qt format that shows it, and reads the number back
 * from such a format. charFormat() and blockFormat() start from an empty format, copy the style's
 * properties into it and add the number as a user property. textStyleOf() and paraStyleOf() read
 * that property later, so a run or block leads back to its style without comparing fonts or
 * margins. Formats do not follow the sheet: after a style changes, they have to be built again.
 */
#include "richview/StyleFormats.h"

#include <QTextOption>

namespace StyleFormats {

QTextCharFormat charFormat(const StyleSheet& sheet, int textStyle)
{
    const TextStyle& s = sheet.textStyle(textStyle);
    QTextCharFormat f;
    f.setFontFamilies({s.fontName});
    f.setFontPointSize(s.size);
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strikeOut);
    f.setForeground(s.color);
    if (s.backColor.isValid())
        f.setBackground(s.backColor);
    // Stores the number that is really shown: the sheet answers style 0 for a number out of range,
    // so with six styles a request for 9 is drawn and stored as 0.
    f.setProperty(TextStyleNumber, sheet.hasTextStyle(textStyle) ? textStyle : 0);
    return f;
}

QTextBlockFormat blockFormat(const StyleSheet& sheet, int paraStyle)
{
    const ParaStyle& s = sheet.paraStyle(paraStyle);
    QTextBlockFormat f;
    switch (s.alignment) {
    case Alignment::Left:
        // AlignAbsolute keeps left on the left in right-to-left text, where Qt would otherwise
        // mirror it.
        f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case Alignment::Right:
        f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case Alignment::Center:
        f.setAlignment(Qt::AlignHCenter);
        break;
    case Alignment::Justify:
        f.setAlignment(Qt::AlignJustify);
        break;
    }
    f.setLeftMargin(s.leftIndent);
    f.setRightMargin(s.rightIndent);
    f.setTextIndent(s.firstIndent);
    if (s.background.isValid())
        f.setBackground(s.background);
    QList<QTextOption::Tab> tabs;
    for (const TabStop& t : s.tabs) {
        // Styles measure tabs from the text area's left edge, Qt from where the line starts; the
        // first line is matched, where tabs are mostly used (later lines are off by the first indent).
        const qreal at = t.position - s.leftIndent - s.firstIndent;
        // With a tab at 96, a left indent of 48 and a first indent of -24, the first line starts
        // at 24 and the tab lies 72 further on.
        switch (t.align) {
        case TabAlign::Left:
        case TabAlign::Bar: // Qt has no bar tab; it stops like a left tab
            tabs.append(QTextOption::Tab(at, QTextOption::LeftTab));
            break;
        case TabAlign::Center:
            tabs.append(QTextOption::Tab(at, QTextOption::CenterTab));
            break;
        case TabAlign::Right:
            tabs.append(QTextOption::Tab(at, QTextOption::RightTab));
            break;
        case TabAlign::Decimal:
            tabs.append(QTextOption::Tab(at, QTextOption::DelimiterTab, QLatin1Char('.')));
            break;
        }
    }
    f.setTabPositions(tabs);
    f.setProperty(ParaStyleNumber, sheet.hasParaStyle(paraStyle) ? paraStyle : 0);
    return f;
}

int textStyleOf(const QTextFormat& f)
{
    return f.intProperty(TextStyleNumber);
}
int paraStyleOf(const QTextFormat& f)
{
    return f.intProperty(ParaStyleNumber);
}

bool isPicture(const QTextFormat& f)
{
    return f.isImageFormat();
}

} // namespace StyleFormats
