#pragma once
// The server administrator's password for the server's own client programs that the copy script
// runs: an option file readable by its owner only, named to them on their command line
// (--defaults-file, --defaults-extra-file), never an environment variable that every process the
// script starts would inherit.

#include <QString>

// A value of an option file: quoted, with the escapes the client programs read back.
QString optionFileValue(const QString& value);

// Writes a new option file in dir, named vellumark-admin-*.cnf, holding password in its [client]
// group; returns its path. Throws InstallError.
QString writeAdminOptionFile(const QString& password, const QString& dir);
