// Presence ("Who's Online") and the status log of the main window.
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "login/TLog_Form.h"

#include <QListWidget>
#include <QPlainTextEdit>

void TVellumark::RefreshPresence()
{
    Query q(mySQLDatabase1);
    q.setSql("update users set lastPollRequest = now() where ucase(UserName) = :UserName");
    q.bindText("UserName", CurrentUser);
    q.exec();
    q.setSql("select * from users where lastpollrequest > (DATE_SUB(now(),INTERVAL '5' MINUTE)) order by username");
    q.open();
    if (q.rowCount() > 0) {
        OnlineList->clear();
        for (; !q.eof(); q.next())
            OnlineList->addItem(q.text("username"));
    }
}

void TVellumark::Timer1Timer()
{
    RefreshPresence();
    RecordOpenDocument();
}

void TVellumark::Refresh1Click()
{
    RefreshPresence();
}

void TVellumark::LogStatus(const QString& text)
{
    if (w.Log_Form->isVisible())
        w.Log_Form->Memo1->appendPlainText(text);
}

void TVellumark::Console1Click()
{
    w.Log_Form->setVisible(!w.Log_Form->isVisible());
}
