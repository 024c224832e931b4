// The "Unread Messages" list of the navigator: the user's unread messages of the open project, read
// when the project is opened; a click selects the message's document in the outline.
#include "app/TVellumark.h"
#include "db/Query.h"
#include "workspace/NodeRecords.h"

#include <QGroupBox>
#include <QListWidget>

// Only adds rows: it neither empties ListBox1 nor hides the group box, so a second call on a
// filled list would repeat its entries. With no unread messages it returns before touching either.
void TVellumark::LoadUnreadMessages()
{
    Query q(mySQLDatabase1,
            "select req_messages.msgID, req_messages.requirementID, req_messages.ProjectID, req_messages.Name, "
            "req_messages.Subject, req_messages.Created "
            "from req_messages join msg_state on msg_state.msgID = req_messages.msgID "
            "where req_messages.projectID = " +
                QString::number(CurrentProjectID) +
                " and msg_state.username = :username and msg_state.state = 1 "
                "order by req_messages.msgID");
    // The user name is bound because it is free text; the project key is an integer and can be
    // joined into the statement directly.
    q.bindText("username", CurrentUser);
    q.open();
    if (q.eof())
        return;
    GroupBox_Unread->show();
    for (; !q.eof(); q.next()) {
        TMyObj obj;
        obj.msgID = int(q.integer("msgID"));
        obj.RequirementID = int(q.integer("requirementID"));
        // Name Ann and subject Budget give Ann> "Budget" followed by the creation time in
        // brackets.
        const QString line = q.text("Name") + "> \"" + q.text("Subject") + "\" (" + q.text("Created") + ")";
        ListBox1->addItem(new UnreadItem(line, obj));
    }
}

void TVellumark::ListBox1Click()
{
    const auto* item = static_cast<const UnreadItem*>(ListBox1->currentItem());
    if (!item)
        return;
    const int document = item->obj.RequirementID;
    // Walks the outline from the root and stops at the first node holding the document's key. If
    // none does, the selection stays as it was.
    for (OutlineNode* node = ProjectTree->rootNode(); node; node = OutlineTree::nextNode(node)) {
        const TReqRec* rec = node->reqRec();
        if (rec && node->level() >= 2 && rec->RequirementID == document) {
            ProjectTree->setFocus();
            ProjectTree->setCurrentItem(node);
            return;
        }
    }
}
