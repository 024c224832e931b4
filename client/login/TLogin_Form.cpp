/*
 * Collects the user's name, password and connection settings, and turns them into an open database
 * and a logged-in main window. Showing the window fills the fields from the settings file. The
 * Login button saves them back, passes the connection values to the main window's database, opens
 * it and has the main window check the password. The connection fields lie below the visible area
 * until the window is made taller.
 */
#include "login/TLogin_Form.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "login/ConnectionSettings.h"
#include "login/LoginCheck.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Entry fields that force upper case, whether typed or set.
void forceUpperCase(QLineEdit* e)
{
    // Setting the text emits textChanged again; the second pass finds it already upper case and
    // stops. setText also moves the cursor to the end, so the position is restored: typing b
    // between A and C leaves the cursor at 2, not 3.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& t) {
        const QString upper = t.toUpper();
        if (upper != t) {
            const int pos = e->cursorPosition();
            e->setText(upper);
            e->setCursorPosition(pos);
        }
    });
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, int x, int y, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->move(x, y);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // No layout manages these labels, so each must be sized to its text here, after the font is
    // final.
    l->adjustSize();
    return l;
}

QLineEdit* edit(QWidget* parent, const QString& name, int x, int y, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setGeometry(x, y, width, 22);
    return e;
}
} // namespace

TLogin_Form::TLogin_Form(AppWindows& windows) : w(windows)
{
    setObjectName("Login_Form");
    setWindowTitle("Login ");
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button)); // menu colour
    setPalette(pal);
    setGeometry(271, 235, 379, 157);

    Label7 = label(this, "Label7", "Vellumark", 8, 4);
    QFont big("Arial");
    big.setPixelSize(32);
    big.setBold(true);
    big.setItalic(true);
    Label7->setFont(big);
    // The helper sized this label for the default font; the larger one needs a new size or the
    // text is cut off.
    Label7->adjustSize();

    Label1 = label(this, "Label1", "Username:", 16, 60, true);
    UserID = edit(this, "UserID", 110, 56, 150);
    forceUpperCase(UserID);
    Label2 = label(this, "Label2", "Password:", 16, 92, true);
    Password = edit(this, "Password", 110, 88, 150);
    Password->setEchoMode(QLineEdit::Password);
    Password->setStyleSheet("lineedit-password-character: 42"); // "*"
    forceUpperCase(Password);

    Button1 = new QPushButton("Login", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(276, 56, 90, 26);
    Button1->setDefault(true);
    Button1->setAutoDefault(true);
    Button2 = new QPushButton("Connect Options>>>", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(236, 130, 130, 24);
    Button2->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key
    Button2->setAutoDefault(false);

    GroupBox1 = new QGroupBox("Central Server / mySQL Database Connectivity Settings:", this);
    GroupBox1->setObjectName("GroupBox1");
    // Starts at y 190, beneath the initial client height of 157, so growing the window is all it
    // takes to reveal these settings.
    GroupBox1->setGeometry(8, 190, 363, 210);
    Label4 = label(GroupBox1, "Label4", "Server IP / ComputerName:", 12, 24);
    Edit2 = edit(GroupBox1, "Edit2", 12, 42, 330);
    Edit2->setText("localhost");
    Edit2->setToolTip("Enter the Computer Name or IP address of the computer hosting the Vellumark Database");
    Label3 = label(GroupBox1, "Label3", "Database Name (Default: Vellumark)", 12, 72);
    Edit1 = edit(GroupBox1, "Edit1", 12, 90, 330);
    Edit1->setText("Vellumark");
    Edit1->setToolTip("Enter the name of the mySQL database ");
    // A disabled field still takes part: FormShow fills it and Button1Click saves and uses its
    // text.
    Edit1->setEnabled(false);
    Label5 = label(GroupBox1, "Label5", "Database UserName: (Default: vmark )", 12, 120);
    Edit3 = edit(GroupBox1, "Edit3", 12, 138, 330);
    Edit3->setText("vmark");
    Edit3->setToolTip("Enter the mySQL database User Name");
    Edit3->setEnabled(false);
    Label6 = label(GroupBox1, "Label6", "DB Password:", 12, 168);
    Edit4 = edit(GroupBox1, "Edit4", 12, 184, 330);
    Edit4->setEchoMode(QLineEdit::Password);
    Edit4->setToolTip("Enter the mySQL user password");
    // Hidden, yet Edit4 still carries the stored database password from FormShow to the
    // connection.
    Label6->setVisible(false);
    Edit4->setVisible(false);

    setTabOrder(UserID, Password);
    setTabOrder(Password, Button1);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
}

QString TLogin_Form::settingsPath()
{
    return QDir::current().filePath(ConnectionSettings::FileName);
}

void TLogin_Form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    runGuardedEvent([this] { FormShow(); });
}

void TLogin_Form::reject() {}

void TLogin_Form::closeEvent(QCloseEvent* e)
{
    e->accept();
    QCoreApplication::exit(0);
}

// Runs each time the window is shown, so stored values replace what the fields held. If load
// returns nothing, the constructor's defaults stay. The login password is not filled in.
void TLogin_Form::FormShow()
{
    setWindowTitle(w.Vellumark->ProductTitle + " Login");
    if (const auto s = ConnectionSettings::load(settingsPath())) {
        UserID->setText(s->userName);
        Edit2->setText(s->server);
        Edit1->setText(s->database);
        Edit3->setText(s->dbUser);
        Edit4->setText(s->dbPassword);
    }
}

int TLogin_Form::windowHeight() const
{
    return frameGeometry().height();
}

void TLogin_Form::setWindowHeight(int h)
{
    // resize takes the client height, so the frame's share is subtracted. With a client of 157 in
    // a frame of 186, the share is 29, and a target of 412 gives a client of 383.
    resize(width(), h - (frameGeometry().height() - height()));
}

void TLogin_Form::Button2Click()
{
    // The threshold sits between the two heights, 186 and 412, so a window a few pixels off still
    // toggles the right way.
    setWindowHeight(windowHeight() >= 400 ? CollapsedHeight : ExpandedHeight);
}

void TLogin_Form::Button1Click()
{
    // The values go in by position: the server (Edit2) comes before the database name (Edit1).
    // They are saved before any check, so entries are kept even when the login fails.
    ConnectionSettings s{UserID->text(), Edit2->text(), Edit1->text(), Edit3->text(), Edit4->text()};
    s.save(settingsPath());

    if (!s.isComplete()) {
        setWindowHeight(ExpandedHeight);
        Dialogs::instance().showMessage(MissingConnectionText);
        return;
    }

    TVellumark* main = w.Vellumark;
    // All four values must be set before open, and the connection must be open before CheckLogin,
    // which queries through it.
    main->mySQLDatabase1.setDatabaseName(Edit1->text());
    main->mySQLDatabase1.setHostName(Edit2->text());
    main->mySQLDatabase1.setUserName(Edit3->text());
    main->mySQLDatabase1.setPassword(Edit4->text());
    main->mySQLDatabase1.open();

    if (main->CheckLogin(UserID->text(), Password->text())) {
        main->show();
        main->LoadProjectList();
        // Hidden last: if loading the projects throws, the login window stays on screen.
        hide();
    }
    else {
        Dialogs::instance().showMessage(LoginRefusedText);
    }
}
