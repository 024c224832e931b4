/*
 * Builds one list of font names, sorted without case; a standard name joins only when no installed
 * family matches it in any case.
 */
#include "platform/Fonts.h"

#include <QFontDatabase>

namespace Fonts {

QStringList screenFonts()
{
    QStringList names = QFontDatabase::families();
    for (const char* standard : {"Arial", "Courier New", "Times New Roman"}) {
        const QString name = QString::fromLatin1(standard);
        if (!names.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace Fonts
