#pragma once
// The rights of the clients' database user, given over the installer's administrative connection.

#include <QString>

class QSqlDatabase;
class QSqlError;

// text as a quoted SQL string literal (for a session without NO_BACKSLASH_ESCAPES).
QString sqlText(const QString& text);
// name as a quoted SQL identifier.
QString sqlName(const QString& name);

// The server's message for a refused statement that carried secret. A syntax error quotes the
// statement, so it (and any other message that holds the secret) becomes a fixed text.
QString refusalMessage(const QSqlError& error, const QString& secret);

// Creates the user if missing, for connections from any host and from the local machine, sets its
// password and grants it all privileges on the database only. Throws InstallError with the server's
// message when a statement is refused. The statements carry the password: they are never logged.
void grantDatabaseUser(QSqlDatabase& db, const QString& user, const QString& password, const QString& database);
