// Opening a project and building its outline: the project at the root, its categories, their
// documents and sub-documents, read afresh from the database each time.
#include "app/TVellumark.h"
#include "db/Query.h"
#include "platform/HourglassCursor.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>

namespace {
// Parent keys per statement. From 1,000 values on, MariaDB turns an IN list into a derived table
// whose join, sorted, needs a temporary table that a large depth spills to disk: slower on the
// server than a few more statements (bench/outline). It also keeps statements far below any
// packet limit.
constexpr int KeysPerStatement = 999;

int stateImageFor(int messages, int attachments)
{
    if (messages > 0 && attachments > 0)
        return DocState::MessagesAndAttachments;
    if (attachments > 0)
        return DocState::Attachments;
    if (messages > 0)
        return DocState::Messages;
    return DocState::None;
}

// The columns of a document row, looked up once per statement rather than once per value.
struct DocumentColumns {
    explicit DocumentColumns(const Query& q)
        : ParentID(q.column("ParentID")), RequirementID(q.column("RequirementID")),
          RequirementName(q.column("RequirementName")), Version(q.column("Version")), Owner(q.column("Owner")),
          Created(q.column("Created")), Status(q.column("Status")), Priority(q.column("Priority")),
          Messages(q.column("Messages")), Attachments(q.column("Attachments"))
    {
    }
    int ParentID, RequirementID, RequirementName, Version, Owner, Created, Status, Priority, Messages, Attachments;
};

OutlineNode* documentNode(const Query& q, const DocumentColumns& c)
{
    TReqRec rec;
    rec.ParentID = int(q.integer(c.ParentID));
    rec.RequirementID = int(q.integer(c.RequirementID));
    rec.RequirementName = q.text(c.RequirementName);
    rec.Version = q.number(c.Version);
    rec.Owner = q.text(c.Owner);
    rec.Created = q.text(c.Created);
    rec.Status = q.text(c.Status);
    rec.Priority = q.text(c.Priority);
    rec.Messages = int(q.integer(c.Messages));
    rec.Attachments = int(q.integer(c.Attachments));
    auto* node = new OutlineNode(rec.RequirementName, OutlineImage::Document, OutlineImage::DocumentSelected);
    node->setStateIndex(stateImageFor(rec.Messages, rec.Attachments));
    node->setRecord(std::move(rec));
    return node;
}

using NodesByKey = QHash<int, OutlineNode*>;

// Adds the documents one depth below `parents` and returns them by key, the parents of the next
// depth. Documents under a category have Level 2 and those under a document Level > 2: the two
// key ranges overlap, so the Level tells them apart. A moved document's descendants keep their
// old stored Level, hence "> 2" rather than the exact depth. Rows arrive in the server's name
// order and each is appended to its parent, so siblings keep that order.
NodesByKey addChildDocuments(Database& db, const NodesByKey& parents, bool underCatagories)
{
    NodesByKey children;
    const QList<int> keys = parents.keys();
    for (qsizetype from = 0; from < keys.size(); from += KeysPerStatement) {
        QStringList chunk;
        for (int key : keys.mid(from, KeysPerStatement))
            chunk << QString::number(key);
        Query q(db, QStringLiteral("select ParentID, RequirementID, RequirementName, Version, Owner, Created, Status, "
                                   "Priority, Messages, Attachments from requirements where (Level %1) and "
                                   "(ParentID in (%2)) order by RequirementName, RequirementID")
                        .arg(underCatagories ? "= 2" : "> 2", chunk.join(',')));
        q.open();
        const DocumentColumns columns(q);
        children.reserve(children.size() + q.rowCount());
        for (; !q.eof(); q.next()) {
            OutlineNode* node = documentNode(q, columns);
            parents.value(node->reqRec()->ParentID)->addChild(node);
            children.insert(node->reqRec()->RequirementID, node);
        }
    }
    return children;
}
} // namespace

int TVellumark::FindProjectID(const QString& projectName)
{
    Query q(mySQLDatabase1, "select ProjectID from projects where projectname = :projectname");
    q.bindText("projectname", projectName);
    q.open();
    return q.eof() ? 0 : int(q.integer("ProjectID"));
}

void TVellumark::Combo_projectsChange()
{
    HourglassCursor hourglass;
    // What is pending on the panels belongs to the project open so far and is written under its
    // keys before they change. When that fails, that project stays open, named in the box.
    try {
        SaveDocument();
        SaveCatagoryInfo();
        SaveProjectInfo();
    }
    catch (...) {
        if (const OutlineNode* root = ProjectTree->rootNode()) {
            const QSignalBlocker block(Combo_projects);
            Combo_projects->setCurrentIndex(Combo_projects->findText(root->text(0)));
            Combo_projects->setEditText(root->text(0));
        }
        throw;
    }
    // A saved topic keeps its mark until another document loads; the document is not in the
    // outline about to be shown, and the next selection must not write it again under that
    // project's key.
    Edit_RequireMentName->setModified(false);
    Pan_Content->show();
    GroupBox_Unread->hide();
    ListBox1->clear();
    BuildProjectTree(Combo_projects->currentText());
    LoadUnreadMessages();
    ProjectTree->setFocus();
    ProjectTree->setCurrentItem(ProjectTree->rootNode());
}

void TVellumark::BuildProjectTree(const QString& projectName)
{
    const int projectID = FindProjectID(projectName);
    // Panels filled from another project must not stay under this one's key, whatever read fails
    // below: the next selection would write their pending edits into this project.
    if (projectID != CurrentProjectID)
        ClearProjectPanels();
    CurrentProjectID = projectID;
    ProjectTree->clear();
    // The outline is put together apart from the widget and handed over whole, so the widget
    // takes it in once instead of at every node. On an error it gets what was read so far.
    auto* root = new OutlineNode(projectName, OutlineImage::Project, OutlineImage::ProjectSelected);
    try {
        Query q(mySQLDatabase1, "Select * from Catagories where ProjectID = " + QString::number(CurrentProjectID) +
                                    " order by CatagoryName");
        q.open();
        NodesByKey parents;
        for (; !q.eof(); q.next()) {
            TProjRec rec;
            rec.ProjectID = int(q.integer("ProjectID"));
            rec.CatagoryID = int(q.integer("CatagoryID"));
            rec.CatagoryName = q.text("CatagoryName");
            rec.Description = q.text("Description");
            auto* node =
                new OutlineNode("  ..." + rec.CatagoryName, OutlineImage::Catagory, OutlineImage::CatagorySelected);
            node->setRecord(rec);
            root->addChild(node);
            parents.insert(rec.CatagoryID, node);
        }
        q.close();

        // One statement per depth, until a depth comes back empty.
        for (bool underCatagories = true; !parents.isEmpty(); underCatagories = false)
            parents = addChildDocuments(mySQLDatabase1, parents, underCatagories);
    }
    catch (...) {
        ProjectTree->addTopLevelItem(root);
        throw;
    }
    ProjectTree->addTopLevelItem(root);

    ShowProjectInfo(CurrentProjectID);
    root->setExpanded(true);
}

void TVellumark::refreshlist1Click()
{
    HourglassCursor hourglass;
    BuildProjectTree(Combo_projects->currentText());
}

void TVellumark::ExpandAll1Click()
{
    if (OutlineNode* root = ProjectTree->rootNode())
        ProjectTree->expandRecursively(ProjectTree->indexFromItem(root));
}

void TVellumark::CollapseAll1Click()
{
    ProjectTree->collapseAll();
    if (OutlineNode* root = ProjectTree->rootNode())
        root->setExpanded(true);
}

void TVellumark::GoToDocument(const QString& projectName, int requirementID)
{
    if (Combo_projects->currentText() != projectName) {
        {
            const QSignalBlocker block(Combo_projects); // opened once, below
            Combo_projects->setEditText(projectName);
        }
        Combo_projectsChange();
    }
    for (OutlineNode* node = ProjectTree->rootNode(); node; node = OutlineTree::nextNode(node)) {
        const TReqRec* doc = node->reqRec();
        if (doc && doc->RequirementID == requirementID && node->level() >= 2) {
            ProjectTree->setFocus();
            ProjectTree->setCurrentItem(node);
            ProjectTree->scrollToItem(node);
            return;
        }
    }
}
