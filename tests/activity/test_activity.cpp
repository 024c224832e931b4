// The activity log writer and the Recent Updates window.
#include "ClientFixture.h"
#include "ProjectData.h"
#include "activity/TRecent_upd_form.h"
#include "app/TVellumark.h"
#include "db/Query.h"

#include <QComboBox>
#include <QHeaderView>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

namespace {
// Saves logged whole minutes before one moment, read once from the server's clock: the spans
// between rows are exact however long the inserts take.
struct SaveLog {
    const TestDatabase& db;
    // Initialised from db, so db must stay declared before it.
    const QDateTime now = db.scalar("select now()").toDateTime();

    void add(int project, int document, const QString& user, int minutesAgo, const QString& note = "UPD_DOC") const
    {
        // Offsets count back from the shared moment: minutesAgo 25 stores now minus 1500 seconds,
        // and 0 stores the moment itself.
        db.exec("insert into activity_log (Note, ModifiedBy, ModifyDate, ProjectID, CatagoryID, DocumentID, msgID) "
                "values (:n, :u, :t, :p, 0, :d, 0)",
                {{"n", note}, {"u", user}, {"t", now.addSecs(-60 * minutesAgo)}, {"p", project}, {"d", document}});
    }
};

// Takes the values in the model's row order, so comparing the result with a list checks the
// sorting as well as the content.
QStringList column(const RecentRows* model, const QString& field)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << model->record(row).value(field).toString();
    return out;
}

// Double-clicks the grid row as a user does.
void doubleClickRow(QTableView* grid, int row)
{
    // A row that is not laid out gives an invalid rectangle, and the check stops the helper before
    // it clicks at a meaningless point. QVERIFY returns from this helper only; the calling test
    // runs on, already marked as failed.
    const QRect cell = grid->visualRect(grid->model()->index(row, 2));
    QVERIFY(cell.isValid());
    // The single click comes first so that the row is already the current one when the double
    // click arrives.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}
} // namespace

// Each test builds its own fixture, rows and login, and several count on finding no log rows but
// their own. Tests of the window insert the saves directly, with chosen ages; logActivity alone
// goes through the client's writer.
class TestActivity : public QObject {
    Q_OBJECT
private slots:
    void logActivity_data();
    void logActivity();
    void recentUpdatesListsTwentyNewestOfOwnProjects();
    void memberOfNoProjectSeesNone();
    void rowsAreReadWhenShownOnly();
    void doubleClickOpensDocument();
    void rowsOutliveAReconnect();
};

void TestActivity::logActivity_data()
{
    QTest::addColumn<QString>("note");
    QTest::addColumn<int>("msgID");
    QTest::addColumn<bool>("unreadMark");
    QTest::newRow("save") << "UPD_DOC" << 0 << false;
    QTest::newRow("post") << "DISC_POST" << 77 << true;
    // The note is stored as given, but only the exact spelling DISC_POST is expected to leave an
    // unread mark.
    QTest::newRow("post in other letter case") << "Disc_Post" << 77 << false;
}

void TestActivity::logActivity()
{
    QFETCH(QString, note);
    QFETCH(int, msgID);
    QFETCH(bool, unreadMark);
    ClientFixture f;
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    // The ids 3, 4 and 5 all differ, so two of them stored in each other's column would be
    // noticed. The user name goes in as lower case and is expected back in upper case, here and in
    // the unread mark.
    f.main()->LogActivity(note, "bob", 3, 4, 5, msgID);

    QSqlQuery q(f.db.connection());
    // The server subtracts the two times itself, which keeps the workstation's clock and time zone
    // out of the check. A stamp taken from a clock running ahead would come out negative and fail.
    QVERIFY(q.exec("select Note, ModifiedBy, ProjectID, CatagoryID, DocumentID, msgID, "
                   "timestampdiff(second, ModifyDate, now()) from activity_log"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), note);
    QCOMPARE(q.value(1).toString(), QString("BOB"));
    QCOMPARE(q.value(2).toInt(), 3);
    QCOMPARE(q.value(3).toInt(), 4);
    QCOMPARE(q.value(4).toInt(), 5);
    QCOMPARE(q.value(5).toInt(), msgID);
    QVERIFY(q.value(6).toInt() >= 0 && q.value(6).toInt() < 60); // the server's clock
    // One call must leave exactly one row in the log.
    QVERIFY(!q.next());

    QVERIFY(q.exec("select RequirementID, msgID, username, state from msg_state"));
    // A row must be there for the post and none for the other two cases, whose detail checks are
    // then skipped.
    QCOMPARE(q.next(), unreadMark);
    if (unreadMark) {
        // The mark's RequirementID is the document id passed to LogActivity.
        QCOMPARE(q.value(0).toInt(), 5);
        QCOMPARE(q.value(1).toInt(), msgID);
        QCOMPARE(q.value(2).toString(), QString("BOB"));
        QCOMPARE(q.value(3).toInt(), 1);
        QVERIFY(!q.next());
    }
}

void TestActivity::recentUpdatesListsTwentyNewestOfOwnProjects()
{
    ClientFixture f;
    ProjectData data(f.db);
    const SaveLog saves{f.db};
    f.addUser("BOB", "pw");
    const int mine = data.project("Mine", "ADMIN", {"BOB"});
    const int also = data.project("Also mine", "ADMIN", {"BOB"});
    const int foreign = data.project("Foreign");
    const int c1 = data.catagory(mine, "Cat");
    const int c2 = data.catagory(also, "Cat");
    const int c3 = data.catagory(foreign, "Cat");
    const int d1 = data.document(c1, 2, "Doc one");
    const int d2 = data.document(c2, 2, "Doc two");
    const int d3 = data.document(c3, 2, "Not a member");
    const int gone = data.document(c1, 2, "Deleted since");
    // Odd minutes go to "Mine" and even ones to "Also mine", and every third save is BOB's: i = 3
    // is BOB on "Doc one", i = 4 is ADMIN on "Doc two". The two patterns differ, so a list in the
    // wrong order cannot match both.
    for (int i = 1; i <= 25; ++i) // saved i minutes ago, by anyone, BOB included
        saves.add(i % 2 ? mine : also, i % 2 ? d1 : d2, i % 3 ? "ADMIN" : "BOB", i);
    // Newer than all of them, yet not listed: a post, a project BOB is not in, a deleted document.
    saves.add(mine, d1, "ADMIN", 0, "DISC_POST");
    saves.add(foreign, d3, "ADMIN", 0);
    saves.add(mine, gone, "ADMIN", 0);
    f.db.exec("delete from requirements where RequirementID = :d", {{"d", gone}});

    f.start();
    f.writeSettings();
    QVERIFY(f.login("BOB", "pw"));
    f.main()->LastModified1Click();
    TRecent_upd_form* r = f.windows->Recent_upd_form;
    QVERIFY(r->isVisible());
    QVERIFY(r->windowFlags() & Qt::WindowStaysOnTopHint);

    QCOMPARE(r->mySQLQuery1->rowCount(), 20);
    QStringList topics, users;
    // Repeats the rules of the insert loop but stops at 20, newest first. The saves of 21 to 25
    // minutes ago must be cut off by the limit, and none of the three excluded saves may take a
    // place.
    for (int i = 1; i <= 20; ++i) {
        topics << (i % 2 ? "Doc one" : "Doc two");
        users << (i % 3 ? "ADMIN" : "BOB");
    }
    QCOMPARE(column(r->mySQLQuery1, "RequirementName"), topics);
    QCOMPARE(column(r->mySQLQuery1, "Modifiedby"), users);
    QCOMPARE(column(r->mySQLQuery1, "ProjectName").mid(0, 2), (QStringList{"Mine", "Also mine"}));
    const QDateTime newest = r->mySQLQuery1->record(0).value("modifyDate").toDateTime();
    const QDateTime oldest = r->mySQLQuery1->record(19).value("modifyDate").toDateTime();
    // The first row is 1 minute old and the last 20, which leaves 19 minutes or 1140 seconds. The
    // equality can be exact because both times were counted from one moment.
    QCOMPARE(oldest.secsTo(newest), 19 * 60);

    // The columns in their order, each at least its width.
    const QHeaderView* header = r->DBGrid1->horizontalHeader();
    const QList<QPair<QString, int>> shown{{"Date", 100}, {"Updated By:", 80}, {"Topic:", 300}, {"ProjectName", 250}};
    QList<QPair<QString, int>> titles;
    // Goes by position on screen, since the grid may show columns in another order than the model
    // holds them. The logical index is kept with each title because sectionSize needs it, and
    // hidden columns are passed over.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            titles.append({r->mySQLQuery1->headerData(logical, Qt::Horizontal).toString(), logical});
    }
    // Ends the test on a different count, so the loop below cannot index past the end of the
    // shorter list.
    QCOMPARE(titles.size(), shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(titles[i].first, shown[i].first);
        QVERIFY2(header->sectionSize(titles[i].second) >= shown[i].second, qPrintable(shown[i].first));
    }
    // Dates in the workstation's format, with their time in view.
    auto* delegate = qobject_cast<QStyledItemDelegate*>(r->DBGrid1->itemDelegate());
    QVERIFY(delegate);
    const QString date = delegate->displayText(newest, QLocale());
    QCOMPARE(date, QLocale().toString(newest, QLocale::ShortFormat));
    // Measured with the grid's own font and the text the delegate produces: the minimum of 100
    // alone does not show that date and time fit.
    QVERIFY(header->sectionSize(titles[0].second) > r->DBGrid1->fontMetrics().horizontalAdvance(date));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestActivity::memberOfNoProjectSeesNone()
{
    ClientFixture f;
    ProjectData data(f.db);
    const SaveLog saves{f.db};
    f.addUser("CAROL", "pw");
    const int p = data.project("Plan", "ADMIN", {"ADMIN"});
    const int d = data.document(data.catagory(p, "Cat"), 2, "Doc");
    // A save that would be listed for a member of the project, so the empty list below is due to
    // CAROL's missing membership and not to an empty log.
    saves.add(p, d, "ADMIN", 1);
    f.start();
    f.writeSettings();
    QVERIFY(f.login("CAROL", "pw"));
    f.main()->LastModified1Click();
    TRecent_upd_form* r = f.windows->Recent_upd_form;
    QCOMPARE(r->mySQLQuery1->rowCount(), 0);
    // Nothing to open: the outline stays as it is.
    r->DBGrid1DblClick();
    QCOMPARE(f.main()->ProjectTree->topLevelItemCount(), 0);
    QCOMPARE(f.main()->Combo_projects->currentText(), QString("Select a Project..."));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestActivity::rowsAreReadWhenShownOnly()
{
    ClientFixture f;
    ProjectData data(f.db);
    const SaveLog saves{f.db};
    const int p = data.project("Plan", "ADMIN", {"ADMIN"});
    const int d = data.document(data.catagory(p, "Cat"), 2, "Doc");
    saves.add(p, d, "ADMIN", 2);
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TRecent_upd_form* r = f.windows->Recent_upd_form;
    f.main()->LastModified1Click();
    QCOMPARE(r->mySQLQuery1->rowCount(), 1);

    // This second save tells a new read from old rows: the count stays 1 as long as the window has
    // only been brought forward, and becomes 2 once it has been closed and opened again.
    saves.add(p, d, "ADMIN", 1);
    f.main()->LastModified1Click(); // already visible: brought forward only
    QCOMPARE(r->mySQLQuery1->rowCount(), 1);
    r->showMinimized();
    f.main()->LastModified1Click(); // minimised: restored
    QVERIFY(!r->isMinimized());
    QVERIFY(r->isVisible());

    r->close();
    // Closing drops the rows, so the 2 rows below can only come from a fresh read.
    QCOMPARE(r->mySQLQuery1->rowCount(), 0);
    f.main()->LastModified1Click();
    QCOMPARE(r->mySQLQuery1->rowCount(), 2);
}

void TestActivity::doubleClickOpensDocument()
{
    ClientFixture f;
    ProjectData data(f.db);
    const SaveLog saves{f.db};
    const int one = data.project("One", "ADMIN", {"ADMIN"});
    const int two = data.project("Two", "ADMIN", {"ADMIN"});
    const int inOne = data.document(data.catagory(one, "Cat one"), 2, "In one");
    const int top = data.document(data.catagory(two, "Cat two"), 2, "Top");
    // Lies beneath another document, so opening it means finding a node deeper in the outline than
    // one directly under a category.
    const int deep = data.document(top, 3, "Deep in two");
    saves.add(one, inOne, "ADMIN", 2);
    saves.add(two, deep, "ADMIN", 1);
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    // Starting in the other project makes the first double click change the project as well as
    // select the document.
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("One"));
    QCOMPARE(m->CurrentProjectID, one);

    m->LastModified1Click();
    TRecent_upd_form* r = f.windows->Recent_upd_form;
    // The helper clicks at row positions on the grid, so the window has to be on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(r));
    QCOMPARE(column(r->mySQLQuery1, "RequirementName"), (QStringList{"Deep in two", "In one"}));

    doubleClickRow(r->DBGrid1, 0);
    QCOMPARE(m->Combo_projects->currentText(), QString("Two"));
    QCOMPARE(m->CurrentProjectID, two);
    // Both pointers are tested before use, so a document that was not selected fails the test here
    // and does not crash the next line.
    QVERIFY(m->ProjectTree->currentNode() && m->ProjectTree->currentNode()->reqRec());
    QCOMPARE(m->ProjectTree->currentNode()->reqRec()->RequirementID, deep);
    QVERIFY(r->isVisible());

    // The listed document was deleted meanwhile: the project stays, nothing is selected.
    f.db.exec("delete from requirements where RequirementID = :d", {{"d", inOne}});
    // Choosing the project and refreshing brings the outline up to date without the deleted
    // document. The updates window was not reopened, so it still lists that document as row 1.
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("One"));
    m->refreshlist1Click();
    QVERIFY(!m->ProjectTree->currentNode());
    doubleClickRow(r->DBGrid1, 1);
    QCOMPARE(m->CurrentProjectID, one);
    QVERIFY(!m->ProjectTree->currentNode());
    QVERIFY(f.dialogs.messages.isEmpty());
}

// Checks that the listed rows do not depend on the connection they were read over, and that the
// client can still open documents after that connection has been lost.
void TestActivity::rowsOutliveAReconnect()
{
    ClientFixture f;
    ProjectData data(f.db);
    const SaveLog saves{f.db};
    const int one = data.project("One", "ADMIN", {"ADMIN"});
    const int two = data.project("Two", "ADMIN", {"ADMIN"});
    const int inOne = data.document(data.catagory(one, "Cat one"), 2, "In one");
    const int inTwo = data.document(data.catagory(two, "Cat two"), 2, "In two");
    saves.add(one, inOne, "ADMIN", 2);
    saves.add(two, inTwo, "ADMIN", 1);
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    m->LastModified1Click();
    TRecent_upd_form* r = f.windows->Recent_upd_form;
    QVERIFY(QTest::qWaitForWindowExposed(r));
    QCOMPARE(column(r->mySQLQuery1, "RequirementName"), (QStringList{"In two", "In one"}));

    // The server drops the connection: a statement meets the drop, the next one reconnects.
    Query q(m->mySQLDatabase1, "select connection_id() as id");
    q.open();
    // The id was asked for over the client's connection, and the kill is sent over the fixture's,
    // so it ends the client's session and not the one that issues it.
    f.db.exec("kill " + QString::number(q.integer("id")));
    m->Refresh1->trigger();
    // The one error of the statement that met the drop is taken off here, so the check at the end
    // of the test covers only what happens after it.
    QCOMPARE(f.dialogs.takeErrors().size(), 1);

    // The listed rows are the window's own: a double click still opens the row's project.
    doubleClickRow(r->DBGrid1, 1);
    // Row 1 is the older save, "In one"; opening it proves that the project list and the outline
    // are being read over a working connection again.
    QCOMPARE(m->Combo_projects->currentText(), QString("One"));
    QCOMPARE(m->CurrentProjectID, one);
    QVERIFY(m->ProjectTree->currentNode() && m->ProjectTree->currentNode()->reqRec());
    QCOMPARE(m->ProjectTree->currentNode()->reqRec()->RequirementID, inOne);

    // A double click on the blank area below the rows opens the grid's current row.
    r->DBGrid1->setCurrentIndex(r->mySQLQuery1->index(0, 2));
    QWidget* viewport = r->DBGrid1->viewport();
    // Two rows do not fill the grid, so a point 5 pixels above the lower edge lies below them. The
    // next check makes sure of it, as a hit on a row would test the wrong case.
    const QPoint blank(10, viewport->height() - 5);
    QVERIFY(!r->DBGrid1->indexAt(blank).isValid());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, blank);
    // Project One was open until now and row 0 belongs to Two, so a double click that did nothing
    // would be noticed here.
    QCOMPARE(m->CurrentProjectID, two);
    QVERIFY(m->ProjectTree->currentNode() && m->ProjectTree->currentNode()->reqRec());
    QCOMPARE(m->ProjectTree->currentNode()->reqRec()->RequirementID, inTwo);
    QVERIFY(f.dialogs.errors.isEmpty());
}

QTEST_MAIN(TestActivity)
#include "test_activity.moc"
