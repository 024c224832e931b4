// The activity log: one row per document save and, for posts, one per project member together
// with that member's unread mark for the message.
#include "activity/TRecent_upd_form.h"
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Query.h"

void TVellumark::LogActivity(const QString& note, const QString& userName, int projectID, int catagoryID,
                             int documentID, int msgID)
{
    Query q(mySQLDatabase1);
    q.setSql("insert into activity_Log (Note, ModifiedBy, ModifyDate, ProjectID, CatagoryID, DocumentID, msgID) "
             "values (:Note, :ModifiedBy, now(), " +
             QString::number(projectID) + ", " + QString::number(catagoryID) + ", " + QString::number(documentID) +
             ", " + QString::number(msgID) + ")");
    q.bindText("Note", note);
    q.bindText("ModifiedBy", userName.toUpper());
    q.exec();
    if (note == QLatin1String("DISC_POST")) {
        q.setSql("insert into msg_state (RequirementID, msgID, username, state) values (" +
                 QString::number(documentID) + ", " + QString::number(msgID) + ", :username, 1)");
        q.bindText("username", userName.toUpper());
        q.exec();
    }
}

void TVellumark::LogPostForMembers(int projectID, int catagoryID, int documentID, int msgID)
{
    // One row per member in two statements, whatever the number of members; the member added a
    // moment ago on another workstation is among them.
    const QString ids = QString::number(projectID) + ", " + QString::number(catagoryID) + ", " +
                        QString::number(documentID) + ", " + QString::number(msgID);
    Query q(mySQLDatabase1, "insert into activity_Log (Note, ModifiedBy, ModifyDate, ProjectID, CatagoryID, "
                            "DocumentID, msgID) select 'DISC_POST', ucase(username), now(), " +
                                ids + " from ProjectMembers where projectID=" + QString::number(projectID) +
                                " order by username");
    q.execLatest();
    q.setSql("insert into msg_state (RequirementID, msgID, username, state) select " + QString::number(documentID) +
             ", " + QString::number(msgID) + ", ucase(username), 1 from ProjectMembers where projectID=" +
             QString::number(projectID) + " order by username");
    q.exec();
}

void TVellumark::LastModified1Click()
{
    TRecent_upd_form* f = w.Recent_upd_form;
    f->setWindowState(f->windowState() & ~Qt::WindowMinimized); // a minimised window comes back
    f->show();
    f->raise();
    f->activateWindow();
}
