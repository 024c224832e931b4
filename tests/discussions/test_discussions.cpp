// Discussions: posting threads and replies, who gets an unread mark, the thread tree built from
// one statement, marking read, the unread-messages list, and emptying it all at Log Off.
#include "ClientFixture.h"
#include "OutlineFind.h"
#include "ProjectData.h"
#include "StatementCount.h"
#include "activity/TDialog_attach.h"
#include "app/TVellumark.h"
#include "discussions/TDisc_Entry_Form.h"
#include "discussions/TDisc_entry_Child_Form.h"
#include "workspace/NodeRecords.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTextDocument>
#include <QTreeWidget>
#include <QtTest>

namespace {
// A project "Plan" with one category and two documents; ADMIN, BOB and CAROL have accounts.
struct Site {
    ClientFixture f;
    ProjectData data{f.db};
    int project = 0, catagory = 0, alpha = 0, beta = 0;

    explicit Site(const QStringList& members = {"ADMIN", "BOB"})
    {
        f.addUser("BOB", "pw");
        f.addUser("CAROL", "pw");
        project = data.project("Plan", "ADMIN", members);
        catagory = data.catagory(project, "Chapters");
        alpha = data.document(catagory, 2, "Alpha");
        beta = data.document(catagory, 2, "Beta");
    }

    TVellumark* open(const QString& user = "ADMIN", const QString& projectName = "Plan")
    {
        f.start();
        f.writeSettings();
        if (!f.login(user, user == "ADMIN" ? "ADMIN" : "pw"))
            return nullptr;
        TVellumark* m = f.main();
        openProject(m, projectName);
        return m;
    }

    static void openProject(TVellumark* m, const QString& projectName)
    {
        m->Combo_projects->setCurrentIndex(m->Combo_projects->findText(projectName));
    }

    static void select(TVellumark* m, const QString& caption)
    {
        OutlineNode* n = findNode(m->ProjectTree, caption);
        QVERIFY2(n, qPrintable(caption));
        m->ProjectTree->setCurrentItem(n);
    }

    // Posts a new thread through the entry window, as the user does.
    void postNew(const QString& subject, const QString& body) const
    {
        TVellumark* m = f.main();
        m->Button4->click();
        TDisc_Entry_Form* e = f.windows->Disc_Entry_Form;
        e->Edit1->setText(subject);
        e->Memo1->setPlainText(body);
        e->Button1->click();
    }

    // A message row written directly (msgID 0: the server's key), and read marks for users.
    int message(int msgID, int parentID, const QString& subject, int document, const QStringList& readers = {},
                int state = 1, const QString& author = "BOB") const
    {
        f.db.exec("insert into req_messages (msgID, Subject, Name, msg, RequirementID, hash, ParentID, ProjectID) "
                  "values (nullif(:id, 0), :s, :n, :b, :d, 0, :p, :pr)",
                  {{"id", msgID},
                   {"s", subject},
                   {"n", author},
                   {"b", "Body of " + subject},
                   {"d", document},
                   {"p", parentID},
                   {"pr", project}});
        const int id = msgID ? msgID : f.db.scalar("select last_insert_id()").toInt();
        for (const QString& user : readers)
            f.db.exec("insert into msg_state (RequirementID, msgID, username, state) values (:d, :m, :u, :s)",
                      {{"d", document}, {"m", id}, {"u", user}, {"s", state}});
        return id;
    }

    QStringList rows(const QString& sql) const
    {
        QStringList out;
        QSqlQuery q(f.db.connection());
        if (!q.exec(sql))
            return {"failed: " + sql};
        while (q.next()) {
            QStringList fields;
            for (int i = 0; i < q.record().count(); ++i)
                fields << q.value(i).toString();
            out << fields.join('|');
        }
        return out;
    }
};

// The tree as indented lines: subject and the state picture shown.
QStringList treeShape(const TVellumark* m)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(m->DiscTree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
            ++depth;
        const auto* node = static_cast<const DiscNode*>(*it);
        const bool unreadPicture = node->icon(0).pixmap(16).toImage() == m->StateImagesList.pixmap(1).toImage();
        out << QString(depth * 2, ' ') + node->rec.Subject + (unreadPicture ? " [unread]" : " [read]");
    }
    return out;
}

// The tree as the statement-per-node walk builds it, read with the test's own connection: top-level
// messages, then every shown node's replies, each list in the order the server returns it, sorted by
// id as the client orders siblings.
QStringList walkShape(const TestDatabase& db, int document, const QString& user)
{
    auto children = [&](int parent) {
        QSqlQuery q(db.connection());
        q.prepare("select req_messages.msgID, Subject, state from req_messages join msg_state on "
                  "msg_state.msgID = req_messages.msgID where ParentID = :p and req_messages.RequirementID = :d "
                  "and msg_state.username = :u order by req_messages.msgID, msg_state.StateID");
        q.bindValue(":p", parent);
        q.bindValue(":d", document);
        q.bindValue(":u", user);
        q.exec();
        QList<std::tuple<int, QString, int>> out;
        while (q.next())
            out.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()});
        return out;
    };
    QStringList lines;
    std::function<void(int, int)> walk = [&](int parent, int depth) {
        for (const auto& [id, subject, state] : children(parent)) {
            lines << QString(depth * 2, ' ') + subject + (state == 1 ? " [unread]" : " [read]");
            walk(id, depth + 1);
        }
    };
    walk(0, 0);
    return lines;
}

DiscNode* nodeWithSubject(const TVellumark* m, const QString& subject)
{
    for (QTreeWidgetItemIterator it(m->DiscTree); *it; ++it)
        if (static_cast<DiscNode*>(*it)->rec.Subject == subject)
            return static_cast<DiscNode*>(*it);
    return nullptr;
}

// A text box's text with nothing normalised (toPlainText turns no-break spaces into blanks).
QString rawText(const QPlainTextEdit* box)
{
    return box->document()->toRawText().replace(QChar::ParagraphSeparator, '\n');
}

QString dateText(const QVariant& stored)
{
    return QLocale::system().toString(stored.toDateTime(), QLocale::ShortFormat);
}
} // namespace

class TestDiscussions : public QObject {
    Q_OBJECT
private slots:
    void postThreadAndReplies();
    void treeFromOneStatementMatchesWalk();
    void openingMarksReadForCurrentUserOnly();
    void whoGetsUnreadMarks_data();
    void whoGetsUnreadMarks();
    void failedFanOutStoresNothing();
    void postStatementsDoNotGrowWithMembers_data();
    void postStatementsDoNotGrowWithMembers();
    void postsGoToTheirDocumentAndProject();
    void refusalsAndNoSelection();
    void unreadList();
    void logOffEmptiesEverything();
};

void TestDiscussions::postThreadAndReplies()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    Site::select(m, "Alpha");
    QVERIFY(!m->But_disc_reply->isEnabled());

    const QString subject = QString::fromUtf8("Gr\u00fc\u00dfe \"quoted\" back\\slash \u65e5\u672c\u8a9e \U0001F600");
    const QString body = QString::fromUtf8("first 'line'\nsecond \\ \"line\"\n\n\u0416\u00a0end");
    s.postNew(subject, body);
    TDisc_Entry_Form* e = s.f.windows->Disc_Entry_Form;
    QVERIFY(!e->isVisible());
    QVERIFY(e->Edit1->text().isEmpty());
    QVERIFY(e->Memo1->toPlainText().isEmpty());

    QSqlQuery q(s.f.db.connection());
    QVERIFY(q.exec("select msgID, Subject, Name, msg, RequirementID, hash, ParentID, ProjectID, created, "
                   "timestampdiff(second, created, now()) from req_messages"));
    QVERIFY(q.next());
    const int first = q.value(0).toInt();
    QCOMPARE(q.value(1).toString(), subject);
    QCOMPARE(q.value(2).toString(), QString("ADMIN"));
    QCOMPARE(q.value(3).toString(), QString(body).replace("\n", "\r\n"));
    QCOMPARE(q.value(4).toInt(), s.alpha);
    QVERIFY(q.value(5).toInt() >= 0 && q.value(5).toInt() <= 99999);
    QCOMPARE(q.value(6).toInt(), 0);
    QCOMPARE(q.value(7).toInt(), s.project);
    const QString created = dateText(q.value(8));
    QVERIFY(q.value(9).toInt() >= 0 && q.value(9).toInt() < 60);
    QVERIFY(!q.next());
    QCOMPARE(s.rows("select Messages from requirements order by RequirementID"), (QStringList{"1", "0"}));
    QCOMPARE(s.rows("select RequirementID, msgID, username, state from msg_state order by username"),
             (QStringList{QString("%1|%2|ADMIN|1").arg(s.alpha).arg(first),
                          QString("%1|%2|BOB|1").arg(s.alpha).arg(first)}));
    QCOMPARE(s.rows("select Note, ModifiedBy, ProjectID, DocumentID, msgID from activity_log order by ModifiedBy"),
             (QStringList{QString("DISC_POST|ADMIN|%1|%2|%3").arg(s.project).arg(s.alpha).arg(first),
                          QString("DISC_POST|BOB|%1|%2|%3").arg(s.project).arg(s.alpha).arg(first)}));

    // The author is a member: their own message shows, unread, with the node text's format.
    QCOMPARE(m->DiscTree->topLevelItemCount(), 1);
    auto* top = static_cast<DiscNode*>(m->DiscTree->topLevelItem(0));
    QCOMPARE(top->text(0), subject + "     (ADMIN  ..." + created + " )");
    QCOMPARE(treeShape(m), QStringList{subject + " [unread]"});

    // Selecting shows it exactly and enables the reply button.
    m->DiscTree->setCurrentItem(top);
    QCOMPARE(m->Lab_Disc_Subject->text(), subject);
    QCOMPARE(m->Lab_Disc_From->text(), QString("ADMIN"));
    QCOMPARE(m->Lab_Disc_Date->text(), created);
    QCOMPARE(rawText(m->Discussion_Text), body);
    QVERIFY(m->But_disc_reply->isEnabled());

    // The reply window quotes the message; its subject may be changed.
    TDisc_entry_Child_Form* r = s.f.windows->Disc_entry_Child_Form;
    r->Memo1->setPlainText("left from before");
    m->But_disc_reply->click();
    QVERIFY(r->isVisible());
    QVERIFY(r->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(r->Button1->text(), QString("Post Reply to ADMIN"));
    QCOMPARE(r->Lab_Subject->text(), subject);
    QCOMPARE(rawText(r->Memo2), body);
    QCOMPARE(r->Lab_Requirement->text(), QString("Alpha"));
    QVERIFY(r->Memo1->toPlainText().isEmpty());
    r->Lab_Subject->setText("Re: first");
    r->Memo1->setPlainText("a reply");
    r->Button1->click();
    QVERIFY(!r->isVisible());
    QCOMPARE(r->Button1->text(), QString("Post Reply to ..."));
    QVERIFY(r->Lab_Subject->text().isEmpty() && r->Lab_Requirement->text().isEmpty());
    QVERIFY(r->Memo1->toPlainText().isEmpty() && r->Memo2->toPlainText().isEmpty());

    // A reply to the reply: two levels deep after the rebuild each post does.
    m->DiscTree->setCurrentItem(nodeWithSubject(m, "Re: first"));
    m->But_disc_reply->click();
    QCOMPARE(r->Lab_Subject->text(), QString("Re: first"));
    r->Memo1->setPlainText("deeper");
    r->Button1->click();
    QCOMPARE(treeShape(m), (QStringList{subject + " [read]", "  Re: first [read]", "    Re: first [unread]"}));
    QCOMPARE(s.rows("select ParentID from req_messages order by msgID"),
             (QStringList{"0", QString::number(first), QString::number(first + 1)}));
    QCOMPARE(s.rows("select msg from req_messages where msgID = " + QString::number(first + 2)), QStringList{"deeper"});
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestDiscussions::treeFromOneStatementMatchesWalk()
{
    Site s;
    const int a = s.alpha;
    // Ids are given so that a reply can carry a smaller id than its parent.
    s.message(50, 0, "Thread", a, {"ADMIN", "BOB"});
    s.message(40, 50, "Older-id reply", a, {"ADMIN"});
    s.message(55, 50, "Read reply", a, {"ADMIN"}, 2);
    s.message(30, 40, "Reply to reply", a, {"ADMIN"});
    s.message(60, 0, "Before ADMIN joined", a, {"BOB"});
    s.message(61, 60, "Reply after joining", a, {"ADMIN", "BOB"});
    s.message(62, 61, "Its reply", a, {"ADMIN"});
    s.message(70, 0, "Other document", s.beta, {"ADMIN"});
    s.message(71, 50, "Reply filed on other document", s.beta, {"ADMIN"});
    s.message(80, 0, "Listed twice", a, {"ADMIN", "ADMIN"});
    s.message(81, 80, "Under both copies", a, {"ADMIN"});
    s.message(90, 0, "Second thread", a, {"ADMIN"}, 2);
    s.message(91, 999, "Orphan", a, {"ADMIN"});

    TVellumark* m = s.open();
    QVERIFY(m);
    Site::select(m, "Alpha");
    const QStringList expected{
        "Thread [unread]",       "  Older-id reply [unread]",    "    Reply to reply [unread]",
        "  Read reply [read]",   "Listed twice [unread]",        "  Under both copies [unread]",
        "Listed twice [unread]", "  Under both copies [unread]", "Second thread [read]",
    };
    QCOMPARE(treeShape(m), expected);
    QCOMPARE(walkShape(s.f.db, a, "ADMIN"), expected);
    // Expanded throughout.
    for (QTreeWidgetItemIterator it(m->DiscTree); *it; ++it)
        QVERIFY((*it)->childCount() == 0 || (*it)->isExpanded());
    // However deep the threads, a rebuild reads them with one statement.
    QCOMPARE(statementsOf(m, [m] { m->But_Disc_RefreshClick(); }), qint64(1));
    QCOMPARE(treeShape(m), expected);

    Site::select(m, "Beta");
    QCOMPARE(treeShape(m), QStringList{"Other document [unread]"}); // the reply's parent is not on Beta
    QCOMPARE(walkShape(s.f.db, s.beta, "ADMIN"), treeShape(m));

    // BOB, on a workstation of his own, sees the thread he was there for and the replies he has marks
    // for below it.
    const std::unique_ptr<AppWindows> other = s.f.startAnother();
    QVERIFY(ClientFixture::login(*other, "BOB", "pw"));
    TVellumark* bob = other->Vellumark;
    Site::openProject(bob, "Plan");
    Site::select(bob, "Alpha");
    const QStringList bobSees{"Thread [unread]", "Before ADMIN joined [unread]", "  Reply after joining [unread]"};
    QCOMPARE(treeShape(bob), bobSees);
    QCOMPARE(walkShape(s.f.db, a, "BOB"), bobSees);
}

void TestDiscussions::openingMarksReadForCurrentUserOnly()
{
    Site s;
    const int id = s.message(0, 0, "News", s.alpha, {"ADMIN", "BOB"});
    s.message(0, 0, "Old news", s.alpha, {"ADMIN", "BOB"}, 2);
    TVellumark* m = s.open();
    QVERIFY(m);
    Site::select(m, "Alpha");
    QCOMPARE(treeShape(m), (QStringList{"News [unread]", "Old news [read]"}));

    m->DiscTree->setCurrentItem(nodeWithSubject(m, "News"));
    QCOMPARE(
        s.rows("select username, state from msg_state where msgID = " + QString::number(id) + " order by username"),
        (QStringList{"ADMIN|2", "BOB|1"}));
    // The picture changes with the next rebuild only.
    QCOMPARE(treeShape(m), (QStringList{"News [unread]", "Old news [read]"}));
    m->But_Disc_Refresh->click();
    QCOMPARE(treeShape(m), (QStringList{"News [read]", "Old news [read]"}));

    // Selecting nothing (the tree emptied) changes nothing and does not fail.
    m->DiscTree->setCurrentItem(nullptr);
    m->DiscTreeChange(nullptr);
    QCOMPARE(m->Lab_Disc_Subject->text(), QString("News"));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestDiscussions::whoGetsUnreadMarks_data()
{
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<int>("authorSees");
    QTest::newRow("no members") << QStringList{} << QStringList{} << 0;
    QTest::newRow("author not a member") << QStringList{"BOB"} << QStringList{"BOB"} << 0;
    QTest::newRow("author listed twice") << QStringList{"ADMIN", "BOB", "ADMIN"} << QStringList{"ADMIN", "ADMIN", "BOB"}
                                         << 2;
}

void TestDiscussions::whoGetsUnreadMarks()
{
    QFETCH(QStringList, members);
    QFETCH(QStringList, marks);
    QFETCH(int, authorSees);
    Site s(members);
    TVellumark* m = s.open();
    QVERIFY(m);
    Site::select(m, "Alpha");
    // Refused at the commit, as a cluster refuses a conflicting one: the post runs again, whole.
    m->mySQLDatabase1.failCommits(1, "Deadlock found when trying to get lock; try restarting transaction");
    s.postNew("Hello", "World");
    QCOMPARE(m->mySQLDatabase1.replays(), 1);
    QCOMPARE(s.rows("select count(*) from req_messages"), QStringList{"1"});
    QCOMPARE(s.rows("select Messages from requirements where RequirementID = " + QString::number(s.alpha)),
             QStringList{"1"});
    QCOMPARE(s.rows("select username from msg_state where state = 1 order by username"), marks);
    QCOMPARE(s.rows("select ModifiedBy from activity_log where Note = 'DISC_POST' order by ModifiedBy"), marks);
    QCOMPARE(m->DiscTree->topLevelItemCount(), authorSees);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestDiscussions::postStatementsDoNotGrowWithMembers_data()
{
    QTest::addColumn<QStringList>("members");
    QTest::newRow("the author alone") << QStringList{"ADMIN"};
    QTest::newRow("three members") << QStringList{"ADMIN", "BOB", "CAROL"};
}

// Each member's activity row and unread mark are written together: a post sends as many statements
// whatever the number of members.
void TestDiscussions::postStatementsDoNotGrowWithMembers()
{
    QFETCH(QStringList, members);
    Site s(members);
    TVellumark* m = s.open();
    QVERIFY(m);
    Site::select(m, "Alpha");
    const qint64 sent = statementsOf(m, [&] { s.postNew("Hello", "World"); });
    QVERIFY2(sent <= 12, qPrintable(QString("%1 statements").arg(sent)));
    QCOMPARE(s.rows("select username from msg_state order by username"), members);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestDiscussions::failedFanOutStoresNothing()
{
    Site s({"ADMIN", "BOB", "CAROL"});
    // The server refuses the last member's mark: the rows before it must not stay.
    s.f.db.exec("create trigger refuse_carol before insert on msg_state for each row "
                "begin if new.username = 'CAROL' then signal sqlstate '45000' set message_text = "
                "'No marks for CAROL'; end if; end");
    TVellumark* m = s.open();
    QVERIFY(m);
    Site::select(m, "Alpha");
    s.postNew("Lost?", "Text kept");
    QCOMPARE(s.f.dialogs.takeErrors(), QStringList{"No marks for CAROL"});
    for (const char* table : {"req_messages", "msg_state", "activity_log"})
        QCOMPARE(s.rows(QString("select count(*) from ") + table), QStringList{"0"});
    QCOMPARE(s.rows("select Messages from requirements where RequirementID = " + QString::number(s.alpha)),
             QStringList{"0"});
    // Nothing typed is lost.
    TDisc_Entry_Form* e = s.f.windows->Disc_Entry_Form;
    QVERIFY(e->isVisible());
    QCOMPARE(e->Memo1->toPlainText(), QString("Text kept"));

    // Once the server takes it, the same click posts.
    s.f.db.exec("drop trigger refuse_carol");
    e->Button1->click();
    QCOMPARE(s.rows("select username from msg_state order by username"), (QStringList{"ADMIN", "BOB", "CAROL"}));
}

void TestDiscussions::postsGoToTheirDocumentAndProject()
{
    Site s({"ADMIN", "BOB"});
    const int other = s.data.project("Other", "ADMIN", {"ADMIN", "CAROL"});
    const int otherDoc = s.data.document(s.data.catagory(other, "Elsewhere"), 2, "Gamma");
    const int parent = s.message(0, 0, "Question", s.alpha, {"ADMIN", "BOB"});
    TVellumark* m = s.open();
    QVERIFY(m);
    Site::select(m, "Alpha");
    m->DiscTree->setCurrentItem(nodeWithSubject(m, "Question"));
    m->But_disc_reply->click();
    TDisc_entry_Child_Form* r = s.f.windows->Disc_entry_Child_Form;
    m->Button4->click();
    TDisc_Entry_Form* e = s.f.windows->Disc_Entry_Form;

    // The user opens another project with both windows still open, and posts from each.
    Site::openProject(m, "Other");
    QCOMPARE(m->CurrentProjectID, other);
    r->Memo1->setPlainText("answer");
    r->Button1->click();
    e->Edit1->setText("New thread");
    e->Memo1->setPlainText("on Alpha still");
    e->Button1->click();
    const QString members = "ADMIN,BOB";
    QCOMPARE(s.rows("select m.Subject, m.RequirementID, m.ProjectID, m.ParentID, "
                    "group_concat(s.username order by s.username) from req_messages m "
                    "join msg_state s on s.msgID = m.msgID where m.msgID > " +
                    QString::number(parent) + " group by m.msgID order by m.msgID"),
             (QStringList{QString("Question|%1|%2|%3|%4").arg(s.alpha).arg(s.project).arg(parent).arg(members),
                          QString("New thread|%1|%2|0|%3").arg(s.alpha).arg(s.project).arg(members)}));
    QCOMPARE(s.rows("select distinct ProjectID from activity_log"), QStringList{QString::number(s.project)});

    // A reply while the panel has moved on to another document without the tree being read again
    // (a load that stopped before its refresh leaves it so): the reply stays with its parent.
    m->DiscTree->setCurrentItem(nodeWithSubject(m, "New thread"));
    m->But_disc_reply->click();
    m->CurrentDocumentID = otherDoc;
    m->CurrentProjectID = other;
    r->Memo1->setPlainText("stays on Alpha");
    r->Button1->click();
    QCOMPARE(s.rows("select RequirementID, ProjectID from req_messages where msg = 'stays on Alpha'"),
             QStringList{QString("%1|%2").arg(s.alpha).arg(s.project)});
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestDiscussions::refusalsAndNoSelection()
{
    Site s;
    s.message(0, 0, "Existing", s.alpha, {"ADMIN"});
    TVellumark* m = s.open();
    QVERIFY(m);

    // No document shown since login: nothing is written, the window keeps its text.
    s.postNew("Too early", "text");
    QCOMPARE(s.f.dialogs.messages, QStringList{"Select a document first."});
    QVERIFY(s.f.windows->Disc_Entry_Form->isVisible());
    QCOMPARE(s.f.windows->Disc_Entry_Form->Edit1->text(), QString("Too early"));
    QCOMPARE(s.rows("select count(*) from req_messages"), QStringList{"1"});

    // "Reply..." stays enabled after a rebuild empties the selection; with nothing selected it and
    // the post button do nothing.
    Site::select(m, "Alpha");
    m->DiscTree->setCurrentItem(m->DiscTree->topLevelItem(0));
    TDisc_entry_Child_Form* r = s.f.windows->Disc_entry_Child_Form;
    m->But_disc_reply->click();
    r->Memo1->setPlainText("kept");
    m->But_Disc_Refresh->click();
    QVERIFY(!m->DiscTree->currentItem());
    QVERIFY(m->But_disc_reply->isEnabled());
    r->Button1->click();
    QVERIFY(r->isVisible());
    QCOMPARE(r->Memo1->toPlainText(), QString("kept"));
    r->close();
    m->But_disc_reply->click();
    QVERIFY(!r->isVisible());

    // A reply whose parent was deleted meanwhile is refused.
    m->DiscTree->setCurrentItem(m->DiscTree->topLevelItem(0));
    m->But_disc_reply->click();
    s.f.db.exec("delete from req_messages");
    r->Memo1->setPlainText("too late");
    r->Button1->click();
    QCOMPARE(s.f.dialogs.messages.last(), QString("The message you are replying to no longer exists."));
    QCOMPARE(s.rows("select count(*) from req_messages"), QStringList{"0"});
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
}

void TestDiscussions::unreadList()
{
    Site s;
    const int gone = s.data.document(s.catagory, 2, "Deleted since");
    const int first = s.message(0, 0, "Hi <b>there</b>", s.beta, {"ADMIN"}, 1, "BOB");
    s.message(0, 0, "Already read", s.alpha, {"ADMIN"}, 2);
    s.message(0, 0, "Someone else's", s.alpha, {"BOB"});
    s.message(0, 0, "On a deleted document", gone, {"ADMIN"}, 1, "CAROL");
    s.f.db.exec("delete from requirements where RequirementID = :d", {{"d", gone}});
    const int other = s.data.project("Quiet", "ADMIN", {"ADMIN"});
    s.data.catagory(other, "Nothing");

    TVellumark* m = s.open();
    QVERIFY(m);
    QVERIFY(m->GroupBox_Unread->isVisibleTo(m));
    const QString created =
        dateText(s.f.db.scalar("select created from req_messages where msgID = " + QString::number(first)));
    QCOMPARE(m->ListBox1->count(), 2);
    QCOMPARE(m->ListBox1->item(0)->text(), "BOB> \"Hi <b>there</b>\" (" + created + ")");
    QVERIFY(m->ListBox1->item(1)->text().startsWith("CAROL> \"On a deleted document\" ("));
    const auto* item = static_cast<UnreadItem*>(m->ListBox1->item(0));
    QCOMPARE(item->obj.msgID, first);
    QCOMPARE(item->obj.RequirementID, s.beta);

    // A click below the last line, and on the line of a document no longer in the outline, do nothing.
    const OutlineNode* root = m->ProjectTree->currentNode();
    QTest::mouseClick(m->ListBox1->viewport(), Qt::LeftButton, {}, QPoint(5, m->ListBox1->viewport()->height() - 2));
    m->ListBox1->setCurrentItem(m->ListBox1->item(1));
    m->ListBox1Click();
    QCOMPARE(m->ProjectTree->currentNode(), root);

    // A click on a line opens its document; the line stays and the message is not marked read.
    const QRect line = m->ListBox1->visualItemRect(m->ListBox1->item(0));
    QTest::mouseClick(m->ListBox1->viewport(), Qt::LeftButton, {}, line.center());
    QCOMPARE(m->ProjectTree->currentNode()->text(0), QString("Beta"));
    QCOMPARE(m->CurrentDocumentID, s.beta);
    QCOMPARE(m->ListBox1->count(), 2);
    QCOMPARE(s.rows("select state from msg_state where msgID = " + QString::number(first)), QStringList{"1"});

    // A project with nothing unread hides the box.
    Site::openProject(m, "Quiet");
    QVERIFY(!m->GroupBox_Unread->isVisibleTo(m));
    QCOMPARE(m->ListBox1->count(), 0);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestDiscussions::logOffEmptiesEverything()
{
    Site s;
    s.message(0, 0, "Unread", s.alpha, {"ADMIN"});
    s.f.db.exec("insert into attachments (RequirementID, Link, Owner) values (:d, 'http://example.org', 'ADMIN')",
                {{"d", s.alpha}});
    TVellumark* m = s.open();
    QVERIFY(m);
    m->Tab_Control->setCurrentWidget(m->Tab_Attachments);
    Site::select(m, "Alpha");
    m->DiscTree->setCurrentItem(m->DiscTree->topLevelItem(0));
    m->But_disc_reply->click();
    m->Button4->click();
    m->AddReference1Click();
    QCOMPARE(m->ListView1->topLevelItemCount(), 1);
    QCOMPARE(m->ListBox1->count(), 1);

    m->Loggoff1Click();
    QCOMPARE(m->DiscTree->topLevelItemCount(), 0);
    QVERIFY(m->Lab_Disc_Subject->text().isEmpty() && m->Lab_Disc_From->text().isEmpty());
    QVERIFY(m->Lab_Disc_Date->text().isEmpty() && m->Discussion_Text->toPlainText().isEmpty());
    QCOMPARE(m->ListBox1->count(), 0);
    QVERIFY(!m->GroupBox_Unread->isVisibleTo(m));
    QCOMPARE(m->ListView1->topLevelItemCount(), 0);
    QVERIFY(!s.f.windows->Disc_Entry_Form->isVisible());
    QVERIFY(!s.f.windows->Disc_entry_Child_Form->isVisible());
    QVERIFY(!s.f.windows->Dialog_attach->isVisible());

    // A window opened again before the next login posts nothing.
    s.postNew("After log off", "text");
    QCOMPARE(s.f.dialogs.messages, QStringList{"Select a document first."});
    QCOMPARE(s.rows("select count(*) from req_messages"), QStringList{"1"});
}

QTEST_MAIN(TestDiscussions)
#include "test_discussions.moc"
