#include "documents/TForm_CreateRequirement.h"

TForm_CreateRequirement::TForm_CreateRequirement(AppWindows& windows) : w(windows)
{
    setObjectName("Form_CreateRequirement");
    setWindowTitle("Create Document");
}
