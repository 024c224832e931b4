/*
 * Gathers the installer's paths and connection settings for one platform, lets command-line
 * options change them, and turns them into the copy script's environment. A layout begins in
 * windows() or bundled(), between which forThisPlatform() chooses at compile time, and
 * applyOptions() then alters it in place. The database folder and the marker path are worked out
 * on each call, so they follow such changes. The script's environment is a snapshot and has to be
 * taken after the options are applied.
 */
#include "InstallLayout.h"

#include <QCommandLineParser>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// The account the bundled server lets in over its socket: the system user who runs it.
QString systemUserName()
{
#ifdef Q_OS_UNIX
    // The effective user's account entry comes first, since USER is only a variable and can be
    // unset or name someone else. USER, and then root, serve when there is no entry or the system
    // is not Unix.
    if (const passwd* pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    return qEnvironmentVariable("USER", QStringLiteral("root"));
}

// Adds the separator only when it is not there yet, so a folder that has been through here once
// comes out unchanged the second time.
QString withClosingSeparator(QString dir, QChar separator)
{
    if (!dir.endsWith(separator))
        dir += separator;
    return dir;
}

} // namespace

QString InstallLayout::join(const QString& dir, const QString& name) const
{
    // An empty dir gives the bare name, a relative path, rather than one at the root of the file
    // system.
    if (dir.isEmpty() || dir.endsWith(separator))
        return dir + name;
    return dir + separator + name;
}

InstallLayout InstallLayout::windows(const QString& installerDir)
{
    InstallLayout l;
    l.separator = QLatin1Char('\\');
    l.softwareTest = QStringLiteral("c:\\mysql\\bin\\winmysqladmin.exe");
    l.adminTool = QStringLiteral("C:\\mysql\\bin\\winmysqladmin.exe");
    l.configName = QStringLiteral("my.ini");
    l.dataDir = QStringLiteral("c:\\mysql\\data");
    l.markerName = QStringLiteral("users.myd");
    // Needs l.separator set already, as its default is a slash. The program names below are
    // appended directly and rely on the closing separator.
    l.installerDir = withClosingSeparator(QDir::toNativeSeparators(installerDir), l.separator);
    l.copyScript = l.installerDir + QStringLiteral("Quarrow.bat");
    l.clientSetup = l.installerDir + QStringLiteral("Pendrake.exe");
    l.adminUser = QStringLiteral("root");
    l.sharedDir = QStringLiteral("C:\\Vellumark\\Shared");
    return l;
}

InstallLayout InstallLayout::bundled(const QString& root, const QString& installerDir)
{
    InstallLayout l;
    const QString dbDir = QDir(root).absoluteFilePath(QStringLiteral("var/db"));
    // Searches PATH first; the fixed path stands in so that neither tool field is left empty.
    QString tool = QStandardPaths::findExecutable(QStringLiteral("mariadb-admin"));
    if (tool.isEmpty())
        tool = QStringLiteral("/usr/bin/mariadb-admin");
    l.softwareTest = tool;
    l.adminTool = tool;
    l.configDir = dbDir;
    l.configName = QStringLiteral("my.cnf");
    l.dataDir = dbDir + QStringLiteral("/data");
    // InnoDB keeps each table's definition in a .frm file in the database's folder.
    l.markerName = QStringLiteral("users.frm");
    l.installerDir = withClosingSeparator(installerDir, l.separator);
    l.copyScript = l.installerDir + QStringLiteral("Quarrow");
    l.clientSetup = l.installerDir + QStringLiteral("Pendrake");
    l.socket = bundledSocket(dbDir);
    l.adminUser = systemUserName();
    l.sharedDir = QDir(root).absoluteFilePath(QStringLiteral("var/shared"));
    return l;
}

InstallLayout InstallLayout::forThisPlatform(const QString& installerDir)
{
#ifdef Q_OS_WIN
    return windows(installerDir);
#else
    // The folder compiled in is used only when no checkout lies above the installer. With neither,
    // root is empty and bundled() resolves its paths against the current folder.
    QString root = findCheckout(installerDir);
#ifdef VELLUMARK_CHECKOUT
    if (root.isEmpty())
        root = QStringLiteral(VELLUMARK_CHECKOUT);
#endif
    return bundled(root, installerDir);
#endif
}

QString findCheckout(const QString& start)
{
    QDir dir(start);
    // Tests start itself before its parents, so the nearest checkout wins. Both files are
    // required, so a folder that merely has a run.sh is passed over. The loop ends at the top,
    // where cdUp() fails.
    do {
        if (dir.exists(QStringLiteral("run.sh")) && dir.exists(QStringLiteral("db/schema.sql")))
            return dir.absolutePath();
    } while (dir.cdUp());
    return {};
}

QString bundledSocket(const QString& dbDir)
{
    // The same rule as scripts/dbserver.sh: a socket path must stay short.
    const QString sock = dbDir + QStringLiteral("/mysqld.sock");
    // The file name adds 12 characters, so a dbDir of 88 characters keeps its socket inside and
    // one of 89 gets the name in /tmp.
    if (sock.size() <= 100)
        return sock;
    // Hashing the folder gives the same name on every run and different names for different
    // checkouts. The hash covers the path's exact text, so the script must spell dbDir the same
    // way to arrive at this socket.
    const QByteArray md5 = QCryptographicHash::hash(dbDir.toUtf8(), QCryptographicHash::Md5).toHex();
    return QStringLiteral("/tmp/vmdb-%1.sock").arg(QString::fromLatin1(md5.left(12)));
}

QString InstallLayout::databaseFolder() const
{
    return join(dataDir, databaseName.toLower());
}

QString InstallLayout::installedMarker() const
{
    return join(databaseFolder(), markerName);
}

void InstallLayout::addOptions(QCommandLineParser& parser)
{
    // applyOptions() looks these names up as text, so a name changed here must change there too.
    parser.addOptions({
        {"root", "The checkout whose bundled database server to set up.", "folder"},
        {"config", "The server's configuration file (needs a datadir= line).", "file"},
        {"data-dir", "The server's data folder.", "folder"},
        {"admin-tool", "The server's administration program.", "file"},
        {"host", "The server's address (TCP).", "host"},
        {"port", "The server's port (TCP).", "port"},
        {"socket", "The server's socket file (instead of host and port).", "file"},
        {"admin", "The server's administrative account.", "name"},
        {"database", "The name of the Vellumark database.", "name"},
        {"db-user", "The database user the clients log in as.", "name"},
        {"shared-dir", "The folder of the site's shared file areas.", "folder"},
    });
}

// On failure the options handled before the bad one stay applied, so the layout should not be used
// after false. error must point to a string.
bool InstallLayout::applyOptions(const QCommandLineParser& parser, QString* error)
{
    if (parser.isSet("root")) {
        const QString root = parser.value("root");
        if (!QFileInfo::exists(root + QStringLiteral("/db/schema.sql"))) {
            *error = QStringLiteral("%1 is not a Vellumark checkout").arg(root);
            return false;
        }
        *this = bundled(root, installerDir);
    }
    if (parser.isSet("config")) {
        const QFileInfo config(parser.value("config"));
        configDir = QDir::toNativeSeparators(config.absolutePath());
        configName = config.fileName();
    }
    if (parser.isSet("data-dir"))
        dataDir = QDir::toNativeSeparators(QDir(parser.value("data-dir")).absolutePath());
    if (parser.isSet("admin-tool")) {
        // One option sets both fields, so the presence test looks for the very program that would
        // be started.
        softwareTest = QDir::toNativeSeparators(parser.value("admin-tool"));
        adminTool = softwareTest;
    }
    // A socket takes precedence over host and port, so naming either one must drop the preset
    // socket. An explicit --socket is applied further down and therefore still wins over both.
    if (parser.isSet("host") || parser.isSet("port"))
        socket.clear();
    if (parser.isSet("host"))
        host = parser.value("host");
    if (parser.isSet("port")) {
        bool ok = false;
        // Text that is no number gives 0 with ok false; 1 and 65535 pass, 0 and 65536 do not.
        port = parser.value("port").toInt(&ok);
        if (!ok || port <= 0 || port > 65535) {
            *error = QStringLiteral("%1 is not a port number").arg(parser.value("port"));
            return false;
        }
    }
    if (parser.isSet("socket"))
        socket = parser.value("socket");
    if (parser.isSet("admin"))
        adminUser = parser.value("admin");
    if (parser.isSet("database"))
        databaseName = parser.value("database");
    if (parser.isSet("db-user"))
        databaseUser = parser.value("db-user");
    if (parser.isSet("shared-dir"))
        sharedDir = QDir::toNativeSeparators(QDir(parser.value("shared-dir")).absolutePath());
    return true;
}

QProcessEnvironment InstallLayout::copyScriptEnvironment(const QString& admin, const QString& adminOptions) const
{
    // Starts empty, not from the system environment, so the result holds only these variables and
    // no PATH. The account is the admin argument, which need not equal adminUser.
    QProcessEnvironment env;
    env.insert(QStringLiteral("VELLUMARK_DB_HOST"), host);
    env.insert(QStringLiteral("VELLUMARK_DB_PORT"), QString::number(port));
    env.insert(QStringLiteral("VELLUMARK_DB_SOCKET"), socket);
    env.insert(QStringLiteral("VELLUMARK_DB_ADMIN"), admin);
    env.insert(QStringLiteral("VELLUMARK_DB_OPTIONS"), adminOptions);
    env.insert(QStringLiteral("VELLUMARK_DB_NAME"), databaseName);
    env.insert(QStringLiteral("VELLUMARK_SHARED_DIR"), sharedDir);
    return env;
}
