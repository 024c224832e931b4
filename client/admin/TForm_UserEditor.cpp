#include "admin/TForm_UserEditor.h"

TForm_UserEditor::TForm_UserEditor(AppWindows& windows) : w(windows)
{
    setObjectName("Form_UserEditor");
    setWindowTitle("Update User Account");
}
