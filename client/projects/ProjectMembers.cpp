// The Members tab of the project panel: the site's accounts beside the project's members.
#include "app/TVellumark.h"
#include "db/Query.h"
#include "platform/Dialogs.h"

#include <QListWidget>
#include <QPushButton>

namespace {
const QString NoMemberRightsText = QStringLiteral("You must have Admin or Project Manager Rights");
}

// The column List tells the two halves apart for fillMemberLists: 0 marks an account, 1 a member.
QString TVellumark::memberListsStatement(int projectID)
{
    // Both lists in one statement: every account (names only, the passwords stay on the server),
    // then the project's members, each list in name order.
    return "select 0 as List, UserName from users union all select 1, UserName from ProjectMembers where projectID=" +
           QString::number(projectID) + " order by List, UserName";
}

void TVellumark::Tab_membersShow()
{
    Query q(mySQLDatabase1, memberListsStatement(CurrentProjectID));
    q.open();
    fillMemberLists(q);
}

// Expects an opened query with the columns of memberListsStatement. Rows are added as they come,
// so both lists keep the statement's order; the column positions are looked up once, before the
// loop.
void TVellumark::fillMemberLists(Query& q)
{
    non_list->clear();
    member_list->clear();
    const int list = q.column("List"), name = q.column("UserName");
    for (; !q.eof(); q.next()) {
        if (q.integer(list) == 0)
            non_list->addItem(q.text(name).toUpper());
        else
            member_list->addItem(q.text(name));
    }
}

void TVellumark::non_listClick()
{
    // The button stays enabled for one addition: But_AddMemberClick disables it again until the
    // next click in the list.
    But_AddMember->setEnabled(true);
}

void TVellumark::member_listClick()
{
    But_removeMember->setEnabled(true);
}

void TVellumark::But_AddMemberClick()
{
    // The ID is 0 while no project is open.
    if (CurrentProjectID <= 0)
        return;
    if (!hasProjectRights()) {
        Dialogs::instance().showMessage(NoMemberRightsText);
        return;
    }
    if (const QListWidgetItem* chosen = non_list->currentItem()) {
        const QString name = chosen->text().toUpper();
        bool member = false;
        // Compares in upper case, since accounts are listed that way and members as stored: a
        // member "bob" keeps the account "BOB" from being added twice.
        for (int i = 0; i < member_list->count() && !member; ++i)
            member = member_list->item(i)->text().toUpper() == name;
        if (!member) {
            Query q(mySQLDatabase1, "insert into projectmembers (UserName, ProjectID) values (:UserName, :ProjectID)");
            q.bindText("UserName", name);
            q.bindInteger("ProjectID", CurrentProjectID);
            q.exec();
            // Comes after exec, so that a failed insert leaves the list as it was.
            member_list->addItem(name);
        }
    }
    But_AddMember->setEnabled(false);
}

void TVellumark::But_removeMemberClick()
{
    if (CurrentProjectID <= 0)
        return;
    if (!hasProjectRights()) {
        Dialogs::instance().showMessage(NoMemberRightsText);
        return;
    }
    if (QListWidgetItem* chosen = member_list->currentItem()) {
        Query q(mySQLDatabase1, "delete from projectmembers where UserName = :UserName and ProjectID = :ProjectID");
        // The list holds the name as it was read or inserted, so it is passed on unchanged.
        q.bindText("UserName", chosen->text());
        q.bindInteger("ProjectID", CurrentProjectID);
        q.exec();
        // Deleting a QListWidgetItem also takes it out of its list.
        delete chosen;
    }
    But_removeMember->setEnabled(false);
}
