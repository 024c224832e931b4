// User accounts (the administration grid, the update and create windows), Options and About, and
// what Log Off leaves of them.
#include "ClientFixture.h"
#include "ProjectData.h"
#include "admin/RadioGroup.h"
#include "admin/TAbout_Form.h"
#include "admin/TForm_UserCreate.h"
#include "admin/TForm_UserEditor.h"
#include "admin/TTOptions.h"
#include "admin/TUserAdmin_form.h"
#include "app/TVellumark.h"
#include "login/PasswordHash.h"

#include <QAction>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

namespace {
// The tests compare these texts word for word with the messages the dialogs recorded. Which one
// appears depends on the handler: opening user management and adding an account give the first,
// while editing, deleting, refreshing and saving in the update window give the second.
const QString AddUsersRights = "You must have Admin rights to Add New Users";
const QString ChangeUsersRights = "You must have Admin rights to change User Accounts";

// ADMIN (password "ADMIN"), BOB (a user, "pw") and Dave, stored in mixed case with a profile.
struct Site {
    // The fixture holds the database, the recorded dialogs and the windows. The pointer below is
    // borrowed from it, so a Site must outlive whatever a test takes from these helpers.
    ClientFixture f;
    TVellumark* m = nullptr;

    Site()
    {
        f.addUser("BOB", "pw");
        // Inserted by hand because the tests need the mixed-case name and filled profile columns.
        // With ADMIN and BOB this makes the three accounts that the counts below start from.
        f.db.exec("insert into users (UserName, password, FirstName, LastName, email, Position, Role) "
                  "values ('Dave', :p, 'David', 'Jones', 'dave@example.org', 'Editor', 'user')",
                  {{"p", PasswordHash::hash("old")}});
        f.start();
        f.writeSettings();
        // The pointer stays null until this last step, so nothing earlier in the constructor may
        // use it.
        m = f.main();
    }

    // An empty password means the account's usual one: "ADMIN" for ADMIN, "pw" for anyone else.
    // Dave's is "old", so it has to be passed, and a login with a really empty password cannot be
    // tried through this helper.
    bool login(const QString& user, const QString& password = {})
    {
        return f.login(user, password.isEmpty() ? (user == "ADMIN" ? "ADMIN" : "pw") : password);
    }

    TUserAdmin_form* admin() const { return f.windows->UserAdmin_form; }
    TForm_UserEditor* editor() const { return f.windows->Form_UserEditor; }
    TForm_UserCreate* creator() const { return f.windows->Form_UserCreate; }
    TTOptions* options() const { return f.windows->TOptions; }

    // The column text goes into the statement as it is, so callers can pass an expression such as
    // concat(Position, '|', Role) and check several columns in one comparison. The user name is
    // bound, which lets names with quotes or backslashes through.
    QString stored(const QString& column, const QString& user) const
    {
        return f.db.scalar("select " + column + " from users where UserName = :u", {{"u", user}}).toString();
    }
    int users() const { return f.db.scalar("select count(*) from users").toInt(); }

    // Makes the grid's row of this account the current one, as a click does.
    void pickRow(const QString& user) const
    {
        // The comparison is exact, so "Dave" finds the row and "DAVE" would not. The grid must
        // already be filled, which takes an administrator's login and an opened user window.
        QSqlQueryModel* model = admin()->mySQLQuery1;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->record(row).value("Username").toString() == user) {
                // Column 1 is the user name, as the titles in gridShowsAccountsWithoutPasswords
                // show.
                admin()->DBGrid1->setCurrentIndex(model->index(row, 1));
                return;
            }
        }
        // QFAIL marks the test as failed but by default returns from this helper alone, so the
        // calling test carries on with whatever row was current before.
        QFAIL(qPrintable("no row for " + user));
    }

    QStringList gridNames() const
    {
        QStringList out;
        for (int row = 0; row < admin()->mySQLQuery1->rowCount(); ++row)
            out << admin()->mySQLQuery1->record(row).value("Username").toString();
        // Sorting here keeps the expected lists independent of the order in which the query
        // delivers the rows.
        out.sort(Qt::CaseInsensitive);
        return out;
    }

    // Opens the update window on an account, as Edit User does.
    void edit(const QString& user)
    {
        // The order matters: opening the window fills the grid, picking needs its rows, and Edit
        // User works on the current row. An administrator must be logged in first, or the grid
        // stays empty and pickRow fails.
        m->CreateUser1Click();
        pickRow(user);
        admin()->EditUser1Click();
    }
};

// Types text as a user does, in one key event: QTest's per-character typing cannot carry letters
// beyond Latin-1.
void typeText(QWidget* field, const QString& text)
{
    // The key code is a placeholder, since the field takes its input from the event's text. An
    // empty text adds nothing, which the empty-password row of createUser relies on.
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, text, Qt::NoModifier);
}

// Replaces the field's content, where typeText alone would insert into it: after "x", typing
// "dave" must give "DAVE" and not "XDAVE". Going through key events also makes the field emit
// textEdited, which setText does not.
void type(QLineEdit* field, const QString& text)
{
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    typeText(field, text);
}
} // namespace

// Each test builds its own Site, logs in, drives the windows and then compares up to three things:
// what the widgets show, which messages were recorded and what the users table holds. Some steps
// trigger the menu action, which does nothing when the action is disabled; others call the handler
// directly and so bypass that state. Messages accumulate within a test, so the expected lists
// contain the earlier ones too.
class TestAdmin : public QObject {
    Q_OBJECT
private slots:
    void userManagementForAdministratorsOnly();
    void gridShowsAccountsWithoutPasswords();
    void createUser_data();
    void createUser();
    void updateAndSetPassword();
    void editUserForgetsTheTypedPassword();
    void masterAccount();
    void vanishedAccount();
    void deleteUser();
    void logOffEmptiesWindowsAndHandlersRefuseOthers();
    void optionsForAdministrator_data();
    void optionsForAdministrator();
    void optionsForOthersStayEmpty();
    void about();
};

void TestAdmin::userManagementForAdministratorsOnly()
{
    Site s;
    QVERIFY(s.login("BOB"));
    // A disabled action would ignore trigger(), so the message expected next also shows that the
    // menu entry is enabled for BOB and that the refusal comes from the handler.
    s.m->CreateUser1->trigger();
    QCOMPARE(s.f.dialogs.messages, QStringList{AddUsersRights});
    QVERIFY(!s.admin()->isVisible());
    // Checked besides the visibility, because a hidden window could still have loaded the
    // accounts.
    QCOMPARE(s.admin()->mySQLQuery1->rowCount(), 0);
}

void TestAdmin::gridShowsAccountsWithoutPasswords()
{
    Site s;
    QVERIFY(s.login("ADMIN"));
    s.m->CreateUser1->trigger();
    QVERIFY(s.admin()->isVisible());
    QSqlQueryModel* model = s.admin()->mySQLQuery1;
    QCOMPARE(s.gridNames(), (QStringList{"ADMIN", "BOB", "Dave"}));
    // The count backs up the name check below: a password selected under another column name would
    // get past that check but make a seventh column.
    QCOMPARE(model->columnCount(), 6);
    QCOMPARE(model->record().indexOf("password"), -1);

    const QStringList titles{"Role", "UserName *", "First Name", "Last Name", "Email", "Position"};
    const QList<int> widths{51, 88, 106, 106, 176, 150};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(model->headerData(i, Qt::Horizontal).toString(), titles[i]);
        QCOMPARE(s.admin()->DBGrid1->columnWidth(i), widths[i]);
    }
    s.pickRow("Dave");
    QCOMPARE(s.admin()->currentValue("Email"), QString("dave@example.org"));
    QCOMPARE(s.admin()->currentValue("Role"), QString("user"));

    // Flattens the menu to text so that one comparison covers order, separators and state: a
    // separator becomes "-", and a disabled entry gets " (off)" appended.
    QStringList menu;
    for (QAction* a : s.admin()->userMan_pop_up->actions())
        menu << (a->isSeparator() ? "-" : a->text() + (a->isEnabled() ? "" : " (off)"));
    QCOMPARE(menu, (QStringList{"Edit User", "-", "Add User", "Delete User", "Disable User (off)", "-", "Refresh"}));

    // Changes made elsewhere show after Refresh; hiding closes the query.
    s.f.addUser("ERIN", "pw");
    // The model keeps the result of its last query, so ERIN, added straight to the database,
    // cannot appear before this.
    s.admin()->refresh1->trigger();
    QCOMPARE(s.gridNames(), (QStringList{"ADMIN", "BOB", "Dave", "ERIN"}));
    s.admin()->hide();
    QCOMPARE(model->rowCount(), 0);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

// An empty refusal marks the row that must succeed; the others name the one message expected.
void TestAdmin::createUser_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("refusal");
    // The field turns "dave" into "DAVE" while the account is stored as "Dave", so the lookup must
    // ignore case to find it.
    QTest::newRow("name of a mixed-case account") << "dave"
                                                  << "pw"
                                                  << "pw"
                                                  << "Username Already in use - try another";
    // The blanks are ignored when looking for the account, but they stay in the field: after the
    // refusal it still shows " BOB ".
    QTest::newRow("name with blanks around it") << " bob "
                                                << "pw"
                                                << "pw"
                                                << "Username Already in use - try another";
    // Both entries are wrong here, and the expected message fixes the order of the checks: the
    // name comes before the passwords.
    QTest::newRow("name in use, passwords differ") << "BOB"
                                                   << "a"
                                                   << "b"
                                                   << "Username Already in use - try another";
    QTest::newRow("empty name") << ""
                                << "pw"
                                << "pw"
                                << "The user name must not be empty.";
    QTest::newRow("blank name") << "   "
                                << "pw"
                                << "pw"
                                << "The user name must not be empty.";
    QTest::newRow("passwords differ") << "NEW"
                                      << "one"
                                      << "two"
                                      << "Password entries are not identical. Try Again";
    QTest::newRow("empty password") << "NEW"
                                    << ""
                                    << ""
                                    << "The password must not be empty.";
    // Two blanks are not an empty string, so a plain test for emptiness would accept them.
    QTest::newRow("blank password") << "NEW"
                                    << "  "
                                    << "  "
                                    << "The password must not be empty.";
    // The apostrophe and the backslash have a meaning inside SQL string literals, and the accented
    // letters test upper-casing beyond ASCII. The doubled backslash is one character in the name.
    QTest::newRow("new account") << QString::fromUtf8("o'brien\\ñ") << "sécret"
                                 << "sécret"
                                 << "";
}

void TestAdmin::createUser()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, again);
    QFETCH(QString, refusal);
    Site s;
    QVERIFY(s.login("ADMIN"));
    s.m->CreateUser1Click();
    s.admin()->AddUser1->trigger();
    TForm_UserCreate* c = s.creator();
    QVERIFY(c->isVisible());
    QVERIFY(!c->Button2->isEnabled());
    QCOMPARE(c->RadioGroup1->itemIndex(), 0);

    // One letter enables the button, and it has to stay enabled when type() clears the field
    // again: the empty-name row still clicks it and expects a message.
    QTest::keyClicks(c->username, "x");
    QVERIFY(c->Button2->isEnabled());
    type(c->username, name);
    // The name is upper-cased in the field itself, before anything is saved.
    QCOMPARE(c->username->text(), name.toUpper());
    typeText(c->FirstName, QString::fromUtf8("Seán"));
    typeText(c->new_pw, password);
    typeText(c->new_pw2, again);
    // Index 1 is the administrator role and index 0, the initial choice, the ordinary user. The
    // stored role below proves that this click was taken over.
    c->RadioGroup1->button(1)->click();
    QTest::mouseClick(c->Button2, Qt::LeftButton);

    // A refusal gives exactly one message, leaves the window open with the typed name and adds no
    // account to the three of Site. The remaining checks need the new account, hence the early
    // return.
    if (!refusal.isEmpty()) {
        QCOMPARE(s.f.dialogs.messages, QStringList{refusal});
        QVERIFY(c->isVisible());
        QCOMPARE(c->username->text(), name.toUpper());
        QCOMPARE(s.users(), 3);
        return;
    }
    QVERIFY(s.f.dialogs.messages.isEmpty());
    QVERIFY(!c->isVisible());
    const QString stored = QString::fromUtf8("O'BRIEN\\Ñ");
    QCOMPARE(s.users(), 4);
    // The first name keeps the case it was typed in, unlike the user name and the password.
    QCOMPARE(s.stored("concat(FirstName, '|', Role)", stored), QString::fromUtf8("Seán|ADMIN"));
    // now() is evaluated by the database, so the clock of the machine running the test plays no
    // part in the limit.
    QVERIFY(s.f.db.scalar("select Created >= now() - interval 1 minute from users where UserName = :u", {{"u", stored}})
                .toBool());
    // The hash of the upper-cased password, never the password.
    const QString hash = s.stored("password", stored);
    QVERIFY(hash.startsWith("$argon2id$"));
    QVERIFY(PasswordHash::verify(hash, QString::fromUtf8("SÉCRET")));
    QVERIFY(!hash.contains(QString::fromUtf8("SÉCRET"), Qt::CaseInsensitive));
    // Nothing here triggers Refresh, so creating the account must have reloaded the grid by
    // itself.
    QVERIFY(s.gridNames().contains(stored));

    // The new account logs in with what was typed.
    s.m->Loggoff1Click();
    QVERIFY(s.login(stored, QString::fromUtf8("sécret")));
    QCOMPARE(s.m->CurrentRole, QString("ADMIN"));
}

void TestAdmin::updateAndSetPassword()
{
    Site s;
    QVERIFY(s.login("ADMIN"));
    s.edit("Dave");
    TForm_UserEditor* e = s.editor();
    QVERIFY(e->isVisible());
    QCOMPARE(e->Lab_Username->text(), QString("Dave"));
    QCOMPARE(e->FirstName->text(), QString("David"));
    QCOMPARE(e->LastName->text(), QString("Jones"));
    QCOMPARE(e->Email->text(), QString("dave@example.org"));
    QCOMPARE(e->Position->text(), QString("Editor"));
    // Index 0 stands for Dave's stored role "user"; ADMIN's own account shows index 1 in
    // masterAccount.
    QCOMPARE(e->RadioGroup1->itemIndex(), 0);
    QVERIFY(e->RadioGroup1->isEnabled());
    // The two buttons are separate: Button2 saves the profile and role, Button1 sets the password.
    // Each starts disabled until something belonging to it is typed.
    QVERIFY(!e->Button2->isEnabled());
    QVERIFY(!e->Button1->isEnabled());

    // Set Password first: the window stays.
    typeText(e->new_pw, "  ");
    // Blanks are enough to enable the button; they are turned down on the click, and the stored
    // hash still matches "old" afterwards.
    QVERIFY(e->Button1->isEnabled());
    QTest::mouseClick(e->Button1, Qt::LeftButton);
    QCOMPARE(s.f.dialogs.messages, QStringList{"The password must not be empty."});
    QVERIFY(PasswordHash::verify(s.stored("password", "Dave"), "old"));
    type(e->new_pw, "n3w pw");
    QTest::mouseClick(e->Button1, Qt::LeftButton);
    // Still the one earlier refusal: a successful password change shows no message.
    QCOMPARE(s.f.dialogs.messages.size(), 1);
    QVERIFY(e->isVisible());
    QVERIFY(e->new_pw->text().isEmpty());
    QVERIFY(!e->Button1->isEnabled());
    const QString hash = s.stored("password", "Dave");
    // The password is upper-cased before hashing, so "n3w pw" is checked as "N3W PW".
    QVERIFY(PasswordHash::verify(hash, "N3W PW"));
    QVERIFY(!PasswordHash::verify(hash, "old"));

    type(e->FirstName, "Dai");
    QVERIFY(e->Button2->isEnabled());
    e->RadioGroup1->button(1)->click();
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    QVERIFY(!e->isVisible());
    // Reads the whole row to show that just the first name and the role changed, and that the
    // account name kept its mixed case.
    QCOMPARE(s.stored("concat(UserName, '|', FirstName, '|', LastName, '|', email, '|', Position, '|', Role)", "Dave"),
             QString("Dave|Dai|Jones|dave@example.org|Editor|ADMIN"));
    s.pickRow("Dave");
    // The grid shows the new first name without a Refresh, so saving must have reloaded it.
    QCOMPARE(s.admin()->currentValue("Firstname"), QString("Dai"));
    QCOMPARE(s.f.dialogs.messages.size(), 1);

    // The old password is gone, the new one logs in.
    s.m->Loggoff1Click();
    QVERIFY(!s.login("DAVE", "old"));
    // Logging in as "DAVE" reaches the account stored as "Dave", and the lower-case password works
    // although its upper-cased form was hashed.
    QVERIFY(s.login("DAVE", "n3w pw"));
    QCOMPARE(s.m->CurrentRole, QString("ADMIN"));
}

void TestAdmin::editUserForgetsTheTypedPassword()
{
    Site s;
    QVERIFY(s.login("ADMIN"));
    s.edit("Dave");
    TForm_UserEditor* e = s.editor();
    type(e->new_pw, "meant for dave");
    QVERIFY(e->Button1->isEnabled());

    // Another account chosen while the window is open: that password is not for it.
    s.pickRow("BOB");
    // The same window is reused for the second account, which is why text left from the first
    // could otherwise be applied to BOB.
    s.admin()->EditUser1Click();
    QCOMPARE(e->Lab_Username->text(), QString("BOB"));
    QVERIFY(e->new_pw->text().isEmpty());
    QVERIFY(!e->Button1->isEnabled());
    QVERIFY(PasswordHash::verify(s.stored("password", "BOB"), "pw"));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestAdmin::masterAccount()
{
    Site s;
    QVERIFY(s.login("ADMIN"));
    s.edit("ADMIN");
    TForm_UserEditor* e = s.editor();
    QCOMPARE(e->RadioGroup1->itemIndex(), 1);
    QVERIFY(!e->RadioGroup1->isEnabled());
    // This edit enables Button2; without it the click below would do nothing.
    type(e->Position, "Keeper");
    // Even a role the window should not offer is not written.
    e->RadioGroup1->setItemIndex(0);
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    // The new position shows that the update did run and left out the role alone, rather than
    // being refused as a whole.
    QCOMPARE(s.stored("concat(Position, '|', Role)", "ADMIN"), QString("Keeper|ADMIN"));

    s.pickRow("ADMIN");
    s.admin()->DeleteUser1->trigger();
    // The refusal is the only message, so the question whether to delete was not asked.
    QCOMPARE(s.f.dialogs.messages, QStringList{"You cannot delete the Master Admin Account"});
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
    QCOMPARE(s.users(), 3);
}

void TestAdmin::vanishedAccount()
{
    Site s;
    QVERIFY(s.login("ADMIN"));
    s.edit("Dave");
    TForm_UserEditor* e = s.editor();
    s.f.db.exec("delete from users where UserName = 'Dave'"); // by another administrator
    type(e->FirstName, "Ghost");
    QTest::mouseClick(e->Button2, Qt::LeftButton);
    type(e->new_pw, "secret");
    QTest::mouseClick(e->Button1, Qt::LeftButton);

    // Each button reports the missing account once: first the profile update, then the password
    // change.
    QCOMPARE(s.f.dialogs.messages,
             (QStringList{"The user account Dave no longer exists.", "The user account Dave no longer exists."}));
    QVERIFY(e->isVisible());
    QCOMPARE(e->FirstName->text(), QString("Ghost"));
    // ADMIN and BOB remain; saving must not bring the deleted account back.
    QCOMPARE(s.users(), 2);
}

void TestAdmin::deleteUser()
{
    Site s;
    ProjectData data(s.f.db);
    // Sets up three memberships, two in the first project and one in the second. The names are
    // spelled "DAVE" and "dave" while the account is "Dave", so removing them has to ignore case.
    const int first = data.project("First", "Dave", {"DAVE", "BOB"});
    data.project("Second", "BOB", {"dave"});
    const int c = data.catagory(first, "Cat");
    data.document(c, 2, "His document", 0, 0, "DAVE");
    QVERIFY(s.login("ADMIN"));
    s.m->CreateUser1Click();
    s.pickRow("Dave");
    // Answers the two coming questions in order: the first deletion is declined, the second
    // confirmed.
    s.f.dialogs.yesNoAnswers = {false, true};
    s.admin()->DeleteUser1->trigger();
    QCOMPARE(s.users(), 3);
    // Declining leaves the account and all three memberships in place.
    QCOMPARE(s.f.db.scalar("select count(*) from projectmembers").toInt(), 3);

    s.admin()->DeleteUser1->trigger();
    QCOMPARE(s.f.dialogs.messages,
             (QStringList{"Are you sure you want to delete user: Dave", "Are you sure you want to delete user: Dave"}));
    QCOMPARE(s.gridNames(), (QStringList{"ADMIN", "BOB"}));
    QCOMPARE(s.users(), 2);
    QSqlQuery q(s.f.db.connection());
    QVERIFY(q.exec("select concat(UserName, '/', ProjectID) from projectmembers"));
    QVERIFY(q.next());
    // One row is left, BOB in the first project; the next() below makes sure that nothing follows
    // it. Both of Dave's memberships went with his account.
    QCOMPARE(q.value(0).toString(), "BOB/" + QString::number(first));
    QVERIFY(!q.next());
    // Ownerships stay.
    QCOMPARE(s.f.db.scalar("select count(*) from requirements where Owner = 'DAVE'").toInt(), 1);
    QCOMPARE(s.f.db.scalar("select ProjectManager from projects where ProjectID = :p", {{"p", first}}).toString(),
             QString("Dave"));
}

void TestAdmin::logOffEmptiesWindowsAndHandlersRefuseOthers()
{
    Site s;
    QVERIFY(s.login("ADMIN"));
    s.edit("Dave");
    s.admin()->AddUser1->trigger();
    // Leaves the create window half filled, so that the emptiness checked after logging off is not
    // simply its initial state.
    QTest::keyClicks(s.creator()->username, "half");
    QTest::keyClicks(s.creator()->new_pw, "typed");
    s.m->Options1->trigger();
    // Makes sure the path was filled in to begin with; otherwise finding it empty later would
    // prove nothing.
    QVERIFY(!s.options()->CommonPath->text().isEmpty());

    s.m->Loggoff1Click();
    for (QWidget* window : std::initializer_list<QWidget*>{s.admin(), s.editor(), s.creator(), s.options()})
        QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
    QCOMPARE(s.admin()->mySQLQuery1->rowCount(), 0);
    for (QLineEdit* field : {s.editor()->FirstName, s.editor()->LastName, s.editor()->Email, s.editor()->Position,
                             s.editor()->new_pw, s.creator()->username, s.creator()->new_pw, s.creator()->FirstName,
                             s.options()->CommonPath, s.options()->Edit1})
        QVERIFY2(field->text().isEmpty(), qPrintable(field->objectName()));
    QVERIFY(s.editor()->Lab_Username->text().isEmpty());

    // The next user, not an administrator, reaches the windows' handlers some other way.
    QVERIFY(s.login("BOB"));
    // Kept for comparison: the hash must be identical after the calls below.
    const QString adminHash = s.stored("password", "ADMIN");
    TForm_UserEditor* e = s.editor();
    e->Lab_Username->setText("ADMIN");
    e->new_pw->setText("TAKEN");
    e->FirstName->setText("Mallory");
    // Calling the handlers directly bypasses disabled buttons and hidden windows, so each handler
    // has to check the role itself. The order of these seven calls is the order of the seven
    // messages expected below.
    e->Button1Click();
    e->Button2Click();
    TForm_UserCreate* c = s.creator();
    c->username->setText("EVIL");
    c->new_pw->setText("x");
    c->new_pw2->setText("x");
    c->Button2Click();
    s.admin()->EditUser1Click();
    s.admin()->AddUser1Click();
    s.admin()->DeleteUser1Click();
    s.admin()->refresh1Click();

    QCOMPARE(s.f.dialogs.messages, (QStringList{ChangeUsersRights, ChangeUsersRights, AddUsersRights, ChangeUsersRights,
                                                AddUsersRights, ChangeUsersRights, ChangeUsersRights}));
    QCOMPARE(s.stored("password", "ADMIN"), adminHash);
    // "Site" is the first name ADMIN has from the start; neither it nor the number of accounts may
    // change.
    QCOMPARE(s.stored("FirstName", "ADMIN"), QString("Site"));
    QCOMPARE(s.users(), 3);
    QVERIFY(!s.admin()->isVisible());
    QVERIFY(!s.creator()->isVisible());
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
}

void TestAdmin::optionsForAdministrator_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("documents in the database") << false;
    QTest::newRow("documents in the shared folder") << true;
}

void TestAdmin::optionsForAdministrator()
{
    QFETCH(bool, asFiles);
    Site s;
    // The row is changed when the main window already exists, so the expectations below hold only
    // if the settings are read at login or later.
    s.f.db.exec("update global_settings set SaveAsFiles = :f", {{"f", asFiles ? 1 : 0}});
    QVERIFY(s.login("ADMIN"));
    s.m->Options1->trigger();
    TTOptions* o = s.options();
    QVERIFY(o->isVisible());
    QVERIFY(o->AdminPanel->isEnabled());
    QCOMPARE(o->CommonPath->text(), s.f.db.sharedDir() + "/common");
    QCOMPARE(o->Edit1->text(), s.f.db.sharedDir() + "/documents");
    // Index 1 means documents kept as files, index 0 documents in the database. The folder field
    // is enabled in the first case alone, while the common path and the choice itself stay locked
    // in both.
    QCOMPARE(o->RadioGroup1->itemIndex(), asFiles ? 1 : 0);
    QCOMPARE(o->Edit1->isEnabled(), asFiles);
    QVERIFY(!o->CommonPath->isEnabled());
    QVERIFY(!o->RadioGroup1->isEnabled());

    // What is typed there changes nothing.
    o->Edit1->setText("/elsewhere");
    // Button1 closes the window without taking over the typed folder. That is checked in three
    // places: the main window's values, the database row and the field after reopening.
    QTest::mouseClick(o->Button1, Qt::LeftButton);
    QVERIFY(!o->isVisible());
    QCOMPARE(s.m->DocumentsDir, s.f.db.sharedDir() + "/documents");
    QCOMPARE(s.m->DocumentsAsFiles, asFiles);
    QCOMPARE(s.f.db.scalar("select documents from global_settings").toString(), s.f.db.sharedDir() + "/documents");
    // Opening the window again must refill the field, replacing the "/elsewhere" left in it.
    s.m->Options1Click();
    QCOMPARE(o->Edit1->text(), s.f.db.sharedDir() + "/documents");
    QTest::mouseClick(o->Button2, Qt::LeftButton);
    QVERIFY(!o->isVisible());
}

void TestAdmin::optionsForOthersStayEmpty()
{
    Site s;
    // With files switched on, the administrator's visit selects index 1, so a choice left over for
    // BOB would be told apart from the -1 expected below.
    s.f.db.exec("update global_settings set SaveAsFiles = 1");
    QVERIFY(s.login("ADMIN"));
    s.m->Options1Click();
    // The window is closed before logging off, so it must be emptied even when it is no longer
    // showing.
    QTest::mouseClick(s.options()->Button1, Qt::LeftButton);
    s.m->Loggoff1Click();
    QVERIFY(s.login("BOB"));
    s.m->Options1->trigger();

    TTOptions* o = s.options();
    QVERIFY(o->isVisible());
    QVERIFY(!o->AdminPanel->isEnabled());
    QVERIFY(o->CommonPath->text().isEmpty());
    QVERIFY(o->Edit1->text().isEmpty());
    // -1 means that neither choice is selected, so the window does not show BOB how documents are
    // stored.
    QCOMPARE(o->RadioGroup1->itemIndex(), -1);
    QTest::mouseClick(o->Button2, Qt::LeftButton);
    QVERIFY(!o->isVisible());
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestAdmin::about()
{
    Site s;
    // No login comes before this: About has to work without a user.
    s.m->About1->trigger();
    TAbout_Form* a = s.f.windows->About_Form;
    QVERIFY(a->isVisible());
    QCOMPARE(a->Label1->text(), QString("Vellumark"));
    // The blanks before the line breaks belong to the expected text, as the comparison is exact.
    QCOMPARE(a->Memo1->toPlainText(), QString("Team oriented collaboration tool \nproviding centralized access to \n"
                                              "shared documents and discussions."));
    QTest::mouseClick(a->Button1, Qt::LeftButton);
    QVERIFY(!a->isVisible());
}

// Creates the application object that the widgets need and runs the private slots in their
// declared order. The include after it supplies the meta-object code for the Q_OBJECT class
// defined in this source file.
QTEST_MAIN(TestAdmin)
#include "test_admin.moc"
