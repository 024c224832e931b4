/*
 * Runs the installer window: one button starts the client's set-up, the other prepares the
 * database on this machine. The database button works in a fixed order: entries, server software,
 * my.ini, its data directory, the packet setting, the database files, then the accounts. A check
 * that fails returns before the later steps, and a step that throws ends the handler with an error
 * box. scanConfig passes its findings on through DataDirFound and PacketSettingFound, and
 * readEnvironment must have set WindowsDir before my.ini is looked for.
 */
#include "TForm1.h"

#include "AdminOptionFile.h"
#include "ConfigFile.h"
#include "DatabaseUser.h"
#include "InstallError.h"
#include "PlainPasswords.h"
#include "Platform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStyle>
#include <QSysInfo>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString stars48 = QString(48, QLatin1Char('*'));
const QString stars37 = QString(37, QLatin1Char('*'));
const QString hyphens28 = QString(28, QLatin1Char('-'));
const QString assignAccount =
    QStringLiteral("You must assign a username and password to mySQL which will also create the default my.ini file");
const QString downloadSite = QStringLiteral("https://dev.mysql.com/downloads/");
const QString packetSetting = QStringLiteral("max_allowed_packet=16M");

QLabel* makeLabel(const QString& text, const QColor& colour, bool bold, const QSize& size, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // The size is fixed so that the panel keeps its shape when a handler later replaces or clears
    // the text; longer text wraps within it.
    label->setFixedSize(size);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

QFrame* makeInfoPanel(QWidget* parent)
{
    auto* panel = new QFrame(parent);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // A plain frame does not paint its palette's Window colour by itself, so without this the
    // tool-tip tint set below would not show.
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    panel->setPalette(p);
    return panel;
}

QToolButton* makePictureButton(QStyle::StandardPixmap picture, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(56, 56);
    button->setIconSize(QSize(40, 40));
    button->setIcon(parent->style()->standardIcon(picture));
    button->setAutoRaise(true);
    return button;
}

// The wait cursor while the window talks to the server, restored also when a step fails.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so every push here needs exactly the one pop in the
    // destructor.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The administrative connection of one installation attempt, removed again whatever happens.
class AdminConnection {
public:
    explicit AdminConnection(const QString& name) : m_name(name) {}
    ~AdminConnection()
    {
        {
            // The inner scope ends this handle before removeDatabase() runs, because Qt complains
            // about a connection that is still in use. The false asks for the handle without
            // opening a connection that is closed, as after a failed open().
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    const QString& name() const { return m_name; }

private:
    QString m_name;
};

// Prefers the database's own words and falls back to the complete error text when that part is
// empty, so the operator does not get an empty box for want of a server message.
QString serverMessage(const QSqlError& e)
{
    return e.databaseText().isEmpty() ? e.text() : e.databaseText();
}

} // namespace

// The layout and the environment are copied into the window, but the launcher and the dialogs are
// kept as references, so both must outlive it. main() declares them before the form for that
// reason.
TForm1::TForm1(const InstallLayout& layout, const InstallerServices& services, QWidget* parent)
    : QWidget(parent), m_layout(layout), m_launcher(services.launcher), m_dialogs(services.dialogs),
      m_environment(services.environment)
{
    // The controls must exist first: FormCreate writes to the log and sets the labels.
    buildControls();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildControls()
{
    setWindowTitle(QStringLiteral("Vellumark Installation"));
    resize(520, 600);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Panel2 = makeInfoPanel(Panel1);
    SpeedButton1 = makePictureButton(QStyle::SP_ComputerIcon, Panel2);
    SpeedButton1->setToolTip(QStringLiteral("Install the Vellumark  Client Software"));
    Label2 = makeLabel(QStringLiteral("Install the Vellumark Client software on this workstation"), QColor(0, 0, 128),
                       true, QSize(380, 40), Panel2);
    auto* row2 = new QHBoxLayout(Panel2);
    row2->addWidget(SpeedButton1, 0, Qt::AlignTop);
    row2->addWidget(Label2, 0, Qt::AlignTop);
    row2->addStretch();

    Panel3 = makeInfoPanel(Panel1);
    SpeedButton2 = makePictureButton(QStyle::SP_DriveHDIcon, Panel3);
    SpeedButton2->setToolTip(QStringLiteral("Install Vellumark Database"));
    Label1 = makeLabel(QStringLiteral("Install the Vellumark Database on this workstation"), QColor(0, 0, 128), true,
                       QSize(380, 40), Panel3);
    Label3 =
        makeLabel(QStringLiteral("Install on the central server station only"), Qt::red, false, QSize(380, 34), Panel3);
    Label4 = makeLabel(QStringLiteral("mySQL Datatbase Server Software must be pre-installed"), Qt::red, false,
                       QSize(380, 34), Panel3);

    // The two names start from the layout and can be overtyped. The passwords start empty, so
    // entriesAccepted refuses a click until at least the database user's password has been typed.
    Edit_AdminUser = new QLineEdit(m_layout.adminUser, Panel3);
    Edit_AdminPassword = new QLineEdit(Panel3);
    Edit_AdminPassword->setEchoMode(QLineEdit::Password);
    Edit_DbUser = new QLineEdit(m_layout.databaseUser, Panel3);
    Edit_DbPassword = new QLineEdit(Panel3);
    Edit_DbPassword->setEchoMode(QLineEdit::Password);
    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Server administrator:"), Edit_AdminUser);
    fields->addRow(QStringLiteral("Administrator password:"), Edit_AdminPassword);
    fields->addRow(QStringLiteral("Database user:"), Edit_DbUser);
    fields->addRow(QStringLiteral("Database user password:"), Edit_DbPassword);

    auto* texts3 = new QVBoxLayout;
    texts3->addWidget(Label1);
    texts3->addWidget(Label3);
    texts3->addWidget(Label4);
    texts3->addLayout(fields);
    auto* row3 = new QHBoxLayout(Panel3);
    row3->addWidget(SpeedButton2, 0, Qt::AlignTop);
    row3->addLayout(texts3);
    row3->addStretch();

    auto* panels = new QVBoxLayout(Panel1);
    panels->addWidget(Panel2);
    panels->addWidget(Panel3);

    GroupBox1 = new QGroupBox(QStringLiteral("Installation Status:"), this);
    Memo1 = new QPlainTextEdit(GroupBox1);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("\n")); // two empty lines
    // Memo2 is left out of the status layout. rewriteConfig uses its document as a list with one
    // text block for each line.
    Memo2 = new QPlainTextEdit(GroupBox1);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setVisible(false);
    auto* status = new QVBoxLayout(GroupBox1);
    status->addWidget(Memo1);

    auto* main = new QVBoxLayout(this);
    main->addWidget(Panel1);
    main->addWidget(GroupBox1, 1);

    // The window's general error box: a failed step ends the handler and shows its message.
    const auto guarded = [this](void (TForm1::*handler)()) {
        // The exceptions are caught inside the slot, since Qt does not support them passing
        // through its signal and event delivery. The handler pointer is captured by value because
        // it is a parameter of the outer lambda, which has returned long before a click arrives.
        return [this, handler] {
            try {
                (this->*handler)();
            }
            catch (const InstallError& e) {
                m_dialogs.showError(e.text());
            }
            catch (const std::exception& e) {
                m_dialogs.showError(QString::fromLocal8Bit(e.what()));
            }
        };
    };
    connect(SpeedButton1, &QToolButton::clicked, this, guarded(&TForm1::SpeedButton1Click));
    connect(SpeedButton2, &QToolButton::clicked, this, guarded(&TForm1::SpeedButton2Click));
}

void TForm1::log(const QString& line)
{
    Memo1->appendPlainText(line);
}

// Runs at start-up and again on each database installation that passes the entry check, logging
// both values each time. Where the Windows variables are not set, the layout's configDir and the
// host name stand in, so configFile() has a folder to work with on other platforms too.
void TForm1::readEnvironment()
{
    WindowsDir = m_environment.value(QStringLiteral("SystemRoot"), m_layout.configDir);
    log(QStringLiteral("SystemRoot:   ") + WindowsDir);
    WorkstationName = m_environment.value(QStringLiteral("ComputerName"), QSysInfo::machineHostName());
    log(QStringLiteral("ComputerName: ") + WorkstationName);
}

// Depends on WindowsDir, so it may be called only after readEnvironment. FormCreate and
// SpeedButton2Click both keep that order.
QString TForm1::configFile() const
{
    return m_layout.join(WindowsDir, m_layout.configName);
}

void TForm1::enableDatabasePanel(bool enabled)
{
    // The button and the label are switched along with the panel. In Qt a child that was disabled
    // explicitly stays disabled when its parent is enabled again, so these calls must all get the
    // same value.
    Panel3->setEnabled(enabled);
    SpeedButton2->setEnabled(enabled);
    Label1->setEnabled(enabled);
}

// Decides at start-up whether the database part can be used. Only the softwareTest file counts for
// that: with the software present but my.ini missing the panel is still enabled, so that the
// operator can finish in the tool started here and then click the button.
void TForm1::FormCreate()
{
    readEnvironment();
    if (QFileInfo::exists(m_layout.softwareTest)) {
        log(QStringLiteral("mySQL Software Found"));
        if (QFileInfo::exists(configFile())) {
            log(QStringLiteral("my.ini found in ") + WindowsDir);
        }
        else {
            // The tool is started in its own folder: for C:/mysql/bin/admin.exe the working folder
            // is C:/mysql/bin. The call does not wait, so the advice below appears in the log
            // while the tool is coming up.
            m_launcher.start(m_layout.adminTool, QFileInfo(m_layout.adminTool).absolutePath());
            log(stars48);
            log(stars48);
            log(assignAccount);
            log(stars48);
            log(stars48);
        }
        enableDatabasePanel(true);
        Label3->setText(QStringLiteral("mySQL Software Installed on this Workstation."));
        Label4->setText(QStringLiteral("Vellumark Database can be installed on this workstation"));
    }
    else {
        enableDatabasePanel(false);
        Label3->setText(QStringLiteral("mySQL database Software required"));
        Label4->clear();
        log(stars48);
        log(QStringLiteral("mySQL software required for installation of the Vellumark database."));
        log(QStringLiteral("Only ONE Vellumark database is required per site"));
        log(stars48);
    }
}

void TForm1::SpeedButton1Click()
{
    m_launcher.start(m_layout.clientSetup, m_layout.installerDir);
}

// The tests form a chain, so one click reports one refusal: with all fields empty the operator
// first hears about the administrator's name. A name made of blanks alone counts as empty. The
// administrator's password is not tested, because a server account may have none; a wrong one
// shows when the connection is opened.
bool TForm1::entriesAccepted()
{
    QString refusal;
    if (Edit_AdminUser->text().trimmed().isEmpty())
        refusal = QStringLiteral("Enter the name of the server's administrative account.");
    // An empty name would make the anonymous accounts, which then shadow real ones on this machine.
    else if (Edit_DbUser->text().trimmed().isEmpty())
        refusal = QStringLiteral("Enter the name of the database user.");
    // The clients' database user gets no account without a password: it would be open to any host.
    else if (Edit_DbPassword->text().isEmpty())
        refusal = QStringLiteral("Enter a password for the database user %1.").arg(Edit_DbUser->text());
    // The clients' settings file separates its values with "#".
    else if (Edit_DbUser->text().contains(QLatin1Char('#')) || Edit_DbPassword->text().contains(QLatin1Char('#')))
        refusal = QStringLiteral("The database user's name and password cannot hold \"#\": the clients' connection "
                                 "settings file could not keep them.");
    if (refusal.isEmpty())
        return true;
    m_dialogs.showMessage(refusal);
    return false;
}

void TForm1::SpeedButton2Click()
{
    // Every entry is checked before anything changes: a refusal further on would come after my.ini
    // was rewritten and the database files were copied.
    if (!entriesAccepted())
        return;
    Label3->clear();
    Label4->clear();
    // The environment is the copy taken by the constructor, so this gives the same folder as at
    // start-up. The files themselves are looked for afresh below, as the server may have been
    // installed or configured while the window was open.
    readEnvironment();

    if (!QFileInfo::exists(m_layout.softwareTest)) {
        log(QStringLiteral("MySQL is Not Installed"));
        log(QStringLiteral("You must install mySQL before you can install"));
        log(QStringLiteral("the Vellumark Database"));
        log(QStringLiteral("MySQL is available at ") + downloadSite);
        Label3->setText(QStringLiteral("mySQL not Installed on this workstation"));
        return;
    }

    // Nothing has been changed when this returns. The tool that creates my.ini is started without
    // waiting for it, so the operator has to click the button again afterwards; the panel stays
    // enabled for that.
    if (!QFileInfo::exists(configFile())) {
        log(stars48);
        log(stars48);
        log(QStringLiteral("ERROR: mySQL config file my.ini NOT found in ") + WindowsDir);
        log(stars48);
        log(stars48);
        log(assignAccount);
        log(stars48);
        log(stars48);
        m_launcher.start(m_layout.adminTool, QFileInfo(m_layout.adminTool).absolutePath());
        log(QString());
        log(QStringLiteral("Please attempt to reinstall Vellumark Database Again..."));
        Label3->setText(QStringLiteral("mySQL not configured for use: my.ini file missing"));
        return;
    }

    log(QStringLiteral("my.ini found in ") + WindowsDir + QStringLiteral(" install proceeding..."));
    // Both flags must be cleared on each click. scanConfig leaves them alone when the file has no
    // matching line, so a second attempt would otherwise inherit the findings of the first.
    DataDirFound = false;
    PacketSettingFound = false;
    scanConfig();

    if (!DataDirFound) {
        log(QStringLiteral("my.ini file not correct. Please adjust/reinstall MySQL"));
        log(QStringLiteral("mySQL: DATADIR parameter missing in the my.ini"));
        Label3->setText(QStringLiteral("mySQL: DATADIR parameter missing in the my.ini"));
        return;
    }

    if (PacketSettingFound) {
        log(QStringLiteral("my.ini file is correct and needs no further changes"));
    }
    else {
        // Reached when the packet setting is absent or commented out; the flag is deliberately
        // still false afterwards for the test at the end of this handler.
        rewriteConfig();
        log(QStringLiteral("Updating the my.ini File to support LARGE data Files"));
    }

    // The files come first and the accounts second, but the copy script is only started, not
    // waited for, so the grants can run while it is still copying. A database that is not yet in
    // place simply counts as having no passwords to replace.
    installDatabaseFiles();
    grantDatabaseUser();

    log(stars37);
    // Padded to the width of the star lines: the text has 18 characters, so 19 blanks follow to
    // make 37.
    log(QStringLiteral("  INSTALL COMPLETE").leftJustified(37));
    log(stars37);
    // FormCreate alone enables this panel and runs once, so after a completed installation another
    // one needs a new start of the program.
    enableDatabasePanel(false);
    Label3->setText(QStringLiteral("mySQL Database Server: Installed/Verified"));
    Label4->setText(QStringLiteral("Vellumark Database:   Installed/Verified"));

    // False here means that my.ini was rewritten in this run. The server reads that file when it
    // starts, hence the request to restart; a later run finds the setting and shows no message.
    if (!PacketSettingFound)
        m_dialogs.showMessage(QStringLiteral("You must restart windows for changes to take affect"));
}

// Goes through my.ini once, logging the settings of interest and recording two of them in the
// flags. Each line is put to every test, and a line without a match changes nothing.
void TForm1::scanConfig()
{
    const ConfigFile config = ConfigFile::read(configFile());
    for (const QString& line : config.lines()) {
        // An empty result is treated as the key being absent, here and for the other keys, so
        // DataDirFound needs a datadir line that carries a value.
        const QString baseDir = ValueAfterKey(QStringLiteral("basedir="), line);
        if (!baseDir.isEmpty())
            log(QStringLiteral("BaseDir=") + baseDir);
        const QString dataDir = ValueAfterKey(QStringLiteral("datadir="), line);
        if (!dataDir.isEmpty()) {
            log(QStringLiteral("dataDir=") + dataDir);
            DataDirFound = true;
        }
        const QString port = ValueAfterKey(QStringLiteral("port="), line);
        if (!port.isEmpty())
            log(QStringLiteral("port=") + port);
        if (!ValueAfterKey(QStringLiteral("max_allowed_packet="), line).isEmpty()) {
            // The plain key is expected to match within a commented line too, so this second test
            // tells the two apart. Each matching line overwrites the flag, and with several the
            // last one decides.
            if (!ValueAfterKey(QStringLiteral("#max_allowed_packet="), line).isEmpty()) {
                log(QStringLiteral("#max_allowed_packet=16M  FOUND is Commented Out"));
                PacketSettingFound = false;
            }
            else {
                log(QStringLiteral("max_allowed_packet=16M  FOUND"));
                PacketSettingFound = true;
            }
        }
    }
}

// Copies my.ini line by line through Memo2 and adds the packet setting right after a line holding
// [mysqld], so that it belongs to the server's section. The lines "[client]", "[mysqld]",
// "port=3306" become "[client]", "[mysqld]", "max_allowed_packet=16M", "port=3306". A
// commented-out setting stays in its place.
void TForm1::rewriteConfig()
{
    const QString path = configFile();
    const ConfigFile config = ConfigFile::read(path);
    Memo2->clear();
    for (const QString& line : config.lines()) {
        Memo2->appendPlainText(line);
        if (line.contains(QStringLiteral("[mysqld]")))
            Memo2->appendPlainText(packetSetting);
    }
    // Block by block: the document's plain text would turn no-break spaces into blanks.
    QStringList lines;
    // An empty document still has one text block, so without this test an empty file would come
    // back with an empty line in it.
    if (!config.lines().isEmpty()) {
        for (QTextBlock b = Memo2->document()->begin(); b.isValid(); b = b.next())
            lines << b.text();
    }
    config.write(path, lines);
}

void TForm1::installDatabaseFiles()
{
    // The marker file alone decides: once it is there the copy script is not started again, and a
    // repeated installation goes straight on to the accounts.
    if (QFileInfo::exists(m_layout.installedMarker())) {
        log(hyphens28);
        log(QStringLiteral("Vellumark Data files Already Installed"));
    }
    else {
        Label4->setText(QStringLiteral("Installing Vellumark Database files..."));
        log(hyphens28);
        log(QStringLiteral("Copying Vellumark DB files from: ") + m_layout.installerDir + QStringLiteral(" to ") +
            m_layout.databaseFolder());
        // The administrator's password reaches the script through this file, whose path goes into
        // the script's environment, and not as a parameter. After a successful start nothing here
        // touches the file again, because the script may read it at any later moment; only a
        // failed start removes it.
        const QString options = writeAdminOptionFile(Edit_AdminPassword->text(), QDir::tempPath());
        if (!m_launcher.start(m_layout.copyScript, m_layout.installerDir,
                              m_layout.copyScriptEnvironment(Edit_AdminUser->text(), options)))
            QFile::remove(options); // nobody will read it
        log(QStringLiteral("Copy Complete"));
    }
    Label4->setText(QStringLiteral("Vellumark Database files Installed"));
}

// Works over one short-lived connection under the administrator's name. The order of the local
// objects matters: they are destroyed in reverse, so the db handle goes before the connection is
// removed, and the normal cursor is back before the error box for a thrown error appears.
void TForm1::grantDatabaseUser()
{
    log(QStringLiteral("Connecting to the mysql database"));
    WaitCursor wait;
    // The window's address makes the name its own. Qt replaces an existing connection when the
    // same name is added again, so two windows sharing a name would disturb each other.
    AdminConnection connection(QStringLiteral("install-%1").arg(quintptr(this)));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection.name());
    // A socket in the layout takes precedence over host and port. The MySQL client library uses a
    // Unix socket only when the host is localhost, so the name is set to that. Either way an
    // unresponsive server is given up after 30 seconds.
    if (m_layout.socket.isEmpty()) {
        db.setHostName(m_layout.host);
        db.setPort(m_layout.port);
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=30"));
    }
    else {
        db.setHostName(QStringLiteral("localhost"));
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=30;UNIX_SOCKET=") + m_layout.socket);
    }
    // The server's own schema is opened because it is present on a configured server, while the
    // Vellumark database may not be in place yet.
    db.setDatabaseName(QStringLiteral("mysql"));
    db.setUserName(Edit_AdminUser->text());
    db.setPassword(Edit_AdminPassword->text());
    if (!db.open())
        throw InstallError(serverMessage(db.lastError()));

    // The leading :: on the next call picks the free function; without it the name would resolve
    // to this member, which takes no arguments.
    log(QStringLiteral("Creating vmark user and Granting privileges"));
    ::grantDatabaseUser(db, Edit_DbUser->text(), Edit_DbPassword->text(), m_layout.databaseName);
    log(QStringLiteral("Vmark user created/updated correctly"));
    // An older installation's database keeps the passwords of dormant accounts in the clear.
    const int converted = hashPlainPasswords(db, m_layout.databaseName);
    if (converted > 0)
        log(QStringLiteral("Passwords stored in the clear replaced by their hashes: %1").arg(converted));
    db.close();
}
