#include "activity/TDialog_attach.h"

TDialog_attach::TDialog_attach(AppWindows& windows) : w(windows)
{
    setObjectName("Dialog_attach");
    setWindowTitle("Attachment Add/Edit");
}
