#include "admin/TAbout_Form.h"

TAbout_Form::TAbout_Form(AppWindows& windows) : w(windows)
{
    setObjectName("About_Form");
    setWindowTitle("");
}
