#pragma once
// A project's outline as plain items: the project, its categories, their documents and
// sub-documents, read afresh from the database. The window's outline fills itself from it; the
// report and the command line walk it.

#include "workspace/RowRecords.h"

#include <QList>
#include <QString>
#include <functional>
#include <variant>

class Database;

struct OutlineItem {
    int level = 0; // 0 the project, 1 a category, 2 and deeper a document
    // The project has none; an item built from a window node may lack its record.
    std::variant<std::monostate, TProjRec, TReqRec> record;

    const TProjRec* projRec() const { return std::get_if<TProjRec>(&record); }
    const TReqRec* reqRec() const { return std::get_if<TReqRec>(&record); }
};

struct ProjectOutline {
    QString projectName;
    int projectID = 0; // 0 when no project has that name (or it was not read)
    // Tree order: each item before its children, siblings in the server's name order. The first item
    // is the project.
    QList<OutlineItem> items;
};

// The key of the project with that name; 0 when there is none.
int findProjectId(Database& db, const QString& projectName);

// Reads the outline of the project with that name in one round trip: one statement for the project,
// one for its categories and one for all their documents. When a statement fails, `outline` keeps what
// the earlier ones read (in tree order) and the error is thrown. `projectFound` runs with the project's
// key once the lookup answered, also when a later statement failed.
void readProjectOutline(Database& db, const QString& projectName, ProjectOutline& outline,
                        const std::function<void(int projectID)>& projectFound = {});
