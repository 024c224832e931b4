#pragma once
// A fresh database with a defaults.cfg that names it, and vmark run in-process on buffers against it.

#include "Cli.h"
#include "TestServer.h"
#include "login/ConnectionSettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

// Sets an environment variable for the scope (unsets it with a null value) and puts it back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value) : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    ~ScopedEnv()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

struct CliRun {
    int code = -1;
    QString out, err;
    int prompts = 0; // how often the password was asked for
};

struct CliSite {
    TestDatabase db;
    QTemporaryDir folder;
    QString settingsPath;
    // What the prompt answers when VELLUMARK_PASSWORD is not set; nullopt: nothing to read from.
    std::optional<QString> typedPassword;

    explicit CliSite(const QString& adminPassword = "ADMIN") : db(adminPassword)
    {
        settingsPath = folder.filePath(ConnectionSettings::FileName);
        settings().save(settingsPath);
    }

    // Settings that reach the test database.
    ConnectionSettings settings() const
    {
        return ConnectionSettings{"", db.server().host + ":" + QString::number(db.server().port), db.name(),
                                  db.server().user, db.server().password};
    }

    // Runs vmark with the arguments in the site's folder, where its defaults.cfg lies.
    CliRun run(const QStringList& arguments)
    {
        CliRun r;
        const QString was = QDir::currentPath();
        QDir::setCurrent(folder.path());
        {
            QTextStream out(&r.out), err(&r.err);
            Cli::Io io{out, err, [&] {
                           ++r.prompts;
                           return typedPassword;
                       }};
            r.code = Cli::run(arguments, io);
        }
        QDir::setCurrent(was);
        return r;
    }
};
