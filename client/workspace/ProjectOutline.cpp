// Opening a project and building its outline: the project at the root, its categories, their
// documents and sub-documents, read afresh from the database each time.
#include "app/TVellumark.h"
#include "platform/HourglassCursor.h"
#include "workspace/OutlineReader.h"
#include "workspace/WorkspacePanels.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>

int TVellumark::FindProjectID(const QString& projectName)
{
    return findProjectId(mySQLDatabase1, projectName);
}

void TVellumark::Combo_projectsChange()
{
    HourglassCursor hourglass;
    // What is pending on the panels belongs to the project open so far and is written under its
    // keys before they change. When that fails, or the user keeps the edits of a document deleted
    // elsewhere, that project stays open, named in the box.
    const auto stay = [this] {
        if (const OutlineNode* root = ProjectTree->rootNode()) {
            const QSignalBlocker block(Combo_projects);
            Combo_projects->setCurrentIndex(Combo_projects->findText(root->text(0)));
            Combo_projects->setEditText(root->text(0));
        }
    };
    try {
        if (!SaveDocument()) {
            stay();
            return;
        }
        SaveCatagoryInfo();
        SaveProjectInfo();
    }
    catch (...) {
        stay();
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
    {
        // The outline's build filled the project panel a moment ago: selecting its root shows that
        // panel without reading it again (everything pending was written above).
        const QSignalBlocker block(ProjectTree);
        ProjectTree->setCurrentItem(ProjectTree->rootNode());
    }
    showProjectPanel(*this, false);
}

void TVellumark::BuildProjectTree(const QString& projectName)
{
    ProjectTree->clear();
    // On an error the tree gets what was read so far.
    ProjectOutline outline;
    try {
        readProjectOutline(mySQLDatabase1, projectName, outline, [this](int projectID) {
            // Panels filled from another project must not stay under this one's key, whatever read
            // fails next: the next selection would write their pending edits into this project.
            if (projectID != CurrentProjectID)
                ClearProjectPanels();
            CurrentProjectID = projectID;
        });
    }
    catch (...) {
        if (outline.projectID != CurrentProjectID) // the lookup itself failed
            ClearProjectPanels();
        CurrentProjectID = outline.projectID;
        ProjectTree->setOutline(std::move(outline));
        throw;
    }
    CurrentProjectID = outline.projectID;
    ProjectTree->setOutline(std::move(outline));

    ShowProjectInfo(CurrentProjectID);
    ProjectTree->rootNode()->setExpanded(true);
}

void TVellumark::refreshlist1Click()
{
    HourglassCursor hourglass;
    BuildProjectTree(Combo_projects->currentText());
    // The panels stay as they were; the highlight goes back to the node they show, so the outline
    // says what the panel is and a topic typed there still renames its node. Nothing is loaded again.
    const bool document = Pan_Req_Panel->isVisibleTo(this);
    const bool catagory = Pan_Catagory->isVisibleTo(this);
    OutlineNode* shown = document || catagory ? nullptr : ProjectTree->rootNode();
    for (OutlineNode* node = ProjectTree->rootNode(); node && !shown; node = OutlineTree::nextNode(node)) {
        const TReqRec* doc = node->reqRec();
        const TProjRec* cat = node->projRec();
        if (document ? doc && node->level() >= 2 && doc->RequirementID == CurrentDocumentID
                     : cat && node->level() == 1 && cat->CatagoryID == CurrentCatagoryID)
            shown = node;
    }
    if (!shown) // deleted meanwhile
        return;
    for (QTreeWidgetItem* up = shown->parent(); up; up = up->parent())
        up->setExpanded(true);
    const QSignalBlocker block(ProjectTree);
    ProjectTree->setCurrentItem(shown);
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
    if (OutlineNode* node = ProjectTree->documentNode(requirementID)) {
        ProjectTree->setFocus();
        ProjectTree->setCurrentItem(node);
        ProjectTree->scrollToItem(node);
    }
}
