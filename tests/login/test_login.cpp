// Connection settings, the login window and check, presence and the status log.
#include "ClientFixture.h"
#include "ProjectData.h"
#include "Relay.h"
#include "StatementCount.h"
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
#include "login/ConnectionSettings.h"
#include "login/PasswordHash.h"
#include "login/TLog_Form.h"
#include "login/TLogin_Form.h"
#include "platform/Guard.h"
#include "projects/TCreateProjectsForm.h"
#include "richview/RichEditor.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {
QStringList items(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opens a project and selects its first category and then its first document, as a user does.
void openDocument(TVellumark* m, const QString& project)
{
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText(project));
    OutlineNode* root = m->ProjectTree->rootNode();
    QVERIFY(root && root->childCount() > 0 && root->child(0)->childCount() > 0);
    m->ProjectTree->setCurrentItem(root->child(0));
    m->ProjectTree->setCurrentItem(root->child(0)->child(0));
}

QStringList visibleWindows()
{
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            out << w->objectName();
    out.sort();
    return out;
}
} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void settingsValue_data();
    void settingsValue();
    void settingsFileRoundTrip();
    void loginSucceeds();
    void loginRefused_data();
    void loginRefused();
    void missingGlobalSettings();
    void plainPasswordIsReplacedByItsHash();
    void administratorLoginHashesDormantPasswords();
    void connectionFieldsTooShort();
    void unreachableServerLeavesLoginOpen();
    void logOffThenAnotherUser();
    void logOffLeavesNothingOfThePreviousUser();
    void logOffStopsWhenTheSettingsCannotBeRead();
    void presenceListsEachUserOnceAndDropsStaleOnes();
    void failedLoginAfterLogOffStampsNobody();
    void presencePollCarriesNamesOnly();
    void quietServerKeepsTheProgramResponsive();
    void droppedConnectionUnderAnIdleClient();
    void leavingClearsPresence_data();
    void leavingClearsPresence();
    void statusLogWritesOnlyWhileOpen();
    void settingsFileErrors();
    void failedSettingsWriteKeepsTheFile();
    void siteFileSettings_data();
    void siteFileSettings();
};

void TestLogin::settingsValue_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    const QString v255(255, 'a'), v256(256, 'b');
    const QString std = "UN:ADMIN#SQ:localhost#DB:Vellumark#DU:vmark#DP:##";
    QTest::newRow("user") << std << "UN:"
                          << "ADMIN";
    QTest::newRow("server") << std << "SQ:"
                            << "localhost";
    QTest::newRow("empty password") << std << "DP:"
                                    << "";
    QTest::newRow("missing key") << "UN:ADMIN#SQ:localhost##"
                                 << "DP:"
                                 << "";
    QTest::newRow("255 characters") << "UN:X#SQ:" + v255 + "#DB:d##"
                                    << "SQ:" << v255;
    QTest::newRow("256 characters") << "UN:X#SQ:" + v256 + "#DB:d##"
                                    << "SQ:"
                                    << "";
    QTest::newRow("key inside an earlier value") << "UN:XDB:INSIDE#SQ:s#DB:real#DU:u#DP:##"
                                                 << "DB:"
                                                 << "INSIDE";
    QTest::newRow("no closing mark") << "UN:ADMIN"
                                     << "UN:"
                                     << "";
}

void TestLogin::settingsValue()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(ConnectionSettings::readValue(line, key), value);
}

void TestLogin::settingsFileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.cfg");
    const ConnectionSettings s{"ADMIN", "localhost", "Vellumark", "vmark", ""};
    s.save(path);
    QCOMPARE(readAll(path), QByteArray("UN:ADMIN#SQ:localhost#DB:Vellumark#DU:vmark#DP:##\r\n"));
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    const auto back = ConnectionSettings::load(path);
    QVERIFY(back);
    QCOMPARE(back->toLine(), s.toLine());
    QVERIFY(!ConnectionSettings::load(dir.filePath("absent.cfg")));
}

void TestLogin::loginSucceeds()
{
    ClientFixture f;
    f.start();
    TVellumark* m = f.main();
    QVERIFY(f.loginForm()->isVisible());
    QVERIFY(!m->pan_Navigator->isVisibleTo(m));
    f.writeSettings();
    f.loginForm()->FormShow();
    QCOMPARE(f.loginForm()->windowTitle(), QString("Vellumark Login"));

    // Typed in lower case: shown, stored and compared in upper case.
    QTest::keyClicks(f.loginForm()->UserID, "admin");
    QCOMPARE(f.loginForm()->UserID->text(), QString("ADMIN"));
    QTest::keyClicks(f.loginForm()->Password, "admin");
    f.loginForm()->Button1->click();
    // Everything the new connection sent, the opening's own included; the reading counts itself.
    const qint64 sent = statementsSent(m) - 1;

    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QVERIFY2(sent <= 12, qPrintable(QString::number(sent)));
    QVERIFY(m->isVisible());
    QVERIFY(!f.loginForm()->isVisible());
    QVERIFY(m->pan_Navigator->isVisibleTo(m));
    QCOMPARE(m->CurrentUser, QString("ADMIN"));
    QCOMPARE(m->CurrentRole, QString("ADMIN"));
    QVERIFY(m->Timer1->isActive());
    QCOMPARE(m->Timer1->interval(), 30000);
    QCOMPARE(items(m->OnlineList), QStringList{"ADMIN"});
    QVERIFY(readAll(f.workingDir.filePath("defaults.cfg")).startsWith("UN:ADMIN#SQ:"));
    QVERIFY(!readAll(f.workingDir.filePath("defaults.cfg")).contains("#DP:#")); // the db password is kept
}

void TestLogin::loginRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << "ADMIN"
                                    << "NOPE";
    QTest::newRow("unknown user") << "NOBODY"
                                  << "ADMIN";
    QTest::newRow("empty password") << "ADMIN"
                                    << "";
}

void TestLogin::loginRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    ClientFixture f;
    f.db.exec("insert into projects (ProjectName, Description, ProjectManager) values ('Listed', '', 'ADMIN')");
    const auto users = [&f] {
        return f.db.scalar("select group_concat(concat_ws('/', UserName, password, lastPollRequest) order by UserName) "
                           "from users")
            .toString();
    };
    const QString usersBefore = users();
    f.start();
    f.writeSettings();
    QVERIFY(!f.login(user, password));
    QCOMPARE(f.dialogs.messages, QStringList{"Invalid User Name or Password. Try Again"});
    QVERIFY(f.loginForm()->isVisible());
    QVERIFY(!f.main()->Timer1->isActive());
    QCOMPARE(f.main()->CurrentRole, QString("USER"));
    QCOMPARE(f.main()->CurrentUser, QString());    // the typed name is not used
    QCOMPARE(f.loginForm()->UserID->text(), user); // fields stay as they are
    // The project list read while the password was checked is neither shown nor kept, and nothing
    // was written.
    QCOMPARE(f.main()->Combo_projects->count(), 0);
    QVERIFY(!f.main()->ProjectListAtLogin);
    QCOMPARE(users(), usersBefore);
    QCOMPARE(f.db.scalar("select count(*) from open_documents").toInt(), 0);

    f.dialogs.messages.clear();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    QCOMPARE(f.main()->Combo_projects->count(), 1);
    QCOMPARE(f.main()->Combo_projects->itemText(0), QString("Listed"));
}

void TestLogin::missingGlobalSettings()
{
    ClientFixture f;
    f.db.exec("delete from global_settings");
    f.start();
    f.writeSettings();
    QVERIFY(!f.login("ADMIN", "ADMIN"));
    QCOMPARE(f.dialogs.messages,
             (QStringList{"Cannot retrieve Global Settings", "Invalid User Name or Password. Try Again"}));
    QCOMPARE(f.main()->CurrentRole, QString("ADMIN"));
    QCOMPARE(f.main()->CurrentUser, QString());
}

void TestLogin::plainPasswordIsReplacedByItsHash()
{
    ClientFixture f;
    f.db.exec("insert into users (UserName, password, Role) values ('OLDTIMER', 'SECRET', 'user')");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("OLDTIMER", "SECRET"));
    QCOMPARE(f.main()->CurrentRole, QString("USER"));
    const QString stored = f.db.scalar("select password from users where UserName = 'OLDTIMER'").toString();
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(PasswordHash::verify(stored, "SECRET"));
    QVERIFY(!PasswordHash::verify(stored, "SECRET2"));
}

void TestLogin::administratorLoginHashesDormantPasswords()
{
    ClientFixture f;
    f.addUser("BOB", "PW");
    // Left in the clear by an older installation, their users never logged in since.
    f.db.exec("insert into users (UserName, password, Role) values ('DORMANT', 'Old Secret', 'USER'), "
              "('NOPASSWORD', '', 'USER')");
    auto plainLeft = [&f] {
        return f.db.scalar("select count(*) from users where password not like '$argon2%'").toInt();
    };
    f.start();
    f.writeSettings();
    TVellumark* m = f.main();
    m->Console1Click();

    // An ordinary user's login leaves other accounts alone.
    QVERIFY(f.login("BOB", "PW"));
    QCOMPARE(plainLeft(), 2);
    m->Loggoff1Click();

    m->Console1Click();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    QCOMPARE(plainLeft(), 0);
    const QStringList log = f.windows->Log_Form->Memo1->toPlainText().split('\n');
    QVERIFY2(log.contains("Passwords stored in the clear replaced by their hashes: 2"), qPrintable(log.join('|')));
    QVERIFY(f.dialogs.messages.isEmpty());

    // Each still logs in with the password as before, compared in upper case.
    const QList<QPair<QString, QString>> logins{{"DORMANT", "old secret"}, {"NOPASSWORD", ""}, {"BOB", "PW"}};
    for (const auto& [user, password] : logins) {
        m->Loggoff1Click();
        QVERIFY2(f.login(user, password), qPrintable(user));
    }
    m->Loggoff1Click();
    QVERIFY(!f.login("DORMANT", "Old Secret!"));
    QCOMPARE(f.dialogs.messages, QStringList{"Invalid User Name or Password. Try Again"});
}

void TestLogin::connectionFieldsTooShort()
{
    ClientFixture f;
    f.start();
    TLogin_Form* l = f.loginForm();
    QCOMPARE(l->size(), QSize(379, 157));
    QVERIFY(!l->GroupBox1->geometry().intersects(l->rect())); // below the visible area
    l->Button2->click();
    QCOMPARE(l->windowHeight(), TLogin_Form::ExpandedHeight);
    QVERIFY(l->rect().contains(l->GroupBox1->geometry()));
    l->Button2->click();
    QCOMPARE(l->windowHeight(), TLogin_Form::CollapsedHeight);

    l->Edit2->setText("x"); // one character is refused
    l->UserID->setText("ADMIN");
    l->Button1->click();
    QCOMPARE(f.dialogs.messages, QStringList{"You must supply the connection parameters to the mySQL database - "
                                             "Please contact your system administrator"});
    QCOMPARE(l->windowHeight(), TLogin_Form::ExpandedHeight);
    QVERIFY(!f.main()->mySQLDatabase1.isOpen());
    // The file was written before the check.
    QVERIFY(readAll(f.workingDir.filePath("defaults.cfg")).startsWith("UN:ADMIN#SQ:x#DB:Vellumark#DU:vmark#DP:##"));

    // A settings file without a server key empties the field.
    QFile cfg(f.workingDir.filePath("defaults.cfg"));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write("UN:ADMIN#DB:Vellumark#DU:vmark##\r\n");
    cfg.close();
    l->FormShow();
    QCOMPARE(l->Edit2->text(), QString());
    QCOMPARE(l->Edit4->text(), QString());
}

void TestLogin::unreachableServerLeavesLoginOpen()
{
    ClientFixture f;
    f.start();
    TLogin_Form* l = f.loginForm();
    // A loopback port where nothing listens: refused at once.
    l->Edit2->setText("127.0.0.1:1");
    l->UserID->setText("ADMIN");
    l->Password->setText("ADMIN");
    l->Button1->click();
    const QStringList errors = f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("127.0.0.1"), qPrintable(errors.first()));
    QVERIFY(l->isVisible());
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // The next attempt with the right server works.
    f.writeSettings();
    f.dialogs.messages.clear();
    QVERIFY(f.login("ADMIN", "ADMIN"));
}

void TestLogin::logOffThenAnotherUser()
{
    ClientFixture f;
    f.addUser("BOB", "PW");
    f.start();
    f.writeSettings("ADMIN");
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();

    m->Loggoff1Click();
    QVERIFY(f.loginForm()->isVisible());
    QVERIFY(!m->isVisible());
    QCOMPARE(f.loginForm()->UserID->text(), QString()); // the file's user name is offered only at start
    QCOMPARE(m->CurrentUser, QString());
    QCOMPARE(m->CurrentRole, QString("USER"));
    QVERIFY(m->Timer1->isActive()); // presence keeps polling
    QVERIFY(m->mySQLDatabase1.isOpen());

    QVERIFY(f.login("BOB", "PW"));
    QCOMPARE(m->CurrentUser, QString("BOB"));
    QCOMPARE(m->CurrentRole, QString("USER"));

    // After a log off the open connection refuses other settings.
    m->Loggoff1Click();
    f.loginForm()->Edit2->setText("elsewhere");
    f.loginForm()->UserID->setText("BOB");
    f.loginForm()->Password->setText("PW");
    f.loginForm()->Button1->click();
    QCOMPARE(f.dialogs.takeErrors(), QStringList{"Cannot perform this operation on an open database"});
    QVERIFY(f.loginForm()->isVisible());
}

void TestLogin::presenceListsEachUserOnceAndDropsStaleOnes()
{
    ClientFixture f;
    f.addUser("BOB", "PW");
    f.addUser("CAROL", "PW");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("BOB", "PW"));
    auto other = f.startAnother(); // BOB again, on another workstation
    QVERIFY(ClientFixture::login(*other, "BOB", "PW"));
    auto third = f.startAnother();
    QVERIFY(ClientFixture::login(*third, "CAROL", "PW"));

    f.main()->Timer1Timer();
    QCOMPARE(items(f.main()->OnlineList), (QStringList{"BOB", "CAROL"}));

    // CAROL's client stopped stamping six minutes ago.
    f.db.exec("update users set lastPollRequest = now() - interval 6 minute where UserName = 'CAROL'");
    f.main()->Refresh1Click();
    QCOMPARE(items(f.main()->OnlineList), QStringList{"BOB"});

    // Nobody online at all: the list keeps its last items.
    f.db.exec("update users set lastPollRequest = now() - interval 6 minute");
    f.main()->Loggoff1Click(); // the poll now stamps no one
    f.main()->Timer1Timer();
    QCOMPARE(items(f.main()->OnlineList), QStringList{"BOB"});
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestLogin::statusLogWritesOnlyWhileOpen()
{
    ClientFixture f;
    f.start();
    f.writeSettings();
    TLog_Form* log = f.windows->Log_Form;
    // Opened from the empty main window before the login: the line goes under the earlier ones.
    f.main()->Console1Click();
    QVERIFY(log->isVisible());
    QVERIFY(f.login("ADMIN", "ADMIN"));
    QCOMPARE(log->Memo1->toPlainText(), QString("Memo1\nLogged IN"));
    // Log Off closes it with the other windows of the session; hidden, it is not written.
    f.main()->Loggoff1Click();
    QVERIFY(!log->isVisible());
    QVERIFY(f.login("ADMIN", "ADMIN"));
    QCOMPARE(log->Memo1->toPlainText(), QString("Memo1\nLogged IN"));

    f.main()->Console1Click();
    QVERIFY(log->isVisible());
    log->clear1->trigger();
    QCOMPARE(log->Memo1->toPlainText(), QString());
    f.main()->Console1Click();
    QVERIFY(!log->isVisible());
}

void TestLogin::logOffLeavesNothingOfThePreviousUser()
{
    ClientFixture f;
    ProjectData data(f.db);
    const int p = data.project("Plan", "ADMIN", {"ADMIN"});
    data.document(data.catagory(p, "Cat", "Secret plans"), 2, "Doc");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    openDocument(m, "Plan");
    QCOMPARE(m->Edit_RequireMentName->text(), QString("Doc"));
    QCOMPARE(m->CatagoryDescription->toPlainText(), QString("Secret plans"));
    QVERIFY(m->member_list->count() > 0);
    // What later parts fill: an unread message and an attachment.
    m->ListBox1->addItem("Re: the budget");
    m->GroupBox_Unread->show();
    new QTreeWidgetItem(m->ListView1, QStringList{"https://example.com/plan"});
    // Every window the session could have opened.
    m->LastModified1Click();
    m->Console1Click();
    const AppWindows& w = *f.windows;
    for (QWidget* window : std::initializer_list<QWidget*>{
             w.Disc_Entry_Form, w.Disc_entry_Child_Form, w.CreateProjectsForm, w.Form_CreateRequirement,
             w.UserAdmin_form, w.About_Form, w.Dialog_attach, w.Form_UserEditor, w.Form_UserCreate, w.TOptions})
        window->show();

    m->Loggoff1->trigger();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(visibleWindows(), QStringList{"Login_Form"});
    QCOMPARE(w.Recent_upd_form->mySQLQuery1->rowCount(), 0);
    QCOMPARE(m->ProjectTree->topLevelItemCount(), 0);
    QCOMPARE(m->Combo_projects->count(), 0);
    QCOMPARE(m->ListBox1->count(), 0);
    QCOMPARE(m->ListView1->topLevelItemCount(), 0);
    QVERIFY(m->RichEdit1->toPlainText().isEmpty());
    QCOMPARE(m->CurrentDocumentID, 0);
    const QStringList fields{
        m->Edit_RequireMentName->text(),      m->Combo_Owner->currentText(),        m->ProjectName->text(),
        m->ProjectManager->currentText(),     m->ProjectDescription->toPlainText(), m->CatagoryName->text(),
        m->CatagoryDescription->toPlainText()};
    QCOMPARE(fields, (QStringList{"", "Select....", "", "", "", "", ""}));
    QCOMPARE(m->Combo_Owner->count(), 0);
    QCOMPARE(m->member_list->count() + m->non_list->count(), 0);
    QVERIFY(!m->pan_Navigator->isVisibleTo(m));
    QVERIFY(!m->Pan_Content->isVisibleTo(m));
}

void TestLogin::logOffStopsWhenTheSettingsCannotBeRead()
{
    ClientFixture f;
    ProjectData data(f.db);
    const int p = data.project("Plan", "ADMIN", {"ADMIN"});
    data.document(data.catagory(p, "Cat"), 2, "Doc");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    openDocument(m, "Plan");
    m->LastModified1Click();
    // A folder where the file should be: it cannot be read, even by root.
    QVERIFY(QFile::remove(f.workingDir.filePath("defaults.cfg")));
    QVERIFY(QDir(f.workingDir.path()).mkdir("defaults.cfg"));

    m->Loggoff1->trigger();
    const QStringList errors = f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("defaults.cfg"), qPrintable(errors.first()));
    // Stopped before anything was cleared: the user is still logged in, as they were.
    QCOMPARE(m->CurrentUser, QString("ADMIN"));
    QVERIFY(m->isVisible());
    QVERIFY(!f.loginForm()->isVisible());
    QVERIFY(f.windows->Recent_upd_form->isVisible());
    QCOMPARE(m->Combo_projects->currentText(), QString("Plan"));
    QCOMPARE(m->ProjectTree->currentNode()->text(0), QString("Doc"));
    QCOMPARE(m->Edit_RequireMentName->text(), QString("Doc"));
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestLogin::failedLoginAfterLogOffStampsNobody()
{
    ClientFixture f;
    f.addUser("BOB", "PW");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    m->Loggoff1Click();
    QVERIFY(!f.login("BOB", "WRONG"));
    QCOMPARE(m->CurrentUser, QString());

    // The presence tick runs on after Log Off; it stamps nobody.
    f.db.exec("update users set lastPollRequest = NULL");
    QVERIFY(m->Timer1->isActive());
    m->Timer1Timer();
    QCOMPARE(f.db.scalar("select count(*) from users where lastPollRequest is not null").toInt(), 0);
    QCOMPARE(f.dialogs.messages, QStringList{"Invalid User Name or Password. Try Again"});
}

void TestLogin::presencePollCarriesNamesOnly()
{
    ClientFixture f;
    f.addUser("BOB", "PW");
    f.db.exec("update users set lastPollRequest = now() where UserName = 'BOB'");
    Relay relay(f.db.server().host, f.db.server().port);
    f.start();
    f.writeSettings({}, relay.address());
    QVERIFY(f.login("ADMIN", "ADMIN"));
    relay.takeFromServer();

    f.main()->Timer1Timer();
    const QByteArray poll = relay.takeFromServer();
    QCOMPARE(items(f.main()->OnlineList), (QStringList{"ADMIN", "BOB"}));
    QVERIFY(poll.contains("BOB"));
    // Neither the column nor any user's hash reaches the client.
    QVERIFY(!poll.contains("$argon2"));
    QVERIFY(!poll.toLower().contains("password"));
}

void TestLogin::quietServerKeepsTheProgramResponsive()
{
    ClientFixture f;
    Relay relay(f.db.server().host, f.db.server().port);
    f.start();
    f.writeSettings({}, relay.address());
    TVellumark* m = f.main();
    // Two seconds stand for the real connect and read timeouts (30 s and a minute), well above what
    // counts as a quick failure; the retry interval is long enough never to run out while the test runs.
    m->mySQLDatabase1.setTiming(
        {.connectSeconds = 2, .readWriteSeconds = 2, .retrySeconds = 3600, .quickFailureMilliseconds = 500});
    QVERIFY(f.login("ADMIN", "ADMIN"));
    m->Console1Click();
    const QString retrying = "Connection to the database lost; retrying";

    // The cable is pulled: nothing answers and nothing is refused. The next tick gives up after the
    // read timeout; nobody may be at the workstation, so it opens no box.
    relay.freeze();
    const qint64 sentBeforeTick = relay.receivedFromClients();
    m->Timer1Timer();
    QTRY_VERIFY(relay.receivedFromClients() > sentBeforeTick); // the tick's statement went out, unanswered
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(m->StatusPanel0->text(), retrying);
    QVERIFY(!f.windows->Log_Form->Memo1->toPlainText().split('\n').last().isEmpty());

    // What the user does shows its error: the next statement tries to reconnect, once (a connection
    // the silent server accepts). The ticks that come while that box is open send nothing.
    int ticksWhileOpen = 0;
    int connectionsWhileOpen = -1;
    qint64 bytesWhileOpen = -1;
    f.dialogs.whileErrorShown = [&] {
        const int connections = relay.accepted();
        const qint64 bytes = relay.receivedFromClients();
        QSignalSpy ticks(m->Timer1, &QTimer::timeout);
        m->Timer1->start(1);
        while (ticks.size() < 3 && ticks.wait(10000)) {
        }
        ticksWhileOpen = ticks.size();
        m->Timer1->stop();
        connectionsWhileOpen = relay.accepted() - connections;
        bytesWhileOpen = relay.receivedFromClients() - bytes;
    };
    const int connectionsBefore = relay.accepted();
    m->Refresh1->trigger();
    QCOMPARE(f.dialogs.errors.size(), 1);
    QTRY_COMPARE(relay.accepted(), connectionsBefore + 1);
    QCOMPARE(ticksWhileOpen, 3);
    QCOMPARE(connectionsWhileOpen, 0);
    QCOMPARE(bytesWhileOpen, qint64(0));

    // Until the retry interval has passed, statements fail at once with that error: clicks and a
    // window that reads when shown show it, the tick only says it in the status bar. None of them
    // tries the server, so none of them waits.
    const qint64 bytesBefore = relay.receivedFromClients();
    m->Refresh1->trigger();
    runGuarded([m] { m->Timer1Timer(); });
    m->LastModified1->trigger();
    QCOMPARE(f.dialogs.errors.size(), 3);
    QCOMPARE(f.dialogs.errors.mid(1), QStringList(2, f.dialogs.errors[0]));
    QCOMPARE(relay.accepted(), connectionsBefore + 1);
    QCOMPARE(relay.receivedFromClients(), bytesBefore);
    QCOMPARE(m->StatusPanel0->text(), retrying);
    QVERIFY(QApplication::overrideCursor() == nullptr);
    f.windows->Recent_upd_form->hide();

    // The server is back; once the interval has passed, the tick reconnects and all works again.
    relay.resume();
    m->mySQLDatabase1.setTiming({.connectSeconds = 2, .readWriteSeconds = 2, .retrySeconds = 0});
    m->Timer1Timer();
    QCOMPARE(m->StatusPanel0->text(), QString("Ready"));
    QCOMPARE(items(m->OnlineList), QStringList{"ADMIN"});
    m->Refresh1->trigger();
    m->LastModified1->trigger();
    QCOMPARE(f.dialogs.takeErrors().size(), 3);
}

void TestLogin::droppedConnectionUnderAnIdleClient()
{
    ClientFixture f;
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    m->Console1Click();
    // The server drops the client's connection, as a restart does; the next tick meets the drop.
    const QVariant client = f.db.scalar(
        "select id from information_schema.processlist where db = database() and id <> connection_id()");
    QVERIFY(client.isValid());
    f.db.exec("kill connection " + client.toString());

    m->Timer1Timer();
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(m->StatusPanel0->text(), QString("Connection to the database lost; retrying"));
    const QString logged = f.windows->Log_Form->Memo1->toPlainText().split('\n').last();
    QVERIFY2(logged.contains("connection", Qt::CaseInsensitive) || logged.contains("gone away"), qPrintable(logged));

    // The next tick reconnects: the status bar is back to "Ready" and nobody was asked anything.
    m->Timer1Timer();
    QCOMPARE(m->StatusPanel0->text(), QString("Ready"));
    QCOMPARE(items(m->OnlineList), QStringList{"ADMIN"});
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestLogin::leavingClearsPresence_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Log Off") << "log off";
    QTest::newRow("Exit") << "exit";
    QTest::newRow("closing the main window") << "close";
}

void TestLogin::leavingClearsPresence()
{
    QFETCH(QString, how);
    ClientFixture f;
    f.addUser("BOB", "PW");
    ProjectData data(f.db);
    const int p = data.project("Plan", "ADMIN", {"ADMIN", "BOB"});
    data.document(data.catagory(p, "Cat"), 2, "Doc");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("BOB", "PW"));
    TVellumark* bob = f.main();
    openDocument(bob, "Plan");
    auto other = f.startAnother();
    QVERIFY(ClientFixture::login(*other, "ADMIN", "ADMIN"));
    TVellumark* admin = other->Vellumark;
    openDocument(admin, "Plan");
    QCOMPARE(items(admin->OnlineList), (QStringList{"ADMIN", "BOB"}));
    QCOMPARE(admin->Label_AlsoOpenBy->text(), QString("Also open by: BOB"));

    if (how == "log off") {
        bob->Loggoff1->trigger();
    }
    else {
        // Exit and closing end the program's run loop.
        QTimer::singleShot(0, bob, [bob, how] { how == "exit" ? bob->ExitMenu->trigger() : void(bob->close()); });
        QTimer timeout;
        timeout.callOnTimeout([] { QCoreApplication::exit(1); });
        timeout.start(10000);
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // Gone at the other workstation's next tick, not minutes later.
    admin->Timer1Timer();
    QCOMPARE(items(admin->OnlineList), QStringList{"ADMIN"});
    QVERIFY(admin->Label_AlsoOpenBy->isHidden());
    QCOMPARE(f.db.scalar("select count(*) from open_documents where UserName = 'BOB'").toInt(), 0);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestLogin::settingsFileErrors()
{
    ClientFixture f;
    f.start();
    // A folder where the file should be: neither readable nor writable as a file, even for root.
    QVERIFY(QDir(f.workingDir.path()).mkdir("defaults.cfg"));
    f.loginForm()->hide();
    f.loginForm()->show();
    QStringList errors = f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("defaults.cfg"), qPrintable(errors.first()));

    f.loginForm()->UserID->setText("ADMIN");
    f.loginForm()->Password->setText("ADMIN");
    f.loginForm()->Button1->click();
    errors = f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("defaults.cfg"), qPrintable(errors.first()));
    QVERIFY(!f.main()->mySQLDatabase1.isOpen()); // stopped before connecting
    QVERIFY(f.loginForm()->isVisible());
}

void TestLogin::failedSettingsWriteKeepsTheFile()
{
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit to make the write fail");
#else
    ClientFixture f;
    f.start();
    f.writeSettings("ADMIN");
    const QString path = f.workingDir.filePath("defaults.cfg");
    const QByteArray before = readAll(path);
    QVERIFY(before.contains("#DP:"));

    // Files of this process may not grow past a few bytes: the new settings cannot be written.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 8;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    f.loginForm()->UserID->setText("BOB");
    f.loginForm()->Button1->click();
    setrlimit(RLIMIT_FSIZE, &old);

    const QStringList errors = f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("defaults.cfg"), qPrintable(errors.first()));
    QCOMPARE(readAll(path), before);
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QVERIFY(!f.main()->mySQLDatabase1.isOpen());
#endif
}

void TestLogin::siteFileSettings_data()
{
    QTest::addColumn<int>("saveAsFiles");
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << true;
}

void TestLogin::siteFileSettings()
{
    QFETCH(int, saveAsFiles);
    QFETCH(bool, asFiles);
    ClientFixture f;
    f.db.exec("update global_settings set SaveAsFiles = :n, documents = 'D:/docs'", {{"n", saveAsFiles}});
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    QCOMPARE(f.main()->DocumentsAsFiles, asFiles);
    QCOMPARE(f.main()->DocumentsDir, QString("D:/docs"));
    QVERIFY(f.main()->AttachmentsDir.endsWith("/attachments"));
}

QTEST_MAIN(TestLogin)
#include "test_login.moc"
