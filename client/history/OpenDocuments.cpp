// Who else has a document open: each client records the document it shows, and the Details tab names
// the other users whose record is recent. Information only; nothing is locked.
#include "app/TVellumark.h"
#include "db/Query.h"
#include "history/History.h"

#include <QFrame>
#include <QLabel>

void TVellumark::RecordOpenDocument()
{
    if (CurrentUser.isEmpty())
        return;
    // A category or the project on the panel is no document shown.
    const int shown = Pan_Req_Panel->isVisibleTo(this) ? CurrentDocumentID : 0;
    QStringList others;
    const QString record = "insert into open_documents (ClientKey, UserName, RequirementID, Seen) "
                           "values (:ClientKey, :UserName, " +
                           QString::number(shown) +
                           ", now()) on duplicate key update UserName = values(UserName), "
                           "RequirementID = values(RequirementID), Seen = values(Seen)";
    if (shown == 0) {
        Query q(mySQLDatabase1, record);
        q.bindText("ClientKey", ClientKey);
        q.bindText("UserName", CurrentUser);
        q.exec();
    }
    else {
        // The record and who else has the document open, in one round trip. The server's clock on
        // both sides, so workstation clocks do not matter.
        Query q(mySQLDatabase1, record + ";\nselect distinct UserName from open_documents where RequirementID = " +
                                    QString::number(shown) + " and Seen > now() - interval " +
                                    QString::number(History::OpenDocumentMinutes) +
                                    " minute and ucase(UserName) <> :Viewer order by UserName");
        q.bindText("ClientKey", ClientKey);
        q.bindText("UserName", CurrentUser);
        q.bindText("Viewer", CurrentUser.toUpper());
        q.open();
        for (; !q.eof(); q.next())
            others << q.text("UserName");
    }
    Label_AlsoOpenBy->setText(others.isEmpty() ? QString() : "Also open by: " + others.join(", "));
    Label_AlsoOpenBy->setVisible(!others.isEmpty());
}

void TVellumark::ForgetOpenDocument()
{
    Label_AlsoOpenBy->clear();
    Label_AlsoOpenBy->hide();
    if (CurrentUser.isEmpty())
        return;
    Query q(mySQLDatabase1, "delete from open_documents where ClientKey = :ClientKey");
    q.bindText("ClientKey", ClientKey);
    q.exec();
}
