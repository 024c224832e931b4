#include "projects/TCreateProjectsForm.h"

TCreateProjectsForm::TCreateProjectsForm(AppWindows& windows) : w(windows)
{
    setObjectName("CreateProjectsForm");
    setWindowTitle("Create New Project Form");
}
