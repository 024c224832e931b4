#pragma once
// Icons of the formatting toolbar: the desktop icon theme's, or a drawn one where the theme has
// none (no theme at all, as on a bare X server, or a theme lacking a name).

#include <QIcon>
#include <QString>

// themeName is a name of the freedesktop icon naming scheme (format-text-bold, document-save, ...).
QIcon toolbarIcon(const QString& themeName);

// The drawn stand-in alone; null for a name that has none.
QIcon drawnToolbarIcon(const QString& themeName);
