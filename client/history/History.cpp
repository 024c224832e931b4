#include "history/History.h"

#include "db/Query.h"

#include <QLocale>
#include <QSet>

namespace History {

QList<TableDefinition> tables()
{
    return {
        {QStringLiteral("req_history"),
         QStringLiteral("CREATE TABLE req_history (\n"
                        "  HistoryID       INT          NOT NULL AUTO_INCREMENT,\n"
                        "  RequirementID   INT          NOT NULL DEFAULT 0,\n"
                        "  RequirementName VARCHAR(255) NOT NULL DEFAULT '',\n"
                        "  SavedBy         VARCHAR(64)  NOT NULL DEFAULT '',\n"
                        "  Saved           DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                        "  BodySize        INT          NOT NULL DEFAULT 0,\n"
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

void ensureTables(Database& db)
{
    QSet<QString> present;
    {
        Query q(db, "select table_name as Name from information_schema.tables where table_schema = database()");
        q.open();
        for (; !q.eof(); q.next())
            present.insert(q.text("Name").toLower());
    }
    for (const TableDefinition& table : tables()) {
        if (present.contains(table.name))
            continue;
        Query create(db, table.createStatement);
        create.exec();
    }
    // Records of clients that ended without logging off.
    Query q(db, "delete from open_documents where Seen < now() - interval 1 day");
    q.exec();
}

QString stampText(const QDateTime& when)
{
    return QLocale().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           when.time().toString(QStringLiteral("HH:mm:ss"));
}

namespace {
const QString VersionKept = QStringLiteral("their version is in History.");
}

QString conflictNotice(const QString& user, const QDateTime& when)
{
    return QStringLiteral("%1 saved this document at %2 after you opened it; ").arg(user, stampText(when)) + VersionKept;
}

bool noticeNamesKeptVersion(const QString& notice)
{
    return notice.endsWith(VersionKept);
}

} // namespace History
