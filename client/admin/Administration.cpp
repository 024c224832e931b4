// The Administration entries of the main window: user accounts, Options, About, and what Log Off
// leaves of them.
#include "admin/Accounts.h"
#include "admin/TAbout_Form.h"
#include "admin/TForm_UserCreate.h"
#include "admin/TForm_UserEditor.h"
#include "admin/TTOptions.h"
#include "admin/TUserAdmin_form.h"
#include "app/AppWindows.h"
#include "app/TVellumark.h"

namespace {
void bringUp(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

void TVellumark::CreateUser1Click()
{
    if (!Accounts::administratorOrRefuse(*this, Accounts::AddUsersRightsText))
        return;
    bringUp(w.UserAdmin_form);
}

void TVellumark::Options1Click()
{
    // Filled for the user asking, also when the window is still open.
    if (w.TOptions->isVisible())
        w.TOptions->FormShow();
    bringUp(w.TOptions);
}

void TVellumark::About1Click()
{
    bringUp(w.About_Form);
}

void TVellumark::ClearAdministration()
{
    w.UserAdmin_form->hide();
    w.UserAdmin_form->clearEntries();
    w.Form_UserEditor->clearEntries();
    w.Form_UserCreate->clearEntries();
    w.TOptions->hide();
    w.TOptions->clearEntries();
}
