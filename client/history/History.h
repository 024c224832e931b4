#pragma once
// Document history: earlier versions of bodies, kept by the save that replaces them, and the table of
// which document each running client shows.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class Database;
class Query;
class StagedCopy;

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

// Creates the tables and columns a database made before them lacks, makes project names unique
// where they were not, and drops the open-document records of clients that ended without logging
// off (run at login). Answers what it could not bring up to date, for the status log.
QStringList ensureTables(Database& db);
// The same from the rows of tablesStatement(), read ahead with other statements: `found` stands on
// them.
QString tablesStatement();
QStringList ensureTables(Database& db, Query& found);
// Columns that history added to a table of the prepared database, in the same way.
struct ColumnDefinition {
    QString table;
    QString name;
    QString definition; // as `alter table ... add column` takes it
};
QList<ColumnDefinition> columns();
// Run once after the columns were added to a database that had rows before them.
QString columnsFillStatement();
// What the login says when an older database holds projects of the same name, so that their names
// cannot be made unique.
QString duplicateProjectNamesNote();

// A document's row as the save that locks it finds it.
struct DocumentRow {
    QString topic;
    // The last body save (creation counts as one): who and when. Topic-only saves leave it.
    QString bodySavedBy;
    QDateTime bodySaved;
    int objectID = 0; // its body row in req_objects; 0 when there is none
    int versions = 0; // earlier versions kept
};

// Where bodies are kept as files, each version's body is a file too: `versions/<document>-<version>.rvf`
// in the bodies' folder.
QString versionFile(const QString& documentsDir, int requirementID, int historyID);
// Removes the version files of these documents (after the commit that deleted them); answers the
// files that could not be removed.
QStringList removeVersionFiles(const QString& documentsDir, const QList<int>& requirementIDs);

// What a save keeps of the body it replaces, made in the save's transaction.
struct KeptVersion {
    KeptVersion();
    KeptVersion(KeptVersion&&) noexcept;
    KeptVersion& operator=(KeptVersion&&) noexcept;
    ~KeptVersion();

    QStringList notices; // the status lines the save shows (another user's version replaced, ...)
    int historyID = 0;   // the version kept; 0 when none was
    // In the shared folder: the version's file, removed again unless the transaction commits, and
    // the files of the oldest versions dropped to make room, removed once it has.
    std::unique_ptr<StagedCopy> file;
    QStringList dropped;
    // After the commit; answers the dropped files that could not be removed.
    QStringList finish();
};

// How history shows a save's date and time.
QString stampText(const QDateTime& when);

// The status line of a save that replaced a version another user saved after this client loaded it.
QString conflictNotice(const QString& user, const QDateTime& when);
// True for a notice that says the replaced version was kept in History (and can be compared).
bool noticeNamesKeptVersion(const QString& notice);

} // namespace History
