#include "admin/TUserAdmin_form.h"

TUserAdmin_form::TUserAdmin_form(AppWindows& windows) : w(windows)
{
    setObjectName("UserAdmin_form");
    setWindowTitle("User Account Administration");
}
