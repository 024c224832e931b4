#include "DatabaseUser.h"

#include "InstallError.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

QString sqlText(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

QString sqlName(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + s + QLatin1Char('`');
}

namespace {
// In a grant, _ and % in a database name are wildcards: escaped, the grant covers this database only.
QString literalDatabasePattern(const QString& database)
{
    QString s = database;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('_'), QLatin1String("\\_"));
    s.replace(QLatin1Char('%'), QLatin1String("\\%"));
    return s;
}
} // namespace

QString refusalMessage(const QSqlError& error, const QString& secret)
{
    const int code = error.nativeErrorCode().toInt();
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    constexpr int parseError = 1064, syntaxError = 1149;
    if (code == parseError || code == syntaxError || (!secret.isEmpty() && text.contains(secret)))
        return QStringLiteral("The database server refused to create or update the database user.");
    return text;
}

void grantDatabaseUser(QSqlDatabase& db, const QString& user, const QString& password, const QString& database)
{
    QSqlQuery q(db);
    const auto run = [&q, &password](const QString& sql) {
        // Only the server's message, never the statement: it holds the password.
        if (!q.exec(sql))
            throw InstallError(refusalMessage(q.lastError(), password));
    };
    // Backslashes in the quoted text must stay escapes, whatever the server's default mode.
    run(QStringLiteral("SET SESSION sql_mode = REPLACE(@@SESSION.sql_mode, 'NO_BACKSLASH_ESCAPES', '')"));
    // These three forms are understood alike by MariaDB and MySQL 8.
    for (const QString& host : {QStringLiteral("%"), QStringLiteral("localhost")}) {
        const QString account = sqlText(user) + QLatin1Char('@') + sqlText(host);
        run(QStringLiteral("CREATE USER IF NOT EXISTS %1 IDENTIFIED BY %2").arg(account, sqlText(password)));
        run(QStringLiteral("ALTER USER %1 IDENTIFIED BY %2").arg(account, sqlText(password)));
        run(QStringLiteral("GRANT ALL PRIVILEGES ON %1.* TO %2")
                .arg(sqlName(literalDatabasePattern(database)), account));
    }
}
