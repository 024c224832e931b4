/*
 * Answers access questions from the session and, where the role does not settle them, from the
 * projects and projectmembers tables. Users other than administrators are matched by name against
 * rows read anew at each call, so a change of manager or membership counts from the next question
 * on. Opening a project rests on membership and managing it on the project's own row, so the two
 * answers can differ for one project.
 */
#include "projects/Rights.h"

#include "db/Query.h"

namespace Rights {

bool isAdministrator(const Session& session)
{
    return session.role.toUpper() == QLatin1String("ADMIN");
}

bool mayManageProject(const Session& session, Database& db, int projectID)
{
    if (isAdministrator(session))
        return true;
    Query q(db, "select ProjectManager from projects where ProjectID = " + QString::number(projectID));
    q.open();
    // A number with no row answers false. Case is ignored on both sides, so "Anna" matches a
    // stored "ANNA".
    return !q.eof() && q.text("ProjectManager").toUpper() == session.user.toUpper();
}

QList<VisibleProject> visibleProjects(const Session& session, Database& db)
{
    Query q(db);
    if (isAdministrator(session)) {
        q.setSql("SELECT projects.ProjectID,projects.projectName FROM projects order by ProjectID DESC");
    }
    else {
        // The join also drops membership rows whose project is gone.
        q.setSql("select projects.ProjectID, projects.projectName from projects, projectmembers "
                 "where projectmembers.username = :username and projects.ProjectID = projectmembers.ProjectID "
                 "order by projects.ProjectID DESC");
        q.bindText("username", session.user);
    }
    q.open();
    QList<VisibleProject> projects;
    projects.reserve(q.rowCount());
    for (; !q.eof(); q.next())
        projects.append({int(q.integer("ProjectID")), q.text("ProjectName")});
    return projects;
}

QList<int> visibleProjectIds(const Session& session, Database& db)
{
    QList<int> ids;
    for (const VisibleProject& p : visibleProjects(session, db))
        ids.append(p.id);
    return ids;
}

bool mayReadProject(const Session& session, Database& db, int projectID)
{
    // True without a look at the table, so also for a number that no project has.
    if (isAdministrator(session))
        return true;
    Query q(db, "select ProjectID from projectmembers where username = :username and ProjectID = " +
                    QString::number(projectID));
    q.bindText("username", session.user);
    q.open();
    return !q.eof();
}

} // namespace Rights
