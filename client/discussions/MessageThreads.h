#pragma once
// A document's messages as the user may see them, read in one statement, grouped by the message
// they answer so the tree can be put together without asking the server again.

#include "workspace/RowRecords.h"

#include <QHash>
#include <QList>
#include <QString>

class MessageThreads {
public:
    // Rows in the order siblings are shown (by message id). A message the user holds two read
    // marks for comes twice, as it does in the tree.
    void add(const TMyRec& rec) { m_byParent[rec.ParentID].append(rec); }
    // The messages answering `msgID`, 0 for the top-level ones.
    QList<TMyRec> replies(int msgID) const { return m_byParent.value(msgID); }

private:
    QHash<int, QList<TMyRec>> m_byParent;
};

// A stored body (lines separated by CR LF) as a text box shows it.
inline QString shownMessageText(QString stored)
{
    return stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}
