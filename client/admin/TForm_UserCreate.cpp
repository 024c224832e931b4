#include "admin/TForm_UserCreate.h"

TForm_UserCreate::TForm_UserCreate(AppWindows& windows) : w(windows)
{
    setObjectName("Form_UserCreate");
    setWindowTitle("Create New User Account");
}
