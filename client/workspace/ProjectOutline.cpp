// Opening a project and building its outline: the project at the root, its categories, their
// documents and sub-documents, read afresh from the database each time.
#include "app/TVellumark.h"
#include "platform/HourglassCursor.h"
#include "workspace/OutlineReader.h"

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHash>
#include <QListWidget>

int TVellumark::FindProjectID(const QString& projectName)
{
    return findProjectId(mySQLDatabase1, projectName);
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
    // On an error the tree gets what was read so far.
    ProjectOutline outline;
    try {
        readProjectOutline(mySQLDatabase1, projectName, outline);
    }
    catch (...) {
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
