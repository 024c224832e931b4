/*
 * Changes the profile, role or password of an existing account, with the text of Lab_Username
 * serving as the key. Profile and password are saved separately: an edit in either half enables
 * that half's button, and saving or hiding disables it. Each save runs in a transaction that first
 * locks the account's row and then updates it through the same name comparison. An account that
 * has vanished leads to a message and no change. Saving the profile closes the window, while
 * setting a password leaves it open.
 */
#include "admin/TForm_UserEditor.h"

#include "admin/Accounts.h"
#include "admin/RadioGroup.h"
#include "admin/TUserAdmin_form.h"
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "login/PasswordHash.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
using Accounts::namedEdit;
using Accounts::namedLabel;

// The comparison that finds an account whatever the case (and stray blanks) of its stored name.
const char MatchUserName[] = " where ucase(trim(UserName)) = :UserName";
} // namespace

TForm_UserEditor::TForm_UserEditor(AppWindows& windows) : w(windows)
{
    Accounts::setUpAccountWindow(this, "Form_UserEditor", "Update User Account");

    Lab_Username = namedLabel(this, "Lab_Username", "");
    Lab_Username->setFixedSize(300, 24);
    QFont big = Lab_Username->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 2);
    Lab_Username->setFont(big);

    GroupBox2 = new QGroupBox("Profile", this);
    GroupBox2->setObjectName("GroupBox2");
    Label2 = namedLabel(GroupBox2, "Label2", "First name:");
    FirstName = namedEdit(GroupBox2, "FirstName");
    Label3 = namedLabel(GroupBox2, "Label3", "Last Name:");
    LastName = namedEdit(GroupBox2, "LastName");
    Label4 = namedLabel(GroupBox2, "Label4", "Email:");
    Email = namedEdit(GroupBox2, "Email");
    Label5 = namedLabel(GroupBox2, "Label5", "Position:");
    Position = namedEdit(GroupBox2, "Position");
    RadioGroup1 = new RadioGroup("Role", {"User", "Admin"}, GroupBox2);
    RadioGroup1->setObjectName("RadioGroup1");
    Button2 = new QPushButton("Update", GroupBox2);
    Button2->setObjectName("Button2");
    Button2->setEnabled(false);
    auto* profile = new QGridLayout(GroupBox2);
    Accounts::addFieldRows(profile, {{Label2, FirstName}, {Label3, LastName}, {Label4, Email}, {Label5, Position}});
    profile->addWidget(RadioGroup1, 0, 2, 3, 1);
    profile->addWidget(Button2, 3, 2);

    GroupBox1 = new QGroupBox("Reset Password", this);
    GroupBox1->setObjectName("GroupBox1");
    Label1 = namedLabel(GroupBox1, "Label1", "Password:");
    new_pw = namedEdit(GroupBox1, "new_pw");
    Accounts::makePasswordEntry(new_pw);
    Button1 = new QPushButton("Set Password", GroupBox1);
    Button1->setObjectName("Button1");
    Button1->setEnabled(false);
    auto* reset = new QGridLayout(GroupBox1);
    reset->addWidget(Label1, 0, 0);
    reset->addWidget(new_pw, 0, 1);
    reset->addWidget(Button1, 0, 2);

    auto* col = new QGridLayout(this);
    col->addWidget(Lab_Username, 0, 0);
    col->addWidget(GroupBox2, 1, 0);
    col->addWidget(GroupBox1, 2, 0);

    // textChanged also fires when code sets a field, so filling the fields enables Button2 just as
    // typing does. The role's clicked signal comes from the user alone.
    for (QLineEdit* e : {FirstName, LastName, Email, Position})
        connect(e, &QLineEdit::textChanged, this, guarded([this] { FirstNameChange(); }));
    connect(RadioGroup1, &RadioGroup::clicked, this, guarded([this] { RadioGroup1Click(); }));
    connect(new_pw, &QLineEdit::textChanged, this, guarded([this] { new_pwChange(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
}

void TForm_UserEditor::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    runGuardedEvent([this] { FormHide(); });
}

void TForm_UserEditor::FirstNameChange()
{
    Button2->setEnabled(true);
}

void TForm_UserEditor::RadioGroup1Click()
{
    Button2->setEnabled(true);
}

void TForm_UserEditor::new_pwChange()
{
    Button1->setEnabled(true);
}

void TForm_UserEditor::FormHide()
{
    // The clearing comes before the disabling, because emptying a filled password fires
    // new_pwChange, which enables Button1. The profile fields keep their text.
    new_pw->clear();
    Button2->setEnabled(false);
    Button1->setEnabled(false);
}

void TForm_UserEditor::clearEntries()
{
    hide();
    for (QLineEdit* e : {FirstName, LastName, Email, Position, new_pw})
        e->clear();
    Lab_Username->clear();
    // Unlike the create window, no role is left chosen here.
    RadioGroup1->setItemIndex(-1);
    // Both buttons are disabled after the fields are emptied, since the change handlers have just
    // enabled them. FormHide cannot be relied on for this: hiding a window that is not visible
    // sends no hide event.
    Button2->setEnabled(false);
    Button1->setEnabled(false);
}

// Call this inside a transaction: "for update" holds the lock on the row until the transaction
// ends, so nobody can delete the account between this test and the update. The update's own row
// count would not answer the question, because MySQL by default counts changed rows and reports 0
// when the values were already the same.
bool TForm_UserEditor::accountExists(const QString& userName)
{
    Query q(w.Vellumark->mySQLDatabase1, QStringLiteral("select UserName from users") + MatchUserName + " for update");
    q.bindText("UserName", Accounts::normalName(userName));
    q.openLatest();
    return !q.eof();
}

void TForm_UserEditor::Button2Click()
{
    TVellumark* m = w.Vellumark;
    if (!Accounts::administratorOrRefuse(*m, Accounts::ChangeUsersRightsText))
        return;
    const QString userName = Lab_Username->text();
    // The master account stays an administrator whatever the window shows.
    const QString role =
        Accounts::isMasterAccount(userName) || RadioGroup1->itemIndex() == 1 ? QString("ADMIN") : QString("USER");
    bool found;
    {
        HourglassCursor hourglass;
        // The lambda's result tells whether the account was there; it becomes found once the
        // transaction is over. An exception skips the refresh and the hiding below, so the entries
        // stay.
        found = runInTransaction(m->mySQLDatabase1, [&] {
            if (!accountExists(userName))
                return false;
            // The condition is the one accountExists used, with the name normalised the same way,
            // so the update meets the row just locked.
            Query q(m->mySQLDatabase1, QStringLiteral("update users set FirstName = :FirstName, LastName = :LastName, "
                                                      "email = :email, Position = :Position, Role = :Role") +
                                           MatchUserName);
            q.bindText("FirstName", FirstName->text());
            q.bindText("LastName", LastName->text());
            q.bindText("email", Email->text());
            q.bindText("Position", Position->text());
            q.bindText("Role", role);
            q.bindText("UserName", Accounts::normalName(userName));
            q.exec();
            return true;
        });
    }
    // Tested outside the block above, so that the hourglass is gone before the message appears.
    if (!found) {
        Dialogs::instance().showMessage(Accounts::vanishedText(userName));
        return;
    }
    w.UserAdmin_form->RefreshUserList();
    // Hiding runs FormHide, which also discards a password that was typed but not set.
    hide();
    Button2->setEnabled(false);
}

void TForm_UserEditor::Button1Click()
{
    TVellumark* m = w.Vellumark;
    if (!Accounts::administratorOrRefuse(*m, Accounts::ChangeUsersRightsText))
        return;
    // Only an entry made up of blanks is refused. Blanks around other characters are kept and
    // hashed with them.
    if (new_pw->text().trimmed().isEmpty()) {
        Dialogs::instance().showMessage(Accounts::EmptyPasswordText);
        return;
    }
    const QString userName = Lab_Username->text();
    bool found;
    {
        HourglassCursor hourglass;
        const QString hash = PasswordHash::hash(new_pw->text()); // before the row is locked: it takes a moment
        found = runInTransaction(m->mySQLDatabase1, [&] {
            if (!accountExists(userName))
                return false;
            // Only the password column is written, so profile edits not yet saved stay in the
            // window and still need "Update".
            Query q(m->mySQLDatabase1, QStringLiteral("update users set password = :password") + MatchUserName);
            q.bindText("password", hash);
            q.bindText("UserName", Accounts::normalName(userName));
            q.exec();
            return true;
        });
    }
    if (!found) {
        Dialogs::instance().showMessage(Accounts::vanishedText(userName));
        return;
    }
    // Emptying the field enables Button1 through new_pwChange, so the disabling has to follow it.
    new_pw->clear();
    Button1->setEnabled(false);
}
