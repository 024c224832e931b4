// Start-up: the windows, the main window's frame and menus, the clean-up batch, the handler guard.
#include "ClientFixture.h"
#include "activity/TDialog_attach.h"
#include "activity/TRecent_upd_form.h"
#include "admin/TAbout_Form.h"
#include "admin/TForm_UserCreate.h"
#include "admin/TForm_UserEditor.h"
#include "admin/TTOptions.h"
#include "admin/TUserAdmin_form.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "discussions/TDisc_Entry_Form.h"
#include "discussions/TDisc_entry_Child_Form.h"
#include "documents/TForm_CreateRequirement.h"
#include "login/TLog_Form.h"
#include "login/TLogin_Form.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"
#include "projects/TCreateProjectsForm.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <QtTest>

// A control whose change runs its handler at once.
class Control : public QObject {
    Q_OBJECT
signals:
    void changed();
};

namespace {
// A menu as "caption" lines, "-" for a separator, submenus indented.
QStringList describe(const QMenu* menu, const QString& indent = {})
{
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << indent + "-";
        else
            out << indent + a->text() + (a->isEnabled() ? "" : " (disabled)");
        if (a->menu())
            out << describe(a->menu(), indent + "  ");
    }
    return out;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestApp : public QObject {
    Q_OBJECT
private slots:
    void windowsInOrder();
    void mainWindowAfterStart();
    void mainMenu();
    void rightClickMenus();
    void cleanupBatchWrittenThenRun();
    void guardShowsErrorAndRestoresCursor();
    void innerHandlerPassesItsErrorOn();
    void handlerInADialogsLoopLeavesTheOuterCursor();
    void refusedStatementMidHandlerKeepsProgramRunning();
    void closingEitherWindowEndsProgram();
    void messageBoxesShowMarkupLiterally_data();
    void messageBoxesShowMarkupLiterally();
};

void TestApp::windowsInOrder()
{
    ClientFixture f;
    f.start();
    const AppWindows& w = *f.windows;
    const QList<QPair<QWidget*, QString>> expected = {
        {static_cast<QWidget*>(w.Vellumark), "Vellumark"},
        {static_cast<QWidget*>(w.Disc_Entry_Form), "Create a New Discussion Item"},
        {static_cast<QWidget*>(w.Disc_entry_Child_Form), "Discussion Item Reply Entry Form"},
        {static_cast<QWidget*>(w.CreateProjectsForm), "Create New Project Form"},
        {static_cast<QWidget*>(w.Form_CreateRequirement), "Create Document"},
        {static_cast<QWidget*>(w.Login_Form), "Login "},
        {static_cast<QWidget*>(w.UserAdmin_form), "User Account Administration"},
        {static_cast<QWidget*>(w.Log_Form), "Log_Form"},
        {static_cast<QWidget*>(w.About_Form), ""},
        {static_cast<QWidget*>(w.Dialog_attach), "Attachment Add/Edit"},
        {static_cast<QWidget*>(w.Form_UserEditor), "Update User Account"},
        {static_cast<QWidget*>(w.Form_UserCreate), "Create New User Account"},
        {static_cast<QWidget*>(w.Recent_upd_form), "Recent Updates"},
        {static_cast<QWidget*>(w.TOptions), "Options"},
    };
    for (const auto& [window, caption] : expected) {
        QVERIFY(window);
        if (window != static_cast<QWidget*>(w.Login_Form)) // its caption is replaced when shown
            QCOMPARE(window->windowTitle(), caption);
    }
    QCOMPARE(w.Login_Form->windowTitle(), QString("Vellumark Login"));
    QVERIFY(w.Login_Form->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(w.Login_Form->isVisible());

    // The platform is given the captions alone. It adds an application display name to every
    // title that does not end with it, so none may be set apart from the application's name.
    // Before a login, the windows that read rows when shown say that there is no connection.
    QStringList readWhenShown;
    for (auto [window, caption] : expected) {
        if (window == static_cast<QWidget*>(w.Login_Form))
            caption = "Vellumark Login";
        window->show();
        QVERIFY(window->windowHandle());
        QCOMPARE(window->windowHandle()->title(), caption);
        if (const QStringList errors = f.dialogs.takeErrors(); !errors.isEmpty()) {
            QCOMPARE(errors, QStringList{"Not connected to the database"});
            readWhenShown << caption;
        }
    }
    QCOMPARE(readWhenShown, (QStringList{"User Account Administration", "Recent Updates"}));
    const QString name = QGuiApplication::applicationName();
    QGuiApplication::setApplicationName("another name");
    const QString displayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationName(name);
    QCOMPARE(displayName, QString("another name"));

    // The login window has its close button (closing it ends the program).
    QVERIFY(w.Login_Form->windowHandle()->flags() & Qt::WindowCloseButtonHint);
}

void TestApp::mainWindowAfterStart()
{
    ClientFixture f;
    f.start();
    TVellumark* m = f.main();
    QCOMPARE(m->ProductTitle, QString("Vellumark"));
    QCOMPARE(m->CurrentUser, QString());
    QCOMPARE(m->CurrentRole, QString("USER"));
    QCOMPARE(m->CurrentProjectID, 0);
    QVERIFY(m->isVisible());
    QCOMPARE(m->frameGeometry(), QRect(100, 10, 964, 817)); // title bar and borders included
    QVERIFY(!m->pan_Navigator->isVisibleTo(m));
    QVERIFY(!m->Pan_Content->isVisibleTo(m));
    QVERIFY(!m->Timer1->isActive());
    QVERIFY(m->WorkDir.startsWith(QDir::toNativeSeparators(f.programDir.path())));
    QVERIFY(m->WorkDir.endsWith(QDir::separator()));
    QVERIFY(m->cmbFont->count() > 0);
    QCOMPARE(m->speedPanel->height(), 46);
    m->Pan_Content->show(); // as when a document is selected
    m->Pan_Project_Overview->hide();
    m->Pan_Req_Panel->show();
    QTRY_COMPARE(m->Splitter_Req->sizes().value(0), 250); // the tabs above the editor
    QCOMPARE(m->StatusPanel0->text(), QString("Ready"));
    QCOMPARE(m->StatusPanel0->width(), 500);
    QCOMPARE(m->StatusPanel1->text(), QString("Halcyra"));
    QVERIFY(m->btnNew->isHidden() && m->btnOpen->isHidden() && m->SpeedButton1->isHidden());
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestApp::mainMenu()
{
    ClientFixture f;
    f.start();
    QStringList menus;
    for (QAction* a : f.main()->menuBar()->actions())
        menus << a->text();
    QCOMPARE(menus, (QStringList{"File", "Reports", "Tools", "Help"}));
    QCOMPARE(describe(f.main()->FileMenu),
             (QStringList{"New Project", "  Empty Project", "  Business Plan ", "  Concept - Brainstorming",
                          "  Marketing Plan", "  Software Project", "Open Project (disabled)", "-", "Save", "Save As",
                          "Export as PDF...", "-", "Print Setup", "Print", "-", "Log Off Identity", "Exit"}));
    QCOMPARE(describe(f.main()->Reports1),
             (QStringList{"Formatted Project Document", "Project Document as PDF..."}));
    QCOMPARE(describe(f.main()->Tools1),
             (QStringList{"Last Modified", "Admin", "  User Management", "  Delete project", "-", "Options", "-",
                          "Search...", "Build Search Index"}));
    QCOMPARE(describe(f.main()->Help1), (QStringList{"Console", "-", "About"}));
    QCOMPARE(f.main()->SoftwareDevelopment2->statusTip(),
             QString("Use for Software, Website or Creative development Projects"));
}

void TestApp::rightClickMenus()
{
    ClientFixture f;
    f.start();
    TVellumark* m = f.main();
    QCOMPARE(describe(m->PopupMenu1),
             (QStringList{"New Document", "New Sub-Document", "Delete Document", "-", "Add Catagory", "Delete Catagory",
                          "-", "Expand All", "Collapse All", "Refresh"}));
    QCOMPARE(describe(m->AttachmentsPopup),
             (QStringList{"Add URL", "Add File", "Add Text (disabled)", "Edit (disabled)", "-", "Delete"}));
    QCOMPARE(describe(m->OnlinePopup), QStringList{"Refresh"});
    QCOMPARE(describe(m->EditorPopup), (QStringList{"Bold", "Italic", "Underline"}));
}

void TestApp::cleanupBatchWrittenThenRun()
{
    ClientFixture f;
    const QDir dir(f.programDir.path());
    writeFile(dir.filePath("vm_report1.rvf"), "x");
    writeFile(dir.filePath("vm_noext"), "x");
    writeFile(dir.filePath("prmOut.rvf"), "x");
    writeFile(dir.filePath("keep.txt"), "x");
    writeFile(f.workingDir.filePath("other.rvf"), "x"); // another folder is never touched

    f.start(); // first start in this folder: written, not run
    QFile batch(dir.filePath("vmcleanup.bat"));
    QVERIFY(batch.open(QIODevice::ReadOnly));
    QCOMPARE(batch.readAll(), QByteArray("erase vm_*.*\r\nerase *.rvf\r\n"));
    batch.close();
    QVERIFY(dir.exists("vm_report1.rvf") && dir.exists("prmOut.rvf"));

    f.windows.reset();
    f.start(); // second start: run
    QVERIFY(!dir.exists("vm_report1.rvf"));
    QVERIFY(!dir.exists("vm_noext"));
    QVERIFY(!dir.exists("prmOut.rvf"));
    QVERIFY(dir.exists("keep.txt"));
    QVERIFY(dir.exists("vmcleanup.bat"));
    QVERIFY(QFile::exists(f.workingDir.filePath("other.rvf")));

    // Log Off runs it too.
    writeFile(dir.filePath("TempReq.rvf"), "x");
    f.main()->Loggoff1Click();
    QVERIFY(!dir.exists("TempReq.rvf"));
}

void TestApp::guardShowsErrorAndRestoresCursor()
{
    ClientFixture f;
    const bool ok = runGuarded([] {
        HourglassCursor hourglass;
        HourglassCursor nested;
        throw FileError("Cannot open file \"x\".");
    });
    QVERIFY(!ok);
    QCOMPARE(f.dialogs.takeErrors(), QStringList{"Cannot open file \"x\"."});
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(runGuarded([] {}));
}

void TestApp::innerHandlerPassesItsErrorOn()
{
    ClientFixture f;
    // A control that the handler changes runs its own handler at once, inside the outer one. Its
    // signal is our own: Qt's GUI libraries are built without exceptions, so an error passing
    // through their frames skips their cleanups (the sanitizer build sees QAction's guard leak).
    Control control;
    QObject::connect(&control, &Control::changed, guarded([] { throw FileError("Cannot open file \"y\"."); }));
    bool wentOn = false;
    const bool ok = runGuarded([&] {
        HourglassCursor hourglass;
        emit control.changed();
        wentOn = true;
    });
    QVERIFY(!ok);
    QVERIFY(!wentOn); // the outer handler stopped at that step
    QCOMPARE(f.dialogs.takeErrors(), QStringList{"Cannot open file \"y\"."});
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestApp::handlerInADialogsLoopLeavesTheOuterCursor()
{
    ClientFixture f;
    Qt::CursorShape during = Qt::ArrowCursor;
    const bool ok = runGuarded([&] {
        HourglassCursor hourglass;
        // A dialog's event loop runs other handlers, such as the timer's: one that fails shows its
        // own box there and goes no further; the outer handler's hourglass stays.
        QTimer tick;
        tick.setSingleShot(true);
        QObject::connect(&tick, &QTimer::timeout, guarded([] { throw DatabaseError("Lost connection"); }));
        QEventLoop dialogLoop;
        QObject::connect(&tick, &QTimer::timeout, &dialogLoop, &QEventLoop::quit, Qt::QueuedConnection);
        tick.start(0);
        dialogLoop.exec();
        during = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
    });
    QVERIFY(ok);
    QCOMPARE(f.dialogs.takeErrors(), QStringList{"Lost connection"});
    QCOMPARE(during, Qt::WaitCursor);
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestApp::refusedStatementMidHandlerKeepsProgramRunning()
{
    ClientFixture f;
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    // A statement the server refuses, inside a handler run from Qt: its text in a message box.
    f.db.exec("drop table projects");
    QTimer::singleShot(0, f.main(), guarded([&f] {
                           HourglassCursor hourglass;
                           Query q(f.main()->mySQLDatabase1, "select * from projects");
                           q.open();
                       }));
    QTRY_COMPARE(f.dialogs.errors.size(), 1);
    const QString error = f.dialogs.takeErrors().first();
    QVERIFY2(error.contains("projects"), qPrintable(error));
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // The next action works.
    f.main()->Refresh1Click();
    QCOMPARE(f.main()->OnlineList->count(), 1);
}

void TestApp::closingEitherWindowEndsProgram()
{
    ClientFixture f;
    f.start();
    for (QWidget* window : {static_cast<QWidget*>(f.loginForm()), static_cast<QWidget*>(f.main())}) {
        QTimer::singleShot(0, window, [window] { window->close(); });
        QTimer timeout;
        timeout.callOnTimeout([] { QCoreApplication::exit(1); });
        timeout.start(5000);
        QCOMPARE(QCoreApplication::exec(), 0); // the program's run loop ended by the close
    }
}

void TestApp::messageBoxesShowMarkupLiterally_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("message") << 0;
    QTest::newRow("error") << 1;
    QTest::newRow("yes or no") << 2;
    QTest::newRow("yes, no or cancel") << 3;
}

void TestApp::messageBoxesShowMarkupLiterally()
{
    QFETCH(int, kind);
    // A topic as another user may have typed it: rendered, it would load a file as a picture.
    const QString text = "Are you sure you want to delete <img src=\"/etc/hostname\"><b>Plan</b>?";
    QtDialogs real;
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    // Runs in the box's own event loop: reads what it shows, then answers it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (const auto* label = box->findChild<QLabel*>("qt_msgbox_label")) {
            format = label->textFormat();
            shown = label->text();
        }
        box->buttons().first()->click();
    });
    switch (kind) {
    case 0:
        real.showMessage(text);
        break;
    case 1:
        real.showError(text);
        break;
    case 2:
        real.confirmYesNo(text, "Confirm");
        break;
    default:
        real.askYesNoCancel(text, "Confirm");
    }
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, text);
}

QTEST_MAIN(TestApp)
#include "test_app.moc"
