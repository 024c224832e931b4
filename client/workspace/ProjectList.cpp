// The project list of the navigator.
#include "app/TVellumark.h"
#include "db/Query.h"

#include <QComboBox>

void TVellumark::LoadProjectList()
{
    // Filling the box is not a project choice.
    const QSignalBlocker block(Combo_projects);
    Combo_projects->clear();
    Query q(mySQLDatabase1);
    if (CurrentRole.toUpper() == "ADMIN") {
        q.setSql("SELECT projects.ProjectID,projects.projectName FROM projects order by ProjectID DESC");
    }
    else {
        q.setSql("select projects.ProjectID, projects.projectName from projects, projectmembers "
                 "where projectmembers.username = :username and projects.ProjectID = projectmembers.ProjectID "
                 "order by projects.ProjectID DESC");
        q.bindText("username", CurrentUser);
    }
    q.open();
    for (; !q.eof(); q.next())
        Combo_projects->addItem(q.text("ProjectName"));
    q.close();
    Combo_projects->setFocus();
    Combo_projects->setCurrentIndex(-1);
    Combo_projects->setEditText("Select a Project...");
}
