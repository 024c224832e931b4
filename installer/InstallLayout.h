#pragma once
// Every path and connection setting the installer uses, in one place. On Windows these are the fixed
// paths of a classic MySQL installation under c:\mysql; elsewhere they describe the private server that
// ./run.sh manages in the checkout's var/db, and command-line options point them at another installation.

#include <QProcessEnvironment>
#include <QString>

class QCommandLineParser;

struct InstallLayout {
    // Presence test for the server software, and the administration tool started when the
    // configuration file is missing (the same file; Windows spells the drive both ways).
    QString softwareTest;
    QString adminTool;

    // The configuration file is configDir/configName. The SystemRoot environment variable, when set,
    // takes the place of configDir: on Windows my.ini lives in the Windows folder.
    QString configDir;
    QString configName;

    // The server's data folder; the database's folder is the database name in lower case below it
    // (the server keeps names in lower case), and markerName the file that says the tables are there.
    QString dataDir;
    QString markerName;

    // The installer's own folder (with its closing separator) and the two programs shipped in it.
    QString installerDir;
    QString copyScript;  // puts the prepared database on the server
    QString clientSetup; // installs the client on this workstation

    // The server on this machine. A socket, when set, is used instead of host and port.
    QString host = QStringLiteral("127.0.0.1");
    int port = 3306;
    QString socket;
    QString adminUser = QStringLiteral("root");
    QString databaseName = QStringLiteral("Vellumark");
    QString databaseUser = QStringLiteral("vmark");

    // The folder the prepared database's settings row names for the site's shared file areas.
    QString sharedDir;

    QChar separator = QLatin1Char('/');

    // Windows: the fixed paths. installerDir is the folder of the running program.
    static InstallLayout windows(const QString& installerDir);
    // Any other system: the bundled server of the checkout at root.
    static InstallLayout bundled(const QString& root, const QString& installerDir);
    // This platform's layout, with the checkout found above the installer's folder.
    static InstallLayout forThisPlatform(const QString& installerDir);

    // Command-line options that point the installer at another installation.
    static void addOptions(QCommandLineParser& parser);
    // Applies them; false (with the reason in error) when a value is not usable.
    bool applyOptions(const QCommandLineParser& parser, QString* error);

    QString databaseFolder() const;
    QString installedMarker() const;

    // What the copy script needs to know, handed over in its environment. The administrator's
    // password is in the option file adminOptions (see AdminOptionFile.h), never in the environment
    // or on a command line.
    QProcessEnvironment copyScriptEnvironment(const QString& admin, const QString& adminOptions) const;

    QString join(const QString& dir, const QString& name) const;
};

// The checkout at or above start (a folder that holds run.sh and db/schema.sql); empty when none.
QString findCheckout(const QString& start);
// The socket of the bundled server whose folder is dbDir (a short name in /tmp when the folder is deep).
QString bundledSocket(const QString& dbDir);
