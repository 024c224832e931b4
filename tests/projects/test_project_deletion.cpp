// Deleting a category or a whole project: the rights, the question, every dependent row, all or
// nothing.
#include "DocumentSite.h"
#include "ProjectFixture.h"
#include "activity/TDialog_attach.h"
#include "discussions/TDisc_Entry_Form.h"

#include <QAction>
#include <QFrame>
#include <QLineEdit>
#include <QTreeWidget>

namespace {
// Deletes categories and projects through the main window's commands and compares the database and
// the window with what should remain. Projects builds seven documents, each with one row in five
// tables, so one number describes the state of them all: 7 untouched, 4 without the category
// Doomed, 1 without the project Plan. The tests log in, choose a project and select a node before
// they trigger a command, and put the answers to its questions in yesNoAnswers beforehand.
// Database triggers that raise an error stand for failing saves and deletions. DocumentSite serves
// the case where bodies may also lie in files.
const QString DeleteCatagoryQuestion = "Are you sure you want to delete this catagory?";
const QString DeleteProjectQuestion = "Are you sure you want to delete this Project and all of its Documents?";
const QString CatagoryRights = "You must have Admin or Project Manager rights to delete Catagories";
const QString ProjectRights = "You must have Admin rights to delete projects";

// A document with a body, a message, its read state and an attachment.
int documentWithRows(const Workspace& s, int parentID, int level, const QString& name)
{
    const int id = s.data.document(parentID, level, name, 1, 1);
    s.f.db.exec("insert into req_objects (RequirementID, Document) values (:d, 'body')", {{"d", id}});
    s.f.db.exec("insert into req_messages (Subject, Name, msg, RequirementID) values ('s', 'BOB', 'm', :d)",
                {{"d", id}});
    // Read straight after the message is inserted: the next insert that generates a key on this
    // connection would replace the value.
    const int msg = s.f.db.scalar("select last_insert_id()").toInt();
    s.f.db.exec("insert into msg_state (RequirementID, msgID, username, state) values (:d, :m, 'BOB', 1)",
                {{"d", id}, {"m", msg}});
    s.f.db.exec("insert into attachments (RequirementID, Link) values (:d, 'http://example.org')", {{"d", id}});
    return id;
}

// The rows that hang on documents, per table, as "table:count".
QStringList documentRows(const TestDatabase& db)
{
    QStringList out;
    // A table name cannot be bound as a parameter, so it is joined into the statement from this
    // fixed list.
    for (const char* table : {"requirements", "req_objects", "req_messages", "msg_state", "attachments"})
        out << QString("%1:%2").arg(table).arg(db.scalar(QString("select count(*) from ") + table).toInt());
    return out;
}

// The expected form of documentRows(). It works with a single number because documentWithRows()
// adds exactly one row to each table, and the tables must stand in the same order in both lists.
// counts(4) starts with "requirements:4".
QStringList counts(int requirements)
{
    QStringList out;
    for (const char* table : {"requirements", "req_objects", "req_messages", "msg_state", "attachments"})
        out << QString("%1:%2").arg(table).arg(requirements);
    return out;
}

// Plan (manager BOB; members BOB, CAROL, DAVE) with two categories, each with a nested document
// tree of three documents; Other (manager CAROL) with one category and one document.
struct Projects : Workspace {
    int plan = 0, kept = 0, doomed = 0, other = 0, otherCatagory = 0;

    Projects()
    {
        plan = data.project("Plan", "BOB", {"BOB", "CAROL", "DAVE"});
        // ADMIN becomes Plan's fourth member. With the two of Other that makes the six rows of
        // projectmembers checked after a failed deletion.
        data.member(plan, "ADMIN");
        doomed = data.catagory(plan, "Doomed");
        kept = data.catagory(plan, "Kept");
        // Three documents under each of two categories, and one in Other, make seven. Both trees
        // use the same names, so the tests find their category by its ID.
        for (int c : {doomed, kept}) {
            // At level 2 the parent is a category's ID, and deeper down it is a document's ID. The
            // two kinds of ID can coincide, so a query on ParentID needs the level as well.
            const int top = documentWithRows(*this, c, 2, "Top");
            const int sub = documentWithRows(*this, top, 3, "Sub");
            documentWithRows(*this, sub, 4, "Deep");
        }
        other = data.project("Other", "CAROL", {"CAROL", "BOB"});
        otherCatagory = data.catagory(other, "Elsewhere");
        documentWithRows(*this, otherCatagory, 2, "Theirs");
    }
};
} // namespace

class TestProjectDeletion : public QObject {
    Q_OBJECT
private slots:
    void rights_data();
    void rights();
    void deleteCatagory();
    void deleteCatagoryTakesTheSelectedNode();
    void deleteProject();
    void openDocumentGoesWithTheProject_data();
    void openDocumentGoesWithTheProject();
    void noProjectOpen();
    void failureHalfWayKeepsEverything_data();
    void failureHalfWayKeepsEverything();
};

void TestProjectDeletion::rights_data()
{
    // One row for each kind of user. "former manager" is the case where the right is lost during
    // the session, while Plan stays open.
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("handOverFirst"); // the manager hands the project to DAVE first
    QTest::addColumn<bool>("allowed");
    QTest::newRow("manager") << "BOB" << false << true;
    QTest::newRow("administrator, not the manager") << "ADMIN" << false << true;
    QTest::newRow("member") << "CAROL" << false << false;
    QTest::newRow("former manager") << "BOB" << true << false;
}

void TestProjectDeletion::rights()
{
    QFETCH(QString, user);
    QFETCH(bool, handOverFirst);
    QFETCH(bool, allowed);
    Projects s;
    QVERIFY(s.login(user));
    s.choose("Plan");
    if (handOverFirst) {
        QLineEdit* typed = s.m->ProjectManager->lineEdit();
        // Selecting the old name makes the typed one replace it. Return then commits the change,
        // and the query confirms it before the rights are tried.
        typed->selectAll();
        QTest::keyClicks(typed, "DAVE");
        QTest::keyClick(typed, Qt::Key_Return);
        QCOMPARE(s.f.db.scalar("select ProjectManager from projects where ProjectID = :p", {{"p", s.plan}}).toString(),
                 QString("DAVE"));
    }
    // Without a category shown, the command gives the same refusal even to a manager, so the
    // refused rows would prove nothing about rights.
    s.select(findCatagory(s.m->ProjectTree, s.doomed));
    // Each question answered No; refused, nothing is asked.
    if (allowed)
        s.f.dialogs.yesNoAnswers = {false, false};
    s.m->DeleteCatagory1->trigger();
    s.m->DeleteProject1->trigger();

    const QStringList expected = allowed ? QStringList{DeleteCatagoryQuestion, DeleteProjectQuestion}
                                         : QStringList{CatagoryRights, ProjectRights};
    QCOMPARE(s.f.dialogs.messages, expected);
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
    QCOMPARE(count(s.f.db, "select count(*) from projects"), 2);
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), 3);
    QCOMPARE(documentRows(s.f.db), counts(7));
}

void TestProjectDeletion::deleteCatagory()
{
    Projects s;
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    // Nothing shown yet: no category to delete.
    s.m->DeleteCatagory1->trigger();
    // The manager gets the text about rights here as well; it also covers the case that no
    // category is shown.
    QCOMPARE(s.f.dialogs.messages, QStringList{CatagoryRights});
    s.f.dialogs.messages.clear();

    s.select(findCatagory(s.m->ProjectTree, s.doomed));
    s.m->CatagoryName->setText("Typed but not saved");
    // setText() clears the modified mark, so it is set by hand to make the name count as a pending
    // edit.
    s.m->CatagoryName->setModified(true);
    s.f.dialogs.yesNoAnswers = {true};
    s.m->DeleteCatagory1->trigger();

    QCOMPARE(s.f.dialogs.messages, QStringList{DeleteCatagoryQuestion});
    // The unsaved name appears in no row: it went with its category and was not written to another
    // one.
    QCOMPARE(column(s.f.db, "select CatagoryName from catagories order by CatagoryID"),
             (QStringList{"Kept", "Elsewhere"}));
    QCOMPARE(documentRows(s.f.db), counts(4));
    // Level 2 limits the search to documents directly under the deleted category, so a deeper
    // document whose parent has the same number is not counted.
    QCOMPARE(
        count(s.f.db, "select count(*) from requirements where Level = 2 and ParentID = " + QString::number(s.doomed)),
        0);
    // describe() puts two spaces per level before a node's text. Top, at level 2, gets four; Kept,
    // at level 1, gets two and brings two more in its own text.
    QCOMPARE(describe(s.m->ProjectTree), (QStringList{"Plan", "    ...Kept", "    Top", "      Sub", "        Deep"}));
    QCOMPARE(s.m->ProjectTree->currentNode(), s.m->ProjectTree->rootNode());
    // isVisibleTo() asks about the panel relative to the main window, so the result does not
    // depend on the window itself being on screen.
    QVERIFY(s.m->Pan_Project_Overview->isVisibleTo(s.m));
}

void TestProjectDeletion::deleteCatagoryTakesTheSelectedNode()
{
    Projects s;
    QVERIFY(s.login("ADMIN"));
    s.choose("Plan");
    // Kept is shown first so that a deletion going by the last category shown, instead of the
    // selected node, would take the wrong one and fail the test.
    s.select(findCatagory(s.m->ProjectTree, s.kept)); // shown first
    OutlineNode* doomed = findCatagory(s.m->ProjectTree, s.doomed);
    // Taken as Doomed's first child, because a search for "Top" could find the one under Kept.
    s.select(OutlineNode::from(doomed->child(0)));
    typeText(s.m->Edit_RequireMentName, " renamed");
    // The trigger fires on updates alone, so it refuses the save of the new name but does not
    // stand in the way of the deletion later on.
    s.f.db.exec("create trigger refused before update on requirements for each row "
                "signal sqlstate '45000' set message_text = 'save refused'");
    s.select(doomed);
    QCOMPARE(s.f.dialogs.takeErrors(), QStringList{"save refused\nYour changes are still in the editor and will be saved at the next try."});
    // The highlight on Doomed while the panel still shows its document, and Kept was the last
    // category shown.
    {
        // With the tree's signals blocked, the highlight moves without another attempt to save.
        // The block must end before the command, which changes the tree itself.
        const QSignalBlocker block(s.m->ProjectTree);
        s.m->ProjectTree->setCurrentItem(doomed);
    }
    s.f.dialogs.yesNoAnswers = {true};
    s.m->DeleteCatagory1->trigger();

    // takeErrors() leaves the text in messages, so the refusal comes first. It appears once, which
    // shows that the deletion did not try to save the document again.
    QCOMPARE(s.f.dialogs.messages, (QStringList{"save refused\nYour changes are still in the editor and will be saved at the next try.", DeleteCatagoryQuestion}));
    QCOMPARE(column(s.f.db, "select CatagoryName from catagories order by CatagoryID"),
             (QStringList{"Kept", "Elsewhere"}));
    QCOMPARE(documentRows(s.f.db), counts(4));
    // The document in the panel went with its category: nothing of it is saved afterwards.
    QCOMPARE(s.m->CurrentDocumentID, 0);
    // A saved rename would have left an entry here.
    QCOMPARE(count(s.f.db, "select count(*) from activity_log"), 0);
    QCOMPARE(describe(s.m->ProjectTree), (QStringList{"Plan", "    ...Kept", "    Top", "      Sub", "        Deep"}));
}

void TestProjectDeletion::deleteProject()
{
    Projects s;
    // An entry for the project about to be deleted. It is counted again afterwards, because the
    // log outlives its project.
    s.f.db.exec("insert into activity_log (Note, ModifiedBy, ProjectID) values ('UPD_DOC', 'BOB', :p)",
                {{"p", s.plan}});
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    s.f.dialogs.yesNoAnswers = {true};
    s.m->DeleteProject1->trigger();

    QCOMPARE(s.f.dialogs.messages, QStringList{DeleteProjectQuestion});
    QCOMPARE(column(s.f.db, "select ProjectName from projects"), QStringList{"Other"});
    QCOMPARE(column(s.f.db, "select CatagoryName from catagories"), QStringList{"Elsewhere"});
    // What remains is Theirs, the single document of Other.
    QCOMPARE(documentRows(s.f.db), counts(1));
    QCOMPARE(column(s.f.db, "select concat(UserName, '/', ProjectID) from projectmembers order by MemberID"),
             (QStringList{"CAROL/" + QString::number(s.other), "BOB/" + QString::number(s.other)}));
    QCOMPARE(count(s.f.db, "select count(*) from activity_log"), 1);

    // The window must forget the project along with the rows: an ID or a manager's right kept here
    // would apply to something that no longer exists.
    QCOMPARE(s.m->CurrentProjectID, 0);
    QCOMPARE(s.m->CurrentCatagoryID, 0);
    QVERIFY(!s.m->IsProjectManager);
    QCOMPARE(s.m->ProjectTree->topLevelItemCount(), 0);
    QVERIFY(!s.m->Pan_Content->isVisibleTo(s.m));
    QCOMPARE(items(s.m->Combo_projects), QStringList{"Other"});
    QCOMPARE(s.m->Combo_projects->currentText(), QString("Select a Project..."));

    // Nothing open now: a second Delete project does nothing at all.
    s.m->DeleteProject1->trigger();
    // The list was not cleared, so a size of 1 means the second command neither asked nor reported
    // anything.
    QCOMPARE(s.f.dialogs.messages.size(), 1);
    QCOMPARE(count(s.f.db, "select count(*) from projects"), 1);
}

void TestProjectDeletion::openDocumentGoesWithTheProject_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("bodies in the database") << false;
    QTest::newRow("bodies as files") << true;
}

void TestProjectDeletion::openDocumentGoesWithTheProject()
{
    QFETCH(bool, asFiles);
    DocumentSite s(asFiles);
    const int doomed = s.data.document(s.chapters, 2, "Doomed");
    s.storeBody(doomed, bodyWithText("Doomed body"));
    s.f.db.exec("insert into req_messages (Subject, Name, msg, RequirementID, ProjectID) "
                "values ('Question', 'BOB', 'm', :d, :p)",
                {{"d", doomed}, {"p", s.project}});
    // While this insert is evaluated, last_insert_id() still gives the message's ID, so it must
    // directly follow the insert of the message.
    s.f.db.exec(
        "insert into msg_state (RequirementID, msgID, username, state) values (:d, last_insert_id(), 'ADMIN', 1)",
        {{"d", doomed}});
    // Created before the program opens, so that the project is in the list when it is chosen
    // later.
    const int next = s.data.document(s.data.catagory(s.data.project("Next", "ADMIN", {"ADMIN"}), "Its chapters"), 2,
                                     "Next document");
    s.storeBody(next, bodyWithText("Next body"));
    // Taken before any edit, so the comparison at the end shows both a file removed and a file
    // written by mistake.
    const QStringList files = QDir(s.documentsDir).entryList(QDir::Files);
    TVellumark* m = s.open();
    QVERIFY(m);
    QCOMPARE(m->ListBox1->count(), 1);

    s.select(m, "Doomed");
    QCOMPARE(m->DiscTree->topLevelItemCount(), 1);
    // Body and name are both left unsaved, so a deletion that saved the panel first, or kept it
    // pending, would leave traces in the checks below.
    typeInto(m->RichEdit1, " edited");
    typeText(m->Edit_RequireMentName, " renamed");
    m->AddReference1Click();
    m->Button4Click();
    s.f.dialogs.yesNoAnswers = {true};
    m->DeleteProject1->trigger();

    QCOMPARE(m->CurrentDocumentID, 0);
    QCOMPARE(m->ListBox1->count(), 0);
    QCOMPARE(m->DiscTree->topLevelItemCount(), 0);
    QVERIFY(!s.f.windows->Dialog_attach->isVisible());
    QVERIFY(!s.f.windows->Disc_Entry_Form->isVisible());

    // The next project opens and its document loads; nothing of the deleted one is written.
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Next"));
    // Selecting a node writes what is pending on the panel. Going away and back gives a leftover
    // edit of the deleted document several chances to be saved, and then shows that the next one
    // still loads its own body.
    s.select(m, "Next document");
    s.select(m, "  ...Its chapters");
    s.select(m, "Next document");
    QCOMPARE(m->Edit_RequireMentName->text(), QString("Next document"));
    QCOMPARE(m->RichEdit1->toPlainText(), QString("Next body"));
    QCOMPARE(s.f.dialogs.messages, QStringList{DeleteProjectQuestion});
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
    QCOMPARE(count(s.f.db, "select count(*) from activity_log"), 0);
    QCOMPARE(QDir(s.documentsDir).entryList(QDir::Files), files);
    if (asFiles) // left in place by the deletion, as it was
        QCOMPARE(readFile(s.bodyFile(doomed)), bodyWithText("Doomed body"));
    // The documents the site itself had are gone too, since they belonged to the deleted project.
    QCOMPARE(column(s.f.db, "select RequirementName from requirements"), QStringList{"Next document"});
}

void TestProjectDeletion::noProjectOpen()
{
    Projects s;
    // Left by a failed creation of an older version: rows of project 0.
    s.f.db.exec("insert into catagories (ProjectID, CatagoryName) values (0, 'Stray')");
    QVERIFY(s.login("ADMIN"));
    QCOMPARE(s.m->CurrentProjectID, 0);
    s.m->DeleteProject1->trigger();
    QVERIFY(s.f.dialogs.messages.isEmpty());
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), 4);
}

void TestProjectDeletion::failureHalfWayKeepsEverything_data()
{
    QTest::addColumn<bool>("wholeProject");
    QTest::newRow("category") << false;
    QTest::newRow("project") << true;
}

void TestProjectDeletion::failureHalfWayKeepsEverything()
{
    QFETCH(bool, wholeProject);
    Projects s;
    QVERIFY(s.login("ADMIN"));
    s.choose("Plan");
    s.select(findCatagory(s.m->ProjectTree, s.doomed));
    // Kept for comparison: after a failure the window must show the same outline as before, not
    // one with the nodes already taken out.
    const QStringList outline = describe(s.m->ProjectTree);
    // The last statement of each deletion fails, after the documents went.
    s.f.db.exec(QString("create trigger refused before delete on %1 for each row "
                        "signal sqlstate '45000' set message_text = 'delete refused'")
                    .arg(wholeProject ? "projects" : "catagories"));
    s.f.dialogs.yesNoAnswers = {true};
    if (wholeProject)
        s.m->DeleteProject1->trigger();
    else
        s.m->DeleteCatagory1->trigger();

    QCOMPARE(s.f.dialogs.takeErrors(), QStringList{"delete refused"});
    QCOMPARE(count(s.f.db, "select count(*) from projects"), 2);
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), 3);
    QCOMPARE(count(s.f.db, "select count(*) from projectmembers"), 6);
    QCOMPARE(documentRows(s.f.db), counts(7));
    QCOMPARE(describe(s.m->ProjectTree), outline);
    QCOMPARE(s.m->CurrentProjectID, s.plan);
    // A wait cursor set for the deletion must be taken back on the failing path as well, or it
    // would stay over the whole program.
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // Once the cause is gone, the same command finishes.
    s.f.db.exec("drop trigger refused");
    // The first attempt used up its answer, so the question needs a new one.
    s.f.dialogs.yesNoAnswers = {true};
    if (wholeProject)
        s.m->DeleteProject1->trigger();
    else
        s.m->DeleteCatagory1->trigger();
    // Plan takes two of the three categories with it and leaves 1; deleting Doomed alone leaves 2.
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), wholeProject ? 1 : 2);
    QVERIFY2(s.f.dialogs.errors.isEmpty(), qPrintable(s.f.dialogs.errors.join('\n')));
}

// QTEST_MAIN supplies main() with a QApplication, which the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestProjectDeletion)
#include "test_project_deletion.moc"
