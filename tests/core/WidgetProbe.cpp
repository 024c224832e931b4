// Compiled with the core's include folders and definitions only: a widget header must not be found.
#include <QWidget>

int probe()
{
    return sizeof(QWidget);
}
