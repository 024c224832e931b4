// Opening a project and building its outline: the project at the root, its categories, their
// documents and sub-documents, read afresh from the database each time.
#include "app/TVellumark.h"
#include "db/Query.h"
#include "platform/HourglassCursor.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QListWidget>

namespace {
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
}  // namespace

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
    ProjectTree->clear();
    auto* root = new OutlineNode(projectName, OutlineImage::Project, OutlineImage::ProjectSelected);
    ProjectTree->addTopLevelItem(root);
    CurrentProjectID = FindProjectID(projectName);

    Query q(mySQLDatabase1, "Select * from Catagories where ProjectID = " + QString::number(CurrentProjectID) +
                                " order by CatagoryName");
    q.open();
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
    }
    q.close();

    // Every category and document is asked once for its children. Children are added behind the
    // node being visited, so the walk in tree order reaches them next: no recursion needed.
    for (OutlineNode* node = OutlineTree::nextNode(root); node; node = OutlineTree::nextNode(node)) {
        if (const TProjRec* cat = node->projRec())
            LoadChildDocuments(node, cat->CatagoryID, 2);
        else if (const TReqRec* doc = node->reqRec())
            LoadChildDocuments(node, doc->RequirementID, node->level() + 1);
    }

    ShowProjectInfo(CurrentProjectID);
    root->setExpanded(true);
}

void TVellumark::LoadChildDocuments(OutlineNode* parent, int parentKey, int level)
{
    // Level 2 documents hang under a category key, deeper ones under a document key; the two key
    // ranges overlap, so the level decides. Sub-documents are matched by "level > 2", not by
    // their exact level: a moved document's descendants keep their old stored levels.
    const QString key = QString::number(parentKey);
    Query q(mySQLDatabase1);
    if (level == 2)
        q.setSql("Select * from Requirements where (level = 2) and (ParentID = " + key + ") order by requirementName");
    else
        q.setSql("Select * from Requirements where (level > 2) and (ParentID = " + key + ") order by requirementName");
    q.open();
    for (; !q.eof(); q.next()) {
        TReqRec rec;
        rec.ParentID = int(q.integer("ParentID"));
        rec.RequirementID = int(q.integer("RequirementID"));
        rec.RequirementName = q.text("RequirementName");
        rec.Version = q.number("Version");
        rec.Owner = q.text("Owner");
        rec.Created = q.text("Created");
        rec.Status = q.text("Status");
        rec.Priority = q.text("Priority");
        rec.Messages = int(q.integer("Messages"));
        rec.Attachments = int(q.integer("Attachments"));
        auto* node = new OutlineNode(rec.RequirementName, OutlineImage::Document, OutlineImage::DocumentSelected);
        node->setRecord(rec);
        node->setStateIndex(stateImageFor(rec.Messages, rec.Attachments));
        parent->addChild(node);
    }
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
            const QSignalBlocker block(Combo_projects);  // opened once, below
            Combo_projects->setEditText(projectName);
        }
        Combo_projectsChange();
    }
    for (OutlineNode* node = ProjectTree->rootNode(); node; node = OutlineTree::nextNode(node)) {
        const TReqRec* doc = node->reqRec();
        if (doc && node->level() >= 2 && doc->RequirementID == requirementID) {
            ProjectTree->setFocus();
            ProjectTree->setCurrentItem(node);
            ProjectTree->scrollToItem(node);
            return;
        }
    }
}
