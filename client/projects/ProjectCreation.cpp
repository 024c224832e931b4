// New projects: the New Project menu, the template table and CreateProject.
#include "projects/ProjectCreation.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Dialogs.h"
#include "platform/HourglassCursor.h"
#include "projects/TCreateProjectsForm.h"
#include "search/SearchIndex.h"

#include <QComboBox>
#include <QDateTime>

namespace {
// The blanks inside the names are part of them: they set the outline's name order.
const QList<ProjectTemplate> Templates{
    {0, "Create a new Empty Project:", {}},
    {1,
     "Create a new Business Plan:",
     {"1.0 Executive Summary", "1.1   Highlights", "1.2   Mission", "1.3   Keys to Success", "2.0 Objectives",
      "3.0 Company Summary", "4.0 Products & Services", "5.0 Market Analysis Summary", "6.0 Management Summary",
      "7.0 Financial Plan", "Suggestion Box"}},
    {2,
     "Create a new Concept Plan:",
     {"1. Executive Summary", "2. Objectives", "3. Concept", "FeedBack - Discussions"}},
    {3,
     "Create a new Marketing:",
     {"1. Executive Summary", "2. Situation Analysis", "3. Marketing Strategy", "4. Financials, Budgets & Forcasts",
      "5. Controls", "Suggestion Box"}},
    {4,
     "Create a new Software Project Plan:",
     {"1. Business Summary", "1.1    Highlights", "1.2    Product Objectives", "2. User Requirements",
      "3. Functional Requirements", "4. Design Requirements", "5. Tasks", "6. Test Scenarios", "Information Technology",
      "Suggestion Box"}},
};
} // namespace

// The pointer leads into the constant table, so callers may keep it but do not own it.
const ProjectTemplate* findProjectTemplate(int number)
{
    for (const ProjectTemplate& t : Templates)
        if (t.number == number)
            return &t;
    return nullptr;
}

bool isValidProjectName(const QString& name)
{
    // Two letters and one emoji outside the basic plane pass with a count of 3, though they take
    // four UTF-16 units.
    return name.toUcs4().size() >= 3; // characters, not UTF-16 units
}

bool projectNameInUse(Database& db, const QString& name, int exceptProjectID)
{
    // A rename passes the project's own ID, so that its own row does not count as a clash.
    Query q(db, "select ProjectID from projects where ProjectName = :ProjectName and ProjectID <> " +
                    QString::number(exceptProjectID) + " for update");
    q.bindText("ProjectName", name);
    q.openLatest();
    return !q.eof();
}

void TVellumark::Blank1Click()
{
    // The numbers passed by these menu handlers must match those in Templates; 0 is the project
    // without categories.
    w.CreateProjectsForm->chooseTemplate(0);
}

void TVellumark::BusPlanClick()
{
    w.CreateProjectsForm->chooseTemplate(1);
}

void TVellumark::Concept1Click()
{
    w.CreateProjectsForm->chooseTemplate(2);
}

void TVellumark::MarketingPlan1Click()
{
    w.CreateProjectsForm->chooseTemplate(3);
}

void TVellumark::SoftwareDevelopment2Click()
{
    w.CreateProjectsForm->chooseTemplate(4);
}

// Writes the project, its categories and the creator's membership in one transaction, then shows
// the new project in the box. Returns false when the name is taken, whether the lookup finds it or
// the server reports a duplicate key; other errors go on to the caller.
bool TVellumark::CreateProject(const QString& name, const QString& description, int projectTemplate)
{
    HourglassCursor hourglass;
    bool created;
    try {
        created = runInTransaction(mySQLDatabase1, [&] {
            if (projectNameInUse(mySQLDatabase1, name))
                return false; // nothing written; the name's lock is let go before the message waits for the user
            InsertProjectQuery.bindText("Name", name);
            InsertProjectQuery.bindText("Description", description);
            InsertProjectQuery.bindDateTime("created", QDateTime::currentDateTime());
            InsertProjectQuery.bindText("ProjectManager", CurrentUser);
            InsertProjectQuery.exec();
            // The key of the row just written: another project of the same name could be found by name.
            const QString projectID = QString::number(InsertProjectQuery.lastInsertId());

            // The template's categories (in its order) and the creator's membership, sent together.
            Query q(mySQLDatabase1);
            QStringList statements;
            const ProjectTemplate* chosen = findProjectTemplate(projectTemplate);
            // An insert without rows would not be valid SQL, so the empty project leaves this
            // statement out.
            if (chosen && !chosen->catagories.isEmpty()) {
                QStringList rows;
                for (int i = 0; i < chosen->catagories.size(); ++i) {
                    // For project 42 with two categories this gives "(42, :CatagoryName0), (42,
                    // :CatagoryName1)". The names are bound as values, so quotes in them cannot
                    // break the statement.
                    rows << "(" + projectID + ", :CatagoryName" + QString::number(i) + ")";
                    q.bindText("CatagoryName" + QString::number(i), chosen->catagories[i]);
                }
                statements << "insert into catagories (ProjectID, CatagoryName) values " + rows.join(", ");
            }
            statements << "insert into projectmembers (UserName, ProjectID) values (:UserName, :ProjectID)";
            // The categories' keys, for the search index, in the same round trip.
            statements << "select CatagoryID, CatagoryName from catagories where ProjectID = :ProjectID";
            q.bindText("UserName", CurrentUser);
            // Serves two of the statements: the membership insert and the select of the
            // categories.
            q.bindInteger("ProjectID", projectID.toLongLong());
            q.openEach(statements);
            // Steps past the inserts to the select's rows: two steps when the template has
            // categories (three statements), one step when it has none (two statements).
            for (qsizetype i = 1; i < statements.size(); ++i)
                q.nextResult();
            QList<QPair<int, QString>> catagories;
            for (; !q.eof(); q.next())
                catagories.append({int(q.integer("CatagoryID")), q.text("CatagoryName")});
            // Needs the keys the server has just given out, hence the select above.
            searchIndex().projectCreated(projectID.toInt(), name, catagories);
            return true;
        });
    }
    catch (const DatabaseError& e) {
        if (e.code() != ServerError::DuplicateKey) // taken on another workstation a moment ago
            throw;
        // From here a duplicate key is treated like a name the lookup found: the same message, and
        // false.
        created = false;
    }
    if (!created) {
        Dialogs::instance().showMessage(ProjectNameInUseText);
        return false;
    }

    LoadProjectList();
    {
        const QSignalBlocker block(Combo_projects); // opened once, below
        // Matches with case, so that a listed name differing only in case is not selected instead.
        const int listed = Combo_projects->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (listed >= 0)
            Combo_projects->setCurrentIndex(listed);
        // Set even when the list lacks the name, so that the box shows the new project in either
        // case.
        Combo_projects->setEditText(name);
    }
    // Called directly, because the blocked box sent no signal for the changes above.
    Combo_projectsChange();
    return true;
}
