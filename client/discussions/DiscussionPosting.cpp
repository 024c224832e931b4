// Posting a message or a reply: the message row, the document's message flag and one unread mark
// per project member, written together.
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "discussions/TDisc_Entry_Form.h"
#include "discussions/TDisc_entry_Child_Form.h"
#include "platform/Dialogs.h"
#include "platform/HourglassCursor.h"
#include "search/SearchIndex.h"

#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextDocument>
#include <QTreeWidget>

namespace {
// The project a document belongs to, found by climbing its parents to the category; 0 when the
// document or its category no longer exists.
int documentProjectID(Database& db, int requirementID)
{
    Query q(db, "with recursive up (RequirementID, Level, ParentID, depth) as ("
                " select RequirementID, Level, ParentID, 0 from requirements where RequirementID = " +
                    QString::number(requirementID) +
                    " union all"
                    " select r.RequirementID, r.Level, r.ParentID, up.depth + 1 from requirements r"
                    " join up on r.RequirementID = up.ParentID where up.Level > 2 and up.depth < 10000)"
                    " select catagories.ProjectID from up join catagories on catagories.CatagoryID = up.ParentID"
                    " where up.Level = 2");
    q.open();
    return q.eof() ? 0 : int(q.integer("ProjectID"));
}

// The memo's text exactly as typed, lines separated by CR LF.
QString memoText(const QPlainTextEdit& memo)
{
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return text;
}
} // namespace

void TVellumark::Button4Click()
{
    TDisc_Entry_Form* f = w.Disc_Entry_Form;
    f->show();
    f->raise();
    f->activateWindow();
}

void TVellumark::But_disc_replyClick()
{
    if (!DiscTree->currentItem())
        return;
    TDisc_entry_Child_Form* f = w.Disc_entry_Child_Form;
    f->show();
    f->raise();
    f->activateWindow();
}

bool TVellumark::PostDiscussionMessage(const QString& subject, const QPlainTextEdit& memo, int parentID)
{
    HourglassCursor hourglass;
    // A reply belongs where its parent is, whatever the panel shows by now; a new thread to the
    // document in the panel, and its members are those of that document's project.
    int documentID = 0;
    int projectID = 0;
    if (parentID > 0) {
        Query q(mySQLDatabase1,
                "select RequirementID, ProjectID from req_messages where msgID = " + QString::number(parentID));
        q.open();
        if (q.eof()) {
            Dialogs::instance().showMessage("The message you are replying to no longer exists.");
            return false;
        }
        documentID = int(q.integer("RequirementID"));
        projectID = int(q.integer("ProjectID"));
    }
    else {
        if (CurrentDocumentID > 0)
            projectID = documentProjectID(mySQLDatabase1, CurrentDocumentID);
        if (projectID <= 0) {
            Dialogs::instance().showMessage("Select a document first.");
            return false;
        }
        documentID = CurrentDocumentID;
    }

    const int hash = int(QRandomGenerator::system()->bounded(100000));
    const QString document = QString::number(documentID);
    const QString project = QString::number(projectID);
    const QString text = memoText(memo);
    // Either the message reaches every member as unread, or it is not stored at all.
    const int msgID = runInTransaction(mySQLDatabase1, [&] {
        Query q(mySQLDatabase1, "insert into req_messages (Subject, Name, msg, created, RequirementID, hash, "
                                "ParentID, ProjectID) values (:Subject, :Name, :msg, now(), " +
                                    document + ", " + QString::number(hash) + ", " + QString::number(parentID) + ", " +
                                    project + ")");
        q.bindText("Subject", subject);
        q.bindText("Name", CurrentUser);
        q.bindText("msg", text);
        q.exec();
        int msgID = int(q.lastInsertId());
        if (msgID <= 0) {
            q.setSql("Update Requirements set messages = 1 where RequirementID=" + document);
            q.exec();
            msgID = FindMessageByHash(subject, hash);
        }
        if (msgID > 0) {
            // A member added a moment ago on another workstation gets the message too.
            LogPostForMembers(projectID, CurrentCatagoryID, documentID, msgID);
            searchIndex().messagePosted(msgID, projectID, documentID, subject, text);
        }
        return msgID;
    });
    if (msgID <= 0)
        Dialogs::instance().showMessage("Cannot find message for hashcode:" + QString::number(hash));
    But_Disc_RefreshClick();
    return true;
}

int TVellumark::FindMessageByHash(const QString& subject, int hash)
{
    Query q(mySQLDatabase1,
            "select msgID from req_messages where subject = :subject and Hash = " + QString::number(hash));
    q.bindText("subject", subject);
    q.open();
    return q.eof() ? 0 : int(q.integer("msgID"));
}
