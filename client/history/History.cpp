/*
 * Prepares the database for kept versions and open-document records, and handles the version files
 * and notice texts. ensureTables reads one listing of names, then creates or alters just what that
 * listing lacks, so a later run on a complete database changes no structure. The tables come
 * first, then the columns, then the fill of new stamps and the unique key on project names.
 * Version files are found by name alone, so versionFile and removeVersionFiles must agree on the
 * pattern. A KeptVersion carries a staged file and the paths of pruned ones until finish settles
 * both.
 */
#include "history/History.h"

#include "db/Errors.h"
#include "db/Query.h"
#include "documents/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <utility>

namespace History {

QList<TableDefinition> tables()
{
    // Table names are lower case because ensureTables looks them up in a lowercased listing.
    // Document needs its default: the row of a version kept as a file is inserted without that
    // column.
    return {
        {QStringLiteral("req_history"),
         QStringLiteral("CREATE TABLE req_history (\n"
                        "  HistoryID       INT          NOT NULL AUTO_INCREMENT,\n"
                        "  RequirementID   INT          NOT NULL DEFAULT 0,\n"
                        "  RequirementName VARCHAR(255) NOT NULL DEFAULT '',\n"
                        "  SavedBy         VARCHAR(64)  NOT NULL DEFAULT '',\n"
                        "  Saved           DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                        "  BodySize        INT          NOT NULL DEFAULT 0,\n"
                        "  AsFile          TINYINT      NOT NULL DEFAULT 0,\n"
                        "  Document        LONGBLOB     NOT NULL DEFAULT (''),\n"
                        "  PRIMARY KEY (HistoryID),\n"
                        "  KEY req_history_requirement (RequirementID, HistoryID)\n"
                        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")},
        {QStringLiteral("open_documents"),
         QStringLiteral("CREATE TABLE open_documents (\n"
                        "  ClientKey     VARCHAR(40) NOT NULL,\n"
                        "  UserName      VARCHAR(64) NOT NULL DEFAULT '',\n"
                        "  RequirementID INT         NOT NULL DEFAULT 0,\n"
                        "  Seen          DATETIME    NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                        "  PRIMARY KEY (ClientKey),\n"
                        "  KEY open_documents_requirement (RequirementID, Seen)\n"
                        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")},
    };
}

QList<ColumnDefinition> columns()
{
    // Order matters: BodySavedBy is placed after BodySaved, so BodySaved must be added first.
    return {
        {QStringLiteral("requirements"), QStringLiteral("BodySaved"),
         QStringLiteral("BodySaved DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER modifiedBy")},
        {QStringLiteral("requirements"), QStringLiteral("BodySavedBy"),
         QStringLiteral("BodySavedBy VARCHAR(64) NOT NULL DEFAULT '' AFTER BodySaved")},
        {QStringLiteral("req_history"), QStringLiteral("AsFile"),
         QStringLiteral("AsFile TINYINT NOT NULL DEFAULT 0 AFTER BodySize")},
    };
}

QString columnsFillStatement()
{
    // The best the rows know: their last save of any kind.
    return QStringLiteral("update requirements set BodySaved = modified, BodySavedBy = modifiedBy");
}

QString duplicateProjectNamesNote()
{
    return QStringLiteral("Some projects share a name: rename them, so that two workstations cannot create the "
                          "same name at once.");
}

// The three kinds of name share one column and are told apart by their form: "req_history",
// "req_history.asfile", "projects#projects_name". An index has one row per indexed column, hence
// the distinct.
QString tablesStatement()
{
    // One statement tells which tables, added columns and unique keys are there.
    return "select lower(table_name) as Name from information_schema.tables "
           "where table_schema = database() union all "
           "select lower(concat(table_name, '.', column_name)) from information_schema.columns "
           "where table_schema = database() and lower(table_name) in ('requirements', 'req_history') "
           "union all "
           "select distinct lower(concat(table_name, '#', index_name)) from information_schema.statistics "
           "where table_schema = database() and lower(table_name) = 'projects' and non_unique = 0";
}

QStringList ensureTables(Database& db)
{
    Query q(db, tablesStatement());
    q.open();
    return ensureTables(db, q);
}

// Expects an opened query with a Name column and reads it to its end. The returned notes are texts
// for the user; database errors other than the expected ones are thrown on.
QStringList ensureTables(Database& db, Query& found)
{
    QStringList notes;
    QSet<QString> present;
    for (; !found.eof(); found.next())
        present.insert(found.text("Name"));
    // Another workstation logging in at the same time may have just added the same.
    constexpr int TableExists = 1050, DuplicateColumn = 1060;
    QSet<QString> created; // made with every column
    for (const TableDefinition& table : tables()) {
        if (present.contains(table.name))
            continue;
        // Entered before the create runs, so a table another workstation has just made also skips
        // the column step.
        created.insert(table.name);
        try {
            Query create(db, table.createStatement);
            create.exec();
        }
        catch (const DatabaseError& e) {
            if (e.code() != TableExists)
                throw;
        }
    }
    bool added = false;
    for (const ColumnDefinition& column : columns()) {
        // The listing is lowercased, so "requirements.BodySaved" is looked up as
        // "requirements.bodysaved".
        if (created.contains(column.table) || present.contains((column.table + '.' + column.name).toLower()))
            continue;
        try {
            Query alter(db, "alter table " + column.table + " add column " + column.definition);
            alter.exec();
            // Reached only when this client's own alter succeeded; a duplicate column jumps to the
            // handler and does not ask for the fill.
            added = added || column.table == QLatin1String("requirements"); // the stamps to fill
        }
        catch (const DatabaseError& e) {
            if (e.code() != DuplicateColumn)
                throw;
        }
    }
    // The fill has no where clause and overwrites the stamps of every row, so it must not run on
    // an ordinary login.
    if (added) {
        Query fill(db, columnsFillStatement());
        fill.exec();
    }
    // The name check before a new project reads one node; only a unique key holds across a cluster.
    if (!present.contains(QStringLiteral("projects#projects_name"))) {
        constexpr int NoSuchKey = 1091;
        try {
            try {
                // Drop and add are one statement: if duplicate names refuse the unique key, the
                // old key stays too.
                Query alter(db,
                            "alter table projects drop key projects_name, add unique key projects_name (ProjectName)");
                alter.exec();
            }
            catch (const DatabaseError& e) {
                if (e.code() != NoSuchKey)
                    throw;
                // No key of that name existed, so only the add is left. A duplicate-name error
                // thrown here, inside the inner handler, still reaches the outer one.
                Query alter(db, "alter table projects add unique key projects_name (ProjectName)");
                alter.exec();
            }
        }
        catch (const DatabaseError& e) {
            // The projects stay as they are; the check before each new name still guards one server.
            if (e.code() != ServerError::DuplicateKey)
                throw;
            // The key is still absent, so the next run tries again and repeats the note until the
            // names differ.
            notes << duplicateProjectNamesNote();
        }
    }
    // Records of clients that ended without logging off.
    Query q(db, "delete from open_documents where Seen < now() - interval 1 day");
    q.exec();
    return notes;
}

QString versionFile(const QString& documentsDir, int requirementID, int historyID)
{
    // Document 12 with version 345 gives "12-345.rvf" in the versions folder. The document comes
    // first so that its files can be recognised without the database.
    return documentsDir + QDir::separator() + QStringLiteral("versions") + QDir::separator() +
           QStringLiteral("%1-%2.rvf").arg(requirementID).arg(historyID);
}

QStringList removeVersionFiles(const QString& documentsDir, const QList<int>& requirementIDs)
{
    // Collects only the files that could not be removed; an empty result means nothing is left to
    // report.
    QStringList failed;
    const QDir dir(documentsDir + QDir::separator() + QStringLiteral("versions"));
    if (requirementIDs.isEmpty() || !dir.exists())
        return failed;
    const QSet<int> gone(requirementIDs.begin(), requirementIDs.end());
    // One listing for any number of documents: a project's deletion names thousands.
    for (const QString& name : dir.entryList({QStringLiteral("*-*.rvf")}, QDir::Files)) {
        bool ok = false;
        // "12-345.rvf" yields 12. A name whose first part is not a number leaves ok false, and the
        // file is left alone.
        const int id = name.section(QLatin1Char('-'), 0, 0).toInt(&ok);
        if (ok && gone.contains(id) && !QFile::remove(dir.filePath(name)))
            failed << QDir::toNativeSeparators(dir.filePath(name));
    }
    return failed;
}

// These are defined here rather than inline because destroying or moving the owned StagedCopy
// needs its complete type.
KeptVersion::KeptVersion() = default;
KeptVersion::KeptVersion(KeptVersion&&) noexcept = default;
KeptVersion& KeptVersion::operator=(KeptVersion&&) noexcept = default;
KeptVersion::~KeptVersion() = default;

QStringList KeptVersion::finish()
{
    // keep must come before the reset below, which destroys the staged copy. Without a file, as
    // for a version stored in the database, both steps do nothing.
    if (file)
        file->keep();
    file.reset();
    QStringList failed;
    // The exchange empties the list, so a second call removes nothing again. A file already gone
    // does not count as a failure.
    for (const QString& path : std::exchange(dropped, {}))
        if (QFile::exists(path) && !QFile::remove(path))
            failed << QDir::toNativeSeparators(path);
    return failed;
}

QString stampText(const QDateTime& when)
{
    // The date follows the user's locale, the time is always 24-hour with seconds, as in 14:05:09,
    // so saves within one minute can be told apart.
    return QLocale().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           when.time().toString(QStringLiteral("HH:mm:ss"));
}

namespace {
const QString VersionKept = QStringLiteral("their version is in History.");
}

QString conflictNotice(const QString& user, const QDateTime& when)
{
    // VersionKept has to stay last: noticeNamesKeptVersion tests the ending, and ShowSaveNotice
    // offers Compare only when a notice passes that test.
    return QStringLiteral("%1 saved this document at %2 after you opened it; ").arg(user, stampText(when)) +
           VersionKept;
}

bool noticeNamesKeptVersion(const QString& notice)
{
    return notice.endsWith(VersionKept);
}

} // namespace History
