// Presence ("Who's Online") and the status log of the main window.
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "login/TLog_Form.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {
const QString ConnectionRetryText = QStringLiteral("Connection to the database lost; retrying");
} // namespace

void TVellumark::RefreshPresence()
{
    // The names only: every client runs this, and the rows hold the password hashes.
    const QString online =
        "select username from users where lastpollrequest > (DATE_SUB(now(),INTERVAL '5' MINUTE)) order by username";
    Query q(mySQLDatabase1);
    if (!CurrentUser.isEmpty()) { // set by a successful login only, emptied by Log Off
        // The stamp and the list in one round trip.
        q.setSql("update users set lastPollRequest = now() where ucase(UserName) = :UserName;\n" + online);
        q.bindText("UserName", CurrentUser);
    }
    else {
        q.setSql(online);
    }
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
    // Nobody may be at the workstation: a failed tick opens no box. The status bar says it and the
    // status log keeps the server's words; what the user does still reports its own errors.
    try {
        // The tick is what tries a lost connection again, so a click never waits for an absent server.
        mySQLDatabase1.retryConnection();
        RefreshPresence();
        RecordOpenDocument();
    }
    catch (const AppError& e) {
        StatusPanel0->setText(ConnectionRetryText);
        LogStatus(e.text());
        return;
    }
    if (StatusPanel0->text() == ConnectionRetryText)
        StatusPanel0->setText(QStringLiteral("Ready"));
}

void TVellumark::ForgetPresence()
{
    if (CurrentUser.isEmpty()) {
        ForgetOpenDocument();
        return;
    }
    // Best effort: the user may be leaving because the server is away. The first failure ends it,
    // so an absent server is waited for once at most.
    try {
        ForgetOpenDocument();
        Query q(mySQLDatabase1, "update users set lastPollRequest = NULL where ucase(UserName) = :UserName");
        q.bindText("UserName", CurrentUser);
        q.exec();
    }
    catch (const AppError& e) {
        LogStatus(e.text());
    }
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
