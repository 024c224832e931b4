// Presence ("Who's Online") and the status log of the main window.
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "login/TLog_Form.h"
#include "platform/Guard.h"

#include <QListWidget>
#include <QPlainTextEdit>

void TVellumark::RefreshPresence()
{
    Query q(mySQLDatabase1);
    if (!CurrentUser.isEmpty()) { // set by a successful login only, emptied by Log Off
        q.setSql("update users set lastPollRequest = now() where ucase(UserName) = :UserName");
        q.bindText("UserName", CurrentUser);
        q.exec();
    }
    // The names only: every client runs this, and the rows hold the password hashes.
    q.setSql("select username from users where lastpollrequest > (DATE_SUB(now(),INTERVAL '5' MINUTE)) order by "
             "username");
    q.open();
    if (q.rowCount() > 0) {
        OnlineList->clear();
        for (; !q.eof(); q.next())
            OnlineList->addItem(q.text("username"));
    }
}

void TVellumark::Timer1Timer()
{
    // While an error box is open its event loop still runs the timer: a failing tick would open
    // another box inside it, every 30 seconds.
    if (errorBoxOpen())
        return;
    // The tick is what tries a lost connection again, so a click never waits for an absent server.
    mySQLDatabase1.retryConnection();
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
