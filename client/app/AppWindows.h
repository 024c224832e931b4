#pragma once
// The program's windows, created once at start in a fixed order and kept until exit.

#include <memory>

class TVellumark;
class TDisc_Entry_Form;
class TDisc_entry_Child_Form;
class TCreateProjectsForm;
class TForm_CreateRequirement;
class TLogin_Form;
class TUserAdmin_form;
class TLog_Form;
class TAbout_Form;
class TDialog_attach;
class TForm_UserEditor;
class TForm_UserCreate;
class TRecent_upd_form;
class TTOptions;

struct AppWindows {
    TVellumark* Vellumark = nullptr;
    TDisc_Entry_Form* Disc_Entry_Form = nullptr;
    TDisc_entry_Child_Form* Disc_entry_Child_Form = nullptr;
    TCreateProjectsForm* CreateProjectsForm = nullptr;
    TForm_CreateRequirement* Form_CreateRequirement = nullptr;
    TLogin_Form* Login_Form = nullptr;
    TUserAdmin_form* UserAdmin_form = nullptr;
    TLog_Form* Log_Form = nullptr;
    TAbout_Form* About_Form = nullptr;
    TDialog_attach* Dialog_attach = nullptr;
    TForm_UserEditor* Form_UserEditor = nullptr;
    TForm_UserCreate* Form_UserCreate = nullptr;
    TRecent_upd_form* Recent_upd_form = nullptr;
    TTOptions* TOptions = nullptr;

    AppWindows();  // creates every window in the order above
    ~AppWindows(); // frees them in reverse order
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;

    // Shows the program as it starts: the (empty) main window with the login window on top.
    void showAtStart();
    // Hides every window but the main and login windows (Log Off).
    void hideSecondaryWindows();
};
