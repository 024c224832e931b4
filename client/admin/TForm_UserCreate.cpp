/*
 * Collects the data of a new account and inserts it as one row into users. Showing the window
 * empties the fields, and a change of the user name enables the button. The click handler checks
 * rights, name and passwords in turn; a refusal shows its message and returns with the entries
 * left in place for correction. After a successful insert the account list is refreshed and the
 * window hides.
 */
#include "admin/TForm_UserCreate.h"

#include "admin/Accounts.h"
#include "admin/RadioGroup.h"
#include "admin/TUserAdmin_form.h"
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "login/PasswordHash.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {
// MySQL's error number for a row that would repeat a value in a unique key.
constexpr int DuplicateKey = 1062;

using Accounts::namedLabel;

// The profile fields are on the tooltip colour here.
QLineEdit* infoEdit(QWidget* parent, const char* name)
{
    QLineEdit* e = Accounts::namedEdit(parent, name);
    QPalette pal = e->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    e->setPalette(pal);
    return e;
}
} // namespace

TForm_UserCreate::TForm_UserCreate(AppWindows& windows) : w(windows)
{
    Accounts::setUpAccountWindow(this, "Form_UserCreate", "Create New User Account");

    GroupBox2 = new QGroupBox("Profile", this);
    GroupBox2->setObjectName("GroupBox2");
    Label8 = namedLabel(GroupBox2, "Label8", "User Name:");
    username = infoEdit(GroupBox2, "username");
    Accounts::forceUpperCase(username);
    Label2 = namedLabel(GroupBox2, "Label2", "First name:");
    FirstName = infoEdit(GroupBox2, "FirstName");
    Label3 = namedLabel(GroupBox2, "Label3", "Last Name:");
    LastName = infoEdit(GroupBox2, "LastName");
    Label4 = namedLabel(GroupBox2, "Label4", "Email:");
    Email = infoEdit(GroupBox2, "Email");
    Label5 = namedLabel(GroupBox2, "Label5", "Position:");
    Position = infoEdit(GroupBox2, "Position");
    Label1 = namedLabel(GroupBox2, "Label1", "Password:");
    new_pw = Accounts::namedEdit(GroupBox2, "new_pw");
    Accounts::makePasswordEntry(new_pw);
    Label7 = namedLabel(GroupBox2, "Label7", "Re-Enter Password");
    Label7->setWordWrap(true);
    new_pw2 = Accounts::namedEdit(GroupBox2, "new_pw2");
    Accounts::makePasswordEntry(new_pw2);
    RadioGroup1 = new RadioGroup("Role", {"User", "Admin"}, GroupBox2);
    RadioGroup1->setObjectName("RadioGroup1");
    Button2 = new QPushButton("Create User", GroupBox2);
    Button2->setObjectName("Button2");
    Button2->setEnabled(false);

    auto* grid = new QGridLayout(GroupBox2);
    Accounts::addFieldRows(grid, {{Label8, username},
                                  {Label2, FirstName},
                                  {Label3, LastName},
                                  {Label4, Email},
                                  {Label5, Position},
                                  {Label1, new_pw},
                                  {Label7, new_pw2}});
    grid->addWidget(RadioGroup1, 0, 2, 3, 1);
    grid->addWidget(Button2, 6, 2);
    (new QGridLayout(this))->addWidget(GroupBox2, 0, 0);

    // Each call puts its second widget directly after its first, so the pairs have to be chained
    // in this order.
    setTabOrder(username, FirstName);
    setTabOrder(FirstName, LastName);
    setTabOrder(LastName, Email);
    setTabOrder(Email, Position);
    setTabOrder(Position, new_pw);
    setTabOrder(new_pw, new_pw2);
    setTabOrder(new_pw2, RadioGroup1->button(0));
    setTabOrder(RadioGroup1->button(0), RadioGroup1->button(1));
    setTabOrder(RadioGroup1->button(1), Button2);

    connect(username, &QLineEdit::textChanged, this, guarded([this] { usernameChange(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
}

void TForm_UserCreate::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    runGuardedEvent([this] { FormShow(); });
}

void TForm_UserCreate::FormShow()
{
    for (QLineEdit* e : {username, FirstName, LastName, Email, Position, new_pw, new_pw2})
        e->clear();
    // Index 0 is "User", so an administrator account takes a deliberate choice every time.
    RadioGroup1->setItemIndex(0);
}

void TForm_UserCreate::clearEntries()
{
    hide();
    FormShow();
    // Has to come last: emptying a filled user name fires usernameChange, which enables the
    // button.
    Button2->setEnabled(false);
}

void TForm_UserCreate::usernameChange()
{
    Button2->setEnabled(true);
}

void TForm_UserCreate::Button2Click()
{
    TVellumark* m = w.Vellumark;
    if (!Accounts::administratorOrRefuse(*m, Accounts::AddUsersRightsText))
        return;
    // The trimmed upper-case form is both looked up and stored, so " bob " is saved as "BOB".
    const QString name = Accounts::normalName(username->text());
    if (name.isEmpty()) {
        Dialogs::instance().showMessage(Accounts::EmptyUserNameText);
        return;
    }
    // The stored name is brought to the same form inside the statement, so an old entry "Bob "
    // also blocks a new "BOB".
    Query q(m->mySQLDatabase1, "select UserName from users where ucase(trim(UserName)) = :UserName");
    q.bindText("UserName", name);
    q.open();
    if (!q.eof()) {
        Dialogs::instance().showMessage(Accounts::NameInUseText);
        return;
    }
    // The entries are compared exactly as typed, outer blanks included.
    if (new_pw->text() != new_pw2->text()) {
        Dialogs::instance().showMessage(Accounts::PasswordsDifferText);
        return;
    }
    // Trimming serves this test only: three blanks typed twice are refused as empty, while blanks
    // around other characters go into the hash.
    if (new_pw->text().trimmed().isEmpty()) {
        Dialogs::instance().showMessage(Accounts::EmptyPasswordText);
        return;
    }
    try {
        // The hourglass lives only as long as the try block, so it is gone before the handler
        // below shows a message.
        HourglassCursor hourglass;
        q.setSql("insert into users (UserName, password, FirstName, LastName, email, Position, Role, Created) "
                 "values (:UserName, :password, :FirstName, :LastName, :email, :Position, :Role, now())");
        q.bindText("UserName", name);
        q.bindText("password", PasswordHash::hash(new_pw->text()));
        q.bindText("FirstName", FirstName->text());
        q.bindText("LastName", LastName->text());
        q.bindText("email", Email->text());
        q.bindText("Position", Position->text());
        // Only index 1 gives ADMIN; 0 and also -1, no choice, give USER.
        q.bindText("Role", RadioGroup1->itemIndex() == 1 ? "ADMIN" : "USER");
        q.exec();
    }
    catch (const DatabaseError& e) {
        // The select above cannot rule this out, because another client can insert the same name
        // between it and the insert. That case gets the same answer as a name found by the select;
        // other database errors are passed on.
        if (e.code() != DuplicateKey) // another administrator took the name a moment ago
            throw;
        Dialogs::instance().showMessage(Accounts::NameInUseText);
        return;
    }
    // Reached only when the insert went through, so the refreshed list can include the new
    // account.
    w.UserAdmin_form->RefreshUserList();
    Button2->setEnabled(false);
    hide();
}
