/*
 * Creates the program's windows, links them through one shared struct of pointers, and controls
 * which of them are visible at start and at log-off. The windows receive a reference to this
 * struct and can reach one another through it at run time. The main window is created first and
 * destroyed last, because it holds the database connection that other windows use.
 */
#include "app/AppWindows.h"

#include "activity/TDialog_attach.h"
#include "activity/TRecent_upd_form.h"
#include "admin/TAbout_Form.h"
#include "admin/TForm_UserCreate.h"
#include "admin/TForm_UserEditor.h"
#include "admin/TTOptions.h"
#include "admin/TUserAdmin_form.h"
#include "app/TVellumark.h"
#include "discussions/TDisc_Entry_Form.h"
#include "discussions/TDisc_entry_Child_Form.h"
#include "documents/TForm_CreateRequirement.h"
#include "login/TLog_Form.h"
#include "login/TLogin_Form.h"
#include "projects/TCreateProjectsForm.h"

#include <QApplication>

AppWindows::AppWindows()
{
    // No application display name: the platform would add it to every window's caption.
    Vellumark = new TVellumark(*this);
    // These constructors get *this while the pointers for later windows are still null, so they
    // may store the reference but must not use windows created after them.
    Disc_Entry_Form = new TDisc_Entry_Form(*this);
    Disc_entry_Child_Form = new TDisc_entry_Child_Form(*this);
    CreateProjectsForm = new TCreateProjectsForm(*this);
    Form_CreateRequirement = new TForm_CreateRequirement(*this);
    Login_Form = new TLogin_Form(*this);
    UserAdmin_form = new TUserAdmin_form(*this);
    Log_Form = new TLog_Form(*this);
    About_Form = new TAbout_Form(*this);
    Dialog_attach = new TDialog_attach(*this);
    Form_UserEditor = new TForm_UserEditor(*this);
    Form_UserCreate = new TForm_UserCreate(*this);
    Recent_upd_form = new TRecent_upd_form(*this);
    TOptions = new TTOptions(*this);
    // The main window's creation steps run once every window exists.
    Vellumark->FormCreate();
}

AppWindows::~AppWindows()
{
    delete TOptions;
    delete Recent_upd_form;
    delete Form_UserCreate;
    delete Form_UserEditor;
    delete Dialog_attach;
    delete About_Form;
    delete Log_Form;
    delete UserAdmin_form;
    delete Login_Form;
    delete Form_CreateRequirement;
    delete CreateProjectsForm;
    delete Disc_entry_Child_Form;
    delete Disc_Entry_Form;
    delete Vellumark;
}

void AppWindows::hideSecondaryWindows()
{
    // Hiding rather than deleting keeps the pointers valid for the next login; the hide event also
    // lets a window drop its data, as UserAdmin_form does with its account grid.
    const QList<QWidget*> secondary{
        Disc_Entry_Form, Disc_entry_Child_Form, CreateProjectsForm, Form_CreateRequirement, UserAdmin_form,  Log_Form,
        About_Form,      Dialog_attach,         Form_UserEditor,    Form_UserCreate,        Recent_upd_form, TOptions};
    for (QWidget* window : secondary)
        window->hide();
}

void AppWindows::showAtStart()
{
    Vellumark->show();
    Login_Form->show();
    Login_Form->raise();
    Login_Form->activateWindow();
}
