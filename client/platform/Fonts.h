#pragma once
// The font names offered in font lists.

#include <QStringList>

namespace Fonts {
// The installed families, plus the standard desktop names that bodies and styles use ("Arial",
// "Times New Roman", "Courier New") where the system only has them through substitution, so that
// text in those fonts shows its font's name. Sorted, without case.
QStringList screenFonts();
} // namespace Fonts
