#include "history/History.h"

#include <QLocale>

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

QList<ColumnDefinition> columns()
{
    return {
        {QStringLiteral("requirements"), QStringLiteral("BodySaved"),
         QStringLiteral("BodySaved DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP AFTER modifiedBy")},
        {QStringLiteral("requirements"), QStringLiteral("BodySavedBy"),
         QStringLiteral("BodySavedBy VARCHAR(64) NOT NULL DEFAULT '' AFTER BodySaved")},
    };
}

QString columnsFillStatement()
{
    // The best the rows know: their last save of any kind.
    return QStringLiteral("update requirements set BodySaved = modified, BodySavedBy = modifiedBy");
}

QString stampText(const QDateTime& when)
{
    return QLocale().toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           when.time().toString(QStringLiteral("HH:mm:ss"));
}

QString conflictNotice(const QString& user, const QDateTime& when)
{
    return QStringLiteral("%1 saved this document at %2 after you opened it; their version is in History.")
        .arg(user, stampText(when));
}

QString conflictNoticeNotKept(const QString& user, const QDateTime& when, qint64 bytes)
{
    return QStringLiteral("%1 saved this document at %2 after you opened it; their version (%3 bytes) is too large "
                          "for History and was not kept.")
        .arg(user, stampText(when), QLocale(QLocale::English).toString(bytes));
}

QString tooLargeNotice(qint64 bytes)
{
    return QStringLiteral("The earlier version of this document (%1 bytes) is too large for History and was not kept.")
        .arg(QLocale(QLocale::English).toString(bytes));
}

} // namespace History
