#pragma once
// The list and tree items that carry a record: a copy of the database row each item stands for.
// Every item owns its record by value, so a record is freed with its item and never shared.

#include "workspace/RowRecords.h"

#include <QListWidgetItem>
#include <QString>
#include <QTreeWidgetItem>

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
