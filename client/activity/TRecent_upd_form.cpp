#include "activity/TRecent_upd_form.h"

TRecent_upd_form::TRecent_upd_form(AppWindows& windows) : w(windows)
{
    setObjectName("Recent_upd_form");
    setWindowTitle("Recent Updates");
}
