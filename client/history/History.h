#pragma once
// Document history: earlier versions of bodies, kept by the save that replaces them, and the table of
// which document each running client shows.

#include <QDateTime>
#include <QString>
#include <QStringList>

class Database;

namespace History {

// A document keeps this many earlier versions; a save beyond them drops the oldest.
inline constexpr int MaxVersionsPerDocument = 100;

// Another client's record counts while it is younger than this (it is refreshed every 30 seconds).
inline constexpr int OpenDocumentMinutes = 2;

// The tables as the prepared database defines them, by name: what the client creates when it meets
// a database made before them.
struct TableDefinition {
    QString name;
    QString createStatement;
};
QList<TableDefinition> tables();

// Creates the tables a database made before them lacks, and drops the open-document records of
// clients that ended without logging off (run at login).
void ensureTables(Database& db);

// How history shows a save's date and time.
QString stampText(const QDateTime& when);

// The status line of a save that replaced a version another user saved after this client loaded it.
QString conflictNotice(const QString& user, const QDateTime& when);
// True for a notice that says the replaced version was kept in History (and can be compared).
bool noticeNamesKeptVersion(const QString& notice);

} // namespace History
