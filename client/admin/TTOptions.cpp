#include "admin/TTOptions.h"

TTOptions::TTOptions(AppWindows& windows) : w(windows)
{
    setObjectName("TOptions");
    setWindowTitle("Options");
}
