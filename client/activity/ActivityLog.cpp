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
    // The document's message flag, and one row per member in two statements whatever the number of
    // members, sent together; the member added a moment ago on another workstation is among them (on
    // a cluster the node first applies what the others committed).
    const QString project = QString::number(projectID), document = QString::number(documentID),
                  message = QString::number(msgID);
    const QString latest = mySQLDatabase1.isCluster() ? QStringLiteral("SET STATEMENT wsrep_sync_wait = 7 FOR ")
                                                      : QString();
    Query(mySQLDatabase1)
        .execAll({"Update Requirements set messages = 1 where RequirementID=" + document,
                  latest + "insert into activity_Log (Note, ModifiedBy, ModifyDate, ProjectID, CatagoryID, "
                           "DocumentID, msgID) select 'DISC_POST', ucase(username), now(), " +
                      project + ", " + QString::number(catagoryID) + ", " + document + ", " + message +
                      " from ProjectMembers where projectID=" + project + " order by username",
                  "insert into msg_state (RequirementID, msgID, username, state) select " + document + ", " + message +
                      ", ucase(username), 1 from ProjectMembers where projectID=" + project + " order by username"});
}

void TVellumark::LastModified1Click()
{
    TRecent_upd_form* f = w.Recent_upd_form;
    f->setWindowState(f->windowState() & ~Qt::WindowMinimized); // a minimised window comes back
    f->show();
    f->raise();
    f->activateWindow();
}
