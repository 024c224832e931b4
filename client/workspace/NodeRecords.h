#pragma once
// The records that list and tree items carry: copies of the database row each item stands for.
// Every item owns its record by value, so a record is freed with its item and never shared.

#include <QListWidgetItem>
#include <QString>
#include <QTreeWidgetItem>

// A category node of the outline (a `catagories` row).
struct TProjRec {
    int ProjectID = 0;
    int CatagoryID = 0;
    QString CatagoryName;
    QString Description;
};

// A document node of the outline (a `requirements` row).
struct TReqRec {
    int ParentID = 0;
    int RequirementID = 0;
    QString RequirementName;
    double Version = 0;
    QString Owner;
    QString Created;
    QString Status;
    QString Priority;
    int Messages = 0;
    int Attachments = 0;
};

// A node of a document's discussion tree (a `req_messages` row with the user's `msg_state`).
struct TMyRec {
    int msgID = 0;
    int ParentID = 0;  // the message replied to; replies only
    QString Name;
    QString Subject;
    QString Created;
    QString msg;
    int state = 1;  // 1 unread, 2 read
};

// A line of the unread-messages list.
struct TMyObj {
    int msgID = 0;
    int RequirementID = 0;
};

// A discussion-tree node with its record.
class DiscNode : public QTreeWidgetItem {
public:
    explicit DiscNode(const TMyRec& rec) : rec(rec) {}
    TMyRec rec;
};

// A line of the unread-messages list with its record.
class UnreadItem : public QListWidgetItem {
public:
    UnreadItem(const QString& text, const TMyObj& obj) : QListWidgetItem(text), obj(obj) {}
    TMyObj obj;
};
