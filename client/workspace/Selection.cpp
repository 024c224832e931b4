// A change of the outline's selection: write back what was edited on the panel being left, then
// show and fill the panel of the new node.
#include "app/TVellumark.h"
#include "db/Query.h"
#include "documents/PdfCommands.h"
#include "platform/HourglassCursor.h"
#include "workspace/WorkspacePanels.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>

void TVellumark::ProjectTreeChange(OutlineNode* node, OutlineNode* previous)
{
    if (!node) // the outline is being emptied
        return;
    HourglassCursor hourglass;
    // The panel stays while its changes are not written; so does the highlight, so that the
    // outline shows what the panel shows and a click on any node, the same one too, tries again.
    auto stay = [&] {
        if (previous && previous != node && previous->treeWidget() == ProjectTree) {
            const QSignalBlocker block(ProjectTree);
            ProjectTree->setCurrentItem(previous);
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
    SwitchPanels(node);
}

namespace {
QList<QAction*> documentItems(TVellumark& m)
{
    return {m.Print1, m.PrintSetup1, m.Save1, m.SaveAs1, m.Pdf->ExportPdf1};
}
} // namespace

void showProjectPanel(TVellumark& m, bool fill)
{
    for (QAction* a : documentItems(m))
        a->setEnabled(false);
    m.Pan_Project_Overview->show();
    m.Pan_Catagory->hide();
    m.Pan_Req_Panel->hide();
    if (fill)
        m.ShowProjectInfo(m.CurrentProjectID);
}

void TVellumark::SwitchPanels(OutlineNode* node)
{
    const QList<QAction*> documentItems = ::documentItems(*this);
    for (QAction* a : documentItems)
        a->setEnabled(false);
    const int level = node->level();
    if (level == 0) {
        showProjectPanel(*this, true);
    }
    else if (level == 1) {
        Pan_Catagory->show();
        Pan_Project_Overview->hide();
        Pan_Req_Panel->hide();
        ShowCatagoryInfo(node);
    }
    else {
        for (QAction* a : documentItems)
            a->setEnabled(true);
        Pan_Req_Panel->show();
        Pan_Project_Overview->hide();
        Pan_Catagory->hide();
        LoadDocument(node); // it fills the discussion tree as well
        if (Tab_Control->currentWidget()->objectName() == "Attachments")
            AttachmentsShow();
    }
}

void TVellumark::ShowProjectInfo(int projectID)
{
    // Filling the manager box is not a change of manager.
    QSignalBlocker block(ProjectManager);
    // The panel and the Members tab's lists in one round trip.
    Query q(mySQLDatabase1);
    q.openEach({"Select * from Projects where ProjectID = " + QString::number(projectID),
                memberListsStatement(CurrentProjectID)});
    {
        if (!q.eof()) {
            ProjectDescription->setPlainText(q.text("Description"));
            ProjectManager->setEditText(q.text("ProjectManager"));
            ProjectName->setText(q.text("ProjectName"));
            ProjectDescription->document()->setModified(false);
        }
        else {
            // No such project (a name that matches none, or deleted elsewhere since the list was
            // read): show nothing rather than the project shown before, whose manager could
            // otherwise edit fields that no longer belong to anything.
            ProjectDescription->clear();
            ProjectManager->setEditText(QString());
            ProjectName->setText(QString()); // clear() would mark it as edited
            ProjectDescription->document()->setModified(false);
        }
    }
    // Only the project's manager may edit the panel; the administrator role gives no right here.
    IsProjectManager = ProjectManager->currentText().toUpper() == CurrentUser.toUpper();
    ProjectDescription->setEnabled(IsProjectManager);
    ProjectName->setEnabled(IsProjectManager);
    ProjectManager->setEnabled(IsProjectManager);
    // The manager box offers the members' names.
    q.nextResult();
    fillMemberLists(q);
    if (IsProjectManager) {
        const QString manager = ProjectManager->currentText();
        if (member_list->count() > 0) {
            ProjectManager->clear();
            for (int i = 0; i < member_list->count(); ++i)
                ProjectManager->addItem(member_list->item(i)->text().toUpper());
        }
        ProjectManager->setEditText(manager);
    }
}

void TVellumark::ShowCatagoryInfo(OutlineNode* node)
{
    const TProjRec* rec = node->projRec();
    if (!rec) // a category node without its record: nothing to show it from
        return;
    CurrentCatagoryID = rec->CatagoryID;
    {
        Query q(mySQLDatabase1, "Select * from Catagories where CatagoryID = " + QString::number(CurrentCatagoryID));
        q.open();
        if (!q.eof()) {
            CatagoryDescription->setPlainText(q.text("Description"));
            CatagoryName->setText(q.text("CatagoryName")); // its change handler renames the node
            CatagoryName->setModified(false);
            CatagoryDescription->document()->setModified(false);
        }
    }
    CatagoryName->setEnabled(IsProjectManager);
    CatagoryDescription->setEnabled(IsProjectManager);
}
