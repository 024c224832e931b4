#include "discussions/TDisc_Entry_Form.h"

TDisc_Entry_Form::TDisc_Entry_Form(AppWindows& windows) : w(windows)
{
    setObjectName("Disc_Entry_Form");
    setWindowTitle("Create a New Discussion Item");
}
