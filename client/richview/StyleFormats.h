#pragma once
// How numbered styles appear in a QTextDocument: every character format carries its text style
// number and every block format its paragraph style number, next to the Qt properties derived from
// the style, so the shown formatting is always that of the sheet.

#include "richview/StyleSheet.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

namespace StyleFormats {

enum Property {
    TextStyleNumber = QTextFormat::UserProperty + 0x5201,
    ParaStyleNumber = QTextFormat::UserProperty + 0x5202,
};

QTextCharFormat charFormat(const StyleSheet& sheet, int textStyle);
QTextBlockFormat blockFormat(const StyleSheet& sheet, int paraStyle);

// The number a format carries; 0 when it carries none.
int textStyleOf(const QTextFormat& f);
int paraStyleOf(const QTextFormat& f);

bool isPicture(const QTextFormat& f);

} // namespace StyleFormats
