#include "discussions/TDisc_entry_Child_Form.h"

TDisc_entry_Child_Form::TDisc_entry_Child_Form(AppWindows& windows) : w(windows)
{
    setObjectName("Disc_entry_Child_Form");
    setWindowTitle("Discussion Item Reply Entry Form");
}
