#pragma once
// What a user may do with projects. Answers only: the window shows its own refusals.

#include "login/Session.h"

#include <QList>
#include <QString>

class Database;

namespace Rights {

bool isAdministrator(const Session& session);

// An administrator, or the manager stored in the project's row (the row, not what a panel showed:
// the manager may have been handed over since).
bool mayManageProject(const Session& session, Database& db, int projectID);

struct VisibleProject {
    int id = 0;
    QString name;
};
// The projects the user may open, newest first: every project for an administrator, else those the
// user is a member of.
QList<VisibleProject> visibleProjects(const Session& session, Database& db);
QList<int> visibleProjectIds(const Session& session, Database& db);
bool mayReadProject(const Session& session, Database& db, int projectID);

} // namespace Rights
