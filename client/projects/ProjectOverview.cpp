// The project and category panels' edits, adding and deleting categories, deleting a project.
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Dialogs.h"
#include "platform/HourglassCursor.h"
#include "projects/ProjectCreation.h"
#include "projects/Rights.h"
#include "search/SearchIndex.h"

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
const QString ManagerNotMemberText =
    QStringLiteral("The project manager must be one of the project's members: choose one from the list.");
} // namespace

// Asks anew at every call and for the project open at that moment, where the panels' fields go by
// the IsProjectManager flag.
bool TVellumark::hasProjectRights()
{
    return Rights::mayManageProject(session, mySQLDatabase1, CurrentProjectID);
}

// Saves name and description in one update when either was edited. A refusal of the name stops
// both: nothing is written, the stored name returns to the box, and the description keeps its
// edited mark for the next save.
void TVellumark::SaveProjectInfo()
{
    const bool renamed = ProjectName->isModified();
    if (!renamed && !ProjectDescription->document()->isModified())
        return;
    const QString id = QString::number(CurrentProjectID);
    const QString name = ProjectName->text();
    QString refusal;
    // Only a changed name is tested, so that a project whose stored name is shorter than three
    // characters can still have its description saved.
    if (renamed && !isValidProjectName(name)) {
        refusal = InvalidProjectNameText;
    }
    else {
        try {
            // The lambda returns the reason for a refusal; an empty text means that the update was
            // carried out.
            refusal = runInTransaction(mySQLDatabase1, [&] {
                // The lookup and the update share the transaction, so the name stays locked
                // between them.
                if (renamed && projectNameInUse(mySQLDatabase1, name, CurrentProjectID))
                    return ProjectNameInUseText;
                Query q(
                    mySQLDatabase1,
                    "update projects set ProjectName = :ProjectName, Description = :Description where ProjectID = " +
                        id);
                q.bindText("ProjectName", name);
                q.bindText("Description", ProjectDescription->toPlainText());
                q.exec();
                if (renamed)
                    searchIndex().projectSaved(CurrentProjectID, name);
                return QString();
            });
        }
        catch (const DatabaseError& e) {
            if (e.code() != ServerError::DuplicateKey) // taken on another workstation a moment ago
                throw;
            refusal = ProjectNameInUseText;
        }
    }
    if (!refusal.isEmpty()) {
        // The stored name comes back; a changed description stays pending with it.
        Query q(mySQLDatabase1, "select ProjectName from projects where ProjectID = " + id);
        q.open();
        if (!q.eof())
            ProjectName->setText(q.text("ProjectName"));
        // Also needed when the row is gone and setText did not run: the refused name would
        // otherwise be tried again at the next save.
        ProjectName->setModified(false);
        Dialogs::instance().showMessage(refusal);
        return;
    }
    // Reached only after a successful write; an exception leaves both fields marked as edited.
    ProjectName->setModified(false);
    ProjectDescription->document()->setModified(false);
    if (!renamed)
        return;

    // Refresh, Add and Delete Catagory find the project by the box's text: it must carry the new name.
    const QSignalBlocker block(Combo_projects);
    const QString shown = Combo_projects->currentText();
    int listed = Combo_projects->currentIndex();
    // The box is editable, so its index may belong to another item than its text. With "alpha"
    // typed while "Beta" is the current item, the search ignores case and finds "Alpha".
    if (listed < 0 || Combo_projects->itemText(listed).compare(shown, Qt::CaseInsensitive) != 0)
        listed = Combo_projects->findText(shown, Qt::MatchFixedString);
    if (listed >= 0)
        Combo_projects->setItemText(listed, name);
    // The text is set even when no item matched, since the box may show a name that is not in the
    // list.
    Combo_projects->setEditText(name);
    if (OutlineNode* root = ProjectTree->rootNode())
        root->setText(0, name);
}

void TVellumark::ProjectManagerChange()
{
    // Only a name picked from the list (the project's members) is written, never typed text.
    const int picked = ProjectManager->currentIndex();
    // The index is -1 when no item is current.
    if (picked < 0 || CurrentProjectID <= 0)
        return;
    const QString manager = ProjectManager->itemText(picked);
    Query q(mySQLDatabase1, "update projects set ProjectManager = :ProjectManager where ProjectID = " +
                                QString::number(CurrentProjectID));
    q.bindText("ProjectManager", manager);
    q.exec();
    // A manager who handed the project over loses the edit rights at once.
    IsProjectManager = manager.toUpper() == CurrentUser.toUpper();
    // These fields follow the flag just set: handing the project to another member locks them, the
    // manager's box included, while picking oneself leaves them open.
    for (QWidget* field : std::initializer_list<QWidget*>{ProjectDescription, ProjectName, ProjectManager, CatagoryName,
                                                          CatagoryDescription})
        field->setEnabled(IsProjectManager);
}

// Treats a typed name as a pick when it matches a member, ignoring case and outer blanks: " bob "
// selects "Bob". For any other text the box returns to the stored manager and a message explains
// why.
void TVellumark::ProjectManagerTyped()
{
    QLineEdit* typed = ProjectManager->lineEdit();
    if (!typed->isModified() || CurrentProjectID <= 0 || !IsProjectManager)
        return;
    // Cleared before any message opens, so that a second call meanwhile stops at the check above.
    typed->setModified(false);
    const int listed = ProjectManager->findText(typed->text().trimmed(), Qt::MatchFixedString);
    if (listed >= 0) {
        // Must come first: ProjectManagerChange writes the item at the current index, not the text
        // in the box.
        ProjectManager->setCurrentIndex(listed);
        ProjectManagerChange();
        return;
    }
    // Anyone else would be a manager who cannot see the project: the stored manager comes back.
    Query q(mySQLDatabase1,
            "select ProjectManager from projects where ProjectID = " + QString::number(CurrentProjectID));
    q.open();
    {
        // Putting the stored name back is no choice of the user's, so the box sends no signals for
        // it.
        const QSignalBlocker block(ProjectManager);
        ProjectManager->setEditText(q.eof() ? QString() : q.text("ProjectManager"));
    }
    Dialogs::instance().showMessage(ManagerNotMemberText);
}

// Saves the two fields separately. A field's edited mark is cleared only after its own write, so a
// failed one stays pending for the next save, and a name already written is not sent again.
void TVellumark::SaveCatagoryInfo()
{
    const QString id = QString::number(CurrentCatagoryID);
    if (CatagoryName->isModified()) {
        // The name also goes to the search index, so both updates run in one transaction; the
        // description below is a single statement and needs none.
        runInTransaction(mySQLDatabase1, [&] {
            Query q(mySQLDatabase1, "update catagories set CatagoryName = :CatagoryName where CatagoryID = " + id);
            q.bindText("CatagoryName", CatagoryName->text());
            q.exec();
            searchIndex().categorySaved(CurrentCatagoryID, CurrentProjectID, CatagoryName->text());
        });
        CatagoryName->setModified(false);
    }
    if (CatagoryDescription->document()->isModified()) {
        Query q(mySQLDatabase1, "update catagories set Description = :Description where CatagoryID = " + id);
        q.bindText("Description", CatagoryDescription->toPlainText());
        q.exec();
        CatagoryDescription->document()->setModified(false);
    }
}

void TVellumark::CatagoryNameChange()
{
    // Carries the name into the outline as it changes. Categories sit at level 1, below the
    // project's root; the check keeps the text out of a selected node of another level.
    OutlineNode* node = ProjectTree->currentNode();
    if (node && node->level() == 1)
        node->setText(0, CatagoryName->text());
}

void TVellumark::AddCatagory1Click()
{
    if (CurrentProjectID <= 0)
        return;
    int added;
    {
        HourglassCursor hourglass;
        // Yields the new row's key. The name could not identify the row, because several
        // categories may still be called "New Catagory".
        added = runInTransaction(mySQLDatabase1, [&] {
            Query q(mySQLDatabase1, "insert into catagories (ProjectID, CatagoryName) values (" +
                                        QString::number(CurrentProjectID) + ", :CatagoryName)");
            q.bindText("CatagoryName", "New Catagory");
            q.exec();
            const int key = int(q.lastInsertId());
            searchIndex().categorySaved(key, CurrentProjectID, "New Catagory");
            return key;
        });
        // The outline is rebuilt before the search below, which looks for the new node by its key.
        BuildProjectTree(Combo_projects->currentText());
    }
    // Opened for naming.
    for (OutlineNode* node = ProjectTree->rootNode(); node; node = OutlineTree::nextNode(node)) {
        const TProjRec* rec = node->projRec();
        // A node may have no record, so the pointer is tested first.
        if (rec && rec->CatagoryID == added) {
            ProjectTree->setCurrentItem(node);
            break;
        }
    }
}

void TVellumark::DeleteCatagory1Click()
{
    // The category is the selected node's: the one shown earlier may be another (after a failed
    // save the panel is not the selected node's), or of a project opened before.
    const OutlineNode* node = ProjectTree->currentNode();
    // Null when nothing is selected or the node is not a category; the next check then refuses.
    const TProjRec* rec = node && node->level() == 1 ? node->projRec() : nullptr;
    // hasProjectRights answers for the open project only, so a node that belongs to another one
    // must be refused here.
    if (!rec || rec->CatagoryID <= 0 || rec->ProjectID != CurrentProjectID || !hasProjectRights()) {
        Dialogs::instance().showMessage("You must have Admin or Project Manager rights to delete Catagories");
        return;
    }
    // Copied because the node and its record may not outlast the question to the user.
    const int catagoryID = rec->CatagoryID;
    if (!ConfirmYesNo("Are you sure you want to delete this catagory?"))
        return;
    HourglassCursor hourglass;
    // Documents, category and index entries go in one transaction. It returns the IDs of the
    // deleted documents, which the clean-up of files and panel below needs.
    const QList<int> documents = runInTransaction(mySQLDatabase1, [&] {
        const QList<int> deleted = DeleteChildDocuments(1, catagoryID);
        Query q(mySQLDatabase1, "delete from Catagories where CatagoryID = " + QString::number(catagoryID));
        q.exec();
        searchIndex().categoryDeleted(catagoryID, deleted);
        return deleted;
    });
    // Nothing may be written back into the deleted rows.
    if (CurrentCatagoryID == catagoryID) {
        // With the ID at 0 and both edited marks cleared, a later SaveCatagoryInfo finds nothing
        // to write.
        CurrentCatagoryID = 0;
        CatagoryName->setModified(false);
        CatagoryDescription->document()->setModified(false);
    }
    // Runs after the transaction has returned, since a rollback could not bring removed files
    // back.
    RemoveVersionFiles(documents);
    if (documents.contains(CurrentDocumentID))
        ClearDocumentPanel();
    BuildProjectTree(Combo_projects->currentText());
    // The selected node was the deleted category's, so the selection moves to the project itself.
    ProjectTree->setCurrentItem(ProjectTree->rootNode());
}

void TVellumark::DeleteProject1Click()
{
    if (CurrentProjectID <= 0) // no project open
        return;
    if (!hasProjectRights()) {
        Dialogs::instance().showMessage("You must have Admin rights to delete projects");
        return;
    }
    if (!ConfirmYesNo("Are you sure you want to delete this Project and all of its Documents?"))
        return;
    HourglassCursor hourglass;
    {
        const QString id = QString::number(CurrentProjectID);
        const QList<int> documents = runInTransaction(mySQLDatabase1, [&] {
            QList<int> deleted;
            Query q(mySQLDatabase1, "select catagoryID from Catagories where ProjectID = " + id);
            q.openLatest();
            // Documents are deleted category by category, while the categories' keys can still be
            // read; the category rows themselves follow in one statement.
            for (; !q.eof(); q.next())
                deleted << DeleteChildDocuments(1, int(q.integer("catagoryID")));
            // The same Query object carries the deletes that follow, so its result is closed
            // first.
            q.close();
            q.setSql("delete from Catagories where ProjectID = " + id);
            q.exec();
            // Memberships of a project that no longer exists would only mislead.
            q.setSql("delete from projectmembers where ProjectID = " + id);
            q.exec();
            // The project's row goes last, after the categories and memberships that carry its ID.
            q.setSql("delete from Projects where ProjectID = " + id);
            q.exec();
            searchIndex().projectDeleted(CurrentProjectID);
            return deleted;
        });
        // Uses the list returned by the finished transaction; if that fails, the exception skips
        // this and the panels stay as they are.
        RemoveVersionFiles(documents);
    }
    // Everything shown of the project goes with it: the open document with its pending edits, its
    // discussion and the windows left open on it, the panels and the outline.
    ClearDocumentPanel();
    ClearDiscussions();
    // Sets CurrentProjectID to 0, so it has to come after the transaction, which still reads that
    // ID.
    ClearProjectPanels();
    ProjectTree->clear();
    Pan_Content->hide();
    // Reads the list again so that the box no longer offers the deleted project.
    LoadProjectList();
}

// Puts both panels into the state without an open project. The zero IDs make the handlers for
// members, the manager, and adding or deleting return early or refuse, and the cleared edited
// marks leave the save methods nothing to write.
void TVellumark::ClearProjectPanels()
{
    CurrentProjectID = 0;
    CurrentCatagoryID = 0;
    IsProjectManager = false;
    non_list->clear();
    member_list->clear();
    But_AddMember->setEnabled(false);
    But_removeMember->setEnabled(false);
    // Silently: the category name's handler would rename the selected node.
    const QSignalBlocker b1(ProjectName), b2(ProjectManager), b3(ProjectDescription), b4(CatagoryName),
        b5(CatagoryDescription);
    for (QLineEdit* field : {ProjectName, CatagoryName}) {
        field->setText(QString()); // clear() would mark it as edited
        field->setEnabled(false);
    }
    for (QPlainTextEdit* field : {ProjectDescription, CatagoryDescription}) {
        field->clear();
        // The emptied text must not count as an edit, or the next save would try to write it.
        field->document()->setModified(false);
        field->setEnabled(false);
    }
    ProjectManager->clear();
    // The box is editable, so its text is emptied as well as its list of members.
    ProjectManager->setEditText(QString());
    ProjectManager->setEnabled(false);
}
