// The project list, the outline and the panels chosen by the outline's selection.
#include "ClientFixture.h"
#include "EveryCaseProject.h"
#include "OutlineFind.h"
#include "PerNodeOutline.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "richview/RichEditor.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

namespace {
// The outline in tree order, one line per node, indented by level.
QStringList describe(const OutlineTree* tree)
{
    QStringList out;
    // A category's caption itself starts with two blanks and three dots, so at level 1 its line
    // has four blanks before the dots, as many as a document at level 2.
    for (OutlineNode* n = tree->rootNode(); n; n = OutlineTree::nextNode(n))
        out << QString(2 * n->level(), ' ') + n->text(0);
    return out;
}

// Lists the rows of the box. Text that merely stands in the edit field, such as the prompt or a
// typed name, is not among them.
QStringList items(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Chooses a project from the list, as a user does.
void choose(TVellumark* m, const QString& project)
{
    const int i = m->Combo_projects->findText(project);
    // findText() gives -1 for a name that is not listed. QVERIFY2 then returns from this helper,
    // not from the test that called it, so the test's next check still runs.
    QVERIFY2(i >= 0, qPrintable(project));
    m->Combo_projects->setCurrentIndex(i);
}

// The per-node walk leaves siblings whose names the server holds equal in whatever order its sort
// happened to give them; the client puts them in key order. Makes the walk's outline do the same.
void keyOrderAmongEqualNames(QTreeWidgetItem* parent)
{
    // Takes the children out with their subtrees, so that a plain list can be sorted before they
    // are put back. The view forgets the folding of nodes taken out; after the walk only the root
    // is expanded, and the root stays in place.
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    // Needs a document: a category has no reqRec() to read a key from.
    auto key = [](QTreeWidgetItem* item) { return OutlineNode::from(item)->reqRec()->RequirementID; };
    // Goes through the children in runs of neighbours with the same caption and sorts inside a
    // run, so the order between different names stays the server's. A.1.0, A.1.1, Same, Same makes
    // runs of 1, 1 and 2.
    for (auto run = children.begin(); run != children.end();) {
        auto end = std::find_if(run, children.end(), [&](QTreeWidgetItem* c) { return c->text(0) != (*run)->text(0); });
        // Siblings are of one kind, so the first node of a run speaks for the run. Categories are
        // left as they came.
        if (OutlineNode::from(*run)->reqRec())
            std::sort(run, end, [&](QTreeWidgetItem* a, QTreeWidgetItem* b) { return key(a) < key(b); });
        run = end;
    }
    parent->addChildren(children);
    for (QTreeWidgetItem* child : children)
        keyOrderAmongEqualNames(child);
}

// Questions is counted per session, so the query must go over the client's own connection. It
// counts itself as well, which callers have to take off the difference between two readings.
qint64 statementsSent(TVellumark* m)
{
    Query q(m->mySQLDatabase1, "show session status like 'Questions'");
    q.open();
    return q.integer("Value");
}

// True at the first pixel that is not fully transparent. An empty pixmap has no pixels to look at
// and gives false.
bool imageHasInk(const QPixmap& p)
{
    const QImage img = p.toImage();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                return true;
    return false;
}

// Collects what a widget repaints.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* w) { w->installEventFilter(this); }
    // The union of the regions of all paint events since construction, in the watched widget's
    // coordinates. It is not reset, so a recorder is created just before the change it should
    // observe.
    QRegion painted;

protected:
    // Returning false passes the event on, so the widget still paints itself.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};
} // namespace

// The usual order in these tests is to store rows, then start the client, write its settings and
// log in, and then drive the main window. A slot ending in _data supplies the rows for the test it
// is named after, which runs once per row. Many tests end by checking that no dialog appeared,
// since the client reports its errors there.
class TestWorkspace : public QObject {
    Q_OBJECT
private slots:
    void projectList_data();
    void projectList();
    void outlineOrderAndNesting();
    void batchedOutlineMatchesPerNodeWalk();
    void depthOfManyDocumentsMatchesPerNodeWalk();
    void nextNodeFollowsChangesToTheTree();
    void stateImages_data();
    void stateImages();
    void refreshShowsChangesMadeElsewhere();
    void typedNameOpensOnEnterOrLeavingTheBox();
    void databaseErrorKeepsDepthsReadSoFar_data();
    void databaseErrorKeepsDepthsReadSoFar();
    void goToDocument();
    void panelsFollowSelection();
    void catagoryNodeWithoutRecordShowsNothing();
    void projectPanelRights_data();
    void projectPanelRights();
    void hitTestTellsNodePartsApart();
    void imageListsHoldEveryPictureInUse();
    void highlightLeavesTheWholeRow();
};

void TestWorkspace::projectList_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("projects");
    // The projects are stored as First, Second, Third and expected the other way round, the latest
    // on top.
    QTest::newRow("administrator sees all") << "ADMIN" << QStringList{"Third", "Second", "First"};
    QTest::newRow("member sees own") << "BOB" << QStringList{"Third", "First"};
    // CAROL can log in, but is named in no project, so the list stays empty without an error.
    QTest::newRow("member of none") << "CAROL" << QStringList{};
}

void TestWorkspace::projectList()
{
    QFETCH(QString, user);
    QFETCH(QStringList, projects);
    ClientFixture f;
    ProjectData data(f.db);
    f.addUser("BOB", "pw");
    f.addUser("CAROL", "pw");
    // ADMIN manages all three projects; BOB is a member of First and Third, which leaves Second
    // out of his list.
    data.project("First", "ADMIN", {"BOB"});
    data.project("Second");
    data.project("Third", "ADMIN", {"BOB"});
    f.start();
    f.writeSettings();
    QVERIFY(f.login(user, user == "ADMIN" ? "ADMIN" : "pw"));

    TVellumark* m = f.main();
    QCOMPARE(items(m->Combo_projects), projects);
    // The prompt is text in the edit field and no entry, as the comparison of the items above
    // shows.
    QCOMPARE(m->Combo_projects->currentText(), QString("Select a Project..."));
    // Filling the list opens nothing.
    QCOMPARE(m->ProjectTree->topLevelItemCount(), 0);
    QVERIFY(!m->Pan_Content->isVisibleTo(m));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestWorkspace::outlineOrderAndNesting()
{
    ClientFixture f;
    const EveryCase k = everyCaseProject(f.db);
    // Setting auto_increment back gave A doc the key of category 1 Gamma, and B doc the key of
    // Elsewhere in the other project. Without this overlap the test would not notice a build that
    // matches a ParentID without regard to the level.
    QCOMPARE(k.a, k.gamma);
    QCOMPARE(k.b, k.otherCat);
    const int p = k.project, alpha = k.alpha, gamma = k.gamma, b = k.b;

    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    choose(m, "Plan");

    QCOMPARE(m->CurrentProjectID, p);
    QVERIFY(m->Pan_Content->isVisibleTo(m));
    OutlineNode* root = m->ProjectTree->rootNode();
    QCOMPARE(m->ProjectTree->topLevelItemCount(), 1);
    // Opening a project makes its root the current node, which is why the project panel comes up
    // first.
    QCOMPARE(m->ProjectTree->currentNode(), root);
    // Categories show, documents stay folded.
    QVERIFY(root->isExpanded());
    QVERIFY(!findNode(m->ProjectTree, "  ...1 Gamma")->isExpanded());

    const QStringList expected{
        "Plan",
        "    ...1 Gamma",
        "    A doc",
        "      A.1",
        "        A.1.0",
        "        A.1.1",
        "          A.1.1.1",
        "            A.1.1.1.1",
        "              A.1.1.1.1.1",
        "        Same",
        "        Same",
        "    a2 doc",
        "    B doc",
        "      Moved",
        "        Moved child",
        "    ...10 Alpha",
        "    Alpha doc",
        "    ...2 Beta",
    };
    // Names sort as text, so 10 Alpha comes before 2 Beta. The server's order ignores case and
    // puts a2 doc between A doc and B doc; by byte values it would follow B doc.
    QCOMPARE(describe(m->ProjectTree), expected);

    // Images are compared with plain numbers and not with OutlineImage, so a change to those
    // constants shows up here.
    QCOMPARE(root->imageIndex(), 8);
    QCOMPARE(root->selectedIndex(), 0);
    QVERIFY(!root->projRec() && !root->reqRec());

    OutlineNode* alphaNode = findNode(m->ProjectTree, "  ...10 Alpha");
    QCOMPARE(alphaNode->imageIndex(), 3);
    QCOMPARE(alphaNode->selectedIndex(), 2);
    QVERIFY(alphaNode->projRec());
    QCOMPARE(alphaNode->projRec()->ProjectID, p);
    QCOMPARE(alphaNode->projRec()->CatagoryID, alpha);
    QCOMPARE(alphaNode->projRec()->CatagoryName, QString("10 Alpha"));
    QCOMPARE(alphaNode->projRec()->Description, QString("Alpha text"));

    OutlineNode* bNode = findNode(m->ProjectTree, "B doc");
    QCOMPARE(bNode->imageIndex(), 11);
    QCOMPARE(bNode->selectedIndex(), 12);
    const TReqRec* rec = bNode->reqRec();
    QVERIFY(rec);
    QCOMPARE(rec->RequirementID, b);
    QCOMPARE(rec->ParentID, gamma);
    QCOMPARE(rec->RequirementName, QString("B doc"));
    QCOMPARE(rec->Owner, QString("BOB"));
    QCOMPARE(rec->Version, 1.0);
    QCOMPARE(rec->Status, QString("Submitted"));
    QCOMPARE(rec->Priority, QString("Unassigned"));
    // The server fills in the creation time, so the test can ask no more than that there is one.
    QVERIFY(!rec->Created.isEmpty());
    // Its row was stored with Level 6, but B doc is at level 2, so the node is found one deeper,
    // at 3.
    QCOMPARE(findNode(m->ProjectTree, "Moved")->level(), 3);
    // Equal names stay in the order they were created.
    OutlineNode* same = findNode(m->ProjectTree, "Same");
    QCOMPARE(same->stateIndex(), int(DocState::Messages));
    // The first Same has no children, so the next node in tree order is its sibling, the one
    // stored with an attachment and no messages.
    QCOMPARE(OutlineTree::nextNode(same)->stateIndex(), int(DocState::Attachments));

    m->ExpandAll1Click();
    // Leaves are let through, since there is nothing to open in them.
    for (OutlineNode* n = root; n; n = OutlineTree::nextNode(n))
        QVERIFY2(n->childCount() == 0 || n->isExpanded(), qPrintable(n->text(0)));
    // Collapsing spares the root: the categories stay in view while each node below the root is
    // folded.
    m->CollapseAll1Click();
    QVERIFY(root->isExpanded());
    for (OutlineNode* n = OutlineTree::nextNode(root); n; n = OutlineTree::nextNode(n))
        QVERIFY2(!n->isExpanded(), qPrintable(n->text(0)));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestWorkspace::batchedOutlineMatchesPerNodeWalk()
{
    ClientFixture f;
    const EveryCase k = everyCaseProject(f.db);
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();

    // Statements of one build: the project lookup, the categories and all their documents; the
    // project panel's own are counted apart.
    const qint64 first = statementsSent(m);
    // Two readings with nothing in between differ by the cost of a reading, which is taken off the
    // later differences.
    const qint64 before = statementsSent(m);
    const qint64 perStatusQuery = before - first;
    m->BuildProjectTree("Plan");
    const qint64 built = statementsSent(m);
    // The build shows the project panel as well. Running that part again by itself tells how many
    // statements belong to the panel.
    m->ShowProjectInfo(k.project);
    const qint64 panel = statementsSent(m) - built - perStatusQuery;
    // With a reading that costs 1, before = 11, a build of 3 and a panel of 2, built is 11 + 5 + 1
    // = 17. The next reading is 17 + 2 + 1 = 20, so panel is 2, and 17 - 11 - 1 - 2 leaves 3.
    QCOMPARE(built - before - perStatusQuery - panel, qint64(3));
    // Copied into strings now, because the walk below clears this tree and builds its own in the
    // same widget.
    const QStringList batched = PerNodeOutline::outlineSnapshot(m->ProjectTree);

    PerNodeOutline::buildProjectTree(m, "Plan");
    keyOrderAmongEqualNames(m->ProjectTree->rootNode());
    const QStringList perNode = PerNodeOutline::outlineSnapshot(m->ProjectTree);
    // The root, 3 categories and 14 documents. The fixed number rules out two outlines that agree
    // because both are empty or cut short.
    QCOMPARE(perNode.size(), 18);
    QCOMPARE(batched, perNode);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestWorkspace::depthOfManyDocumentsMatchesPerNodeWalk()
{
    // More parents at one depth than one statement takes: 1,500 documents, each with a child.
    ClientFixture f;
    ProjectData data(f.db);
    const int p = data.project("Plan");
    const int c = data.catagory(p, "Cat");
    data.catagory(p, "Other cat");
    // seq_1_to_1500 is a table that MariaDB's sequence engine makes up on the fly, with one row
    // per number. The remainder by 3 gives message counts of 0, 1 and 2, so documents with and
    // without a mark are mixed.
    f.db.exec("insert into requirements (Level, ParentID, RequirementName, Messages) "
              "select 2, :c, concat('Doc ', seq), seq % 3 from seq_1_to_1500",
              {{"c", c}});
    // Reads the 1,500 rows just stored and adds a child for each, so "Doc 7" gets "Doc 7.1". The
    // rows being added are not picked up again by the same statement. Odd parent keys give one
    // attachment, even ones none.
    f.db.exec("insert into requirements (Level, ParentID, RequirementName, Attachments) "
              "select 3, RequirementID, concat(RequirementName, '.1'), RequirementID % 2 from requirements");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();

    m->BuildProjectTree("Plan");
    const QStringList batched = PerNodeOutline::outlineSnapshot(m->ProjectTree);
    // No two siblings share a name here, so the walk's order is already definite and
    // keyOrderAmongEqualNames() is not needed.
    PerNodeOutline::buildProjectTree(m, "Plan");
    const QStringList perNode = PerNodeOutline::outlineSnapshot(m->ProjectTree);
    // The root, the two categories, and 1,500 documents with one child each.
    QCOMPARE(perNode.size(), 1 + 2 + 3000);
    QCOMPARE(batched, perNode);
}

void TestWorkspace::nextNodeFollowsChangesToTheTree()
{
    // The tree stands alone, without client or database, as nextNode() needs nothing but the
    // nodes.
    OutlineTree tree;
    auto* root = new OutlineNode("root", 0, 0);
    tree.addTopLevelItem(root);
    for (int i = 0; i < 3; ++i) {
        auto* child = new OutlineNode(QString("c%1").arg(i), 0, 0);
        root->addChild(child);
        for (int j = 0; j < 3; ++j)
            child->addChild(new OutlineNode(QString("c%1.%2").arg(i).arg(j), 0, 0));
    }
    auto walk = [&] {
        QStringList out;
        for (OutlineNode* n = tree.rootNode(); n; n = OutlineTree::nextNode(n))
            out << n->text(0);
        return out;
    };
    // Qt's own iterator visits the nodes in the same order, folded or not, and serves as the
    // reference.
    auto expected = [&] {
        QStringList out;
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            out << (*it)->text(0);
        return out;
    };
    // Walking once before the changes means that any position remembered from this walk would be
    // out of date in the next one.
    QCOMPARE(walk(), expected());
    // Nodes that moved since the last walk: taken out, put in front, added behind.
    QTreeWidgetItem* c1 = root->child(1);
    // takeChild() hands the node over to the caller, so it has to be deleted here. The new node
    // takes its place and c1 keeps three children.
    delete c1->takeChild(0);
    c1->insertChild(0, new OutlineNode("first", 0, 0));
    // The node is taken out before it is put back in, which turns c0, c1, c2 into c2, c0, c1. The
    // child at index 2 on the next line is therefore c1.
    root->insertChild(0, root->takeChild(2));
    root->child(2)->addChild(new OutlineNode("last", 0, 0));
    tree.addTopLevelItem(new OutlineNode("second root", 0, 0));
    QCOMPARE(walk(), expected());
    // 1 root, 3 children and 9 grandchildren make 13. Replacing one and moving one change nothing,
    // and "last" and the second root bring it to 15.
    QCOMPARE(walk().size(), 15);
}

void TestWorkspace::stateImages_data()
{
    QTest::addColumn<int>("messages");
    QTest::addColumn<int>("attachments");
    QTest::addColumn<int>("state");
    QTest::newRow("messages and attachments") << 1 << 1 << 3;
    QTest::newRow("attachments") << 0 << 1 << 2;
    QTest::newRow("messages") << 1 << 0 << 1;
    // Without a mark the index is -1, not 0.
    QTest::newRow("neither") << 0 << 0 << -1;
}

void TestWorkspace::stateImages()
{
    QFETCH(int, messages);
    QFETCH(int, attachments);
    QFETCH(int, state);
    ClientFixture f;
    ProjectData data(f.db);
    const int p = data.project("Plan");
    const int c = data.catagory(p, "Cat");
    const int d = data.document(c, 2, "Doc", messages, attachments);
    // The same counts one level deeper, since a document under a document must get its mark just
    // like one under a category.
    data.document(d, 3, "Sub", messages, attachments);
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    choose(f.main(), "Plan");
    QCOMPARE(findNode(f.main()->ProjectTree, "Doc")->stateIndex(), state);
    QCOMPARE(findNode(f.main()->ProjectTree, "Sub")->stateIndex(), state);
}

void TestWorkspace::refreshShowsChangesMadeElsewhere()
{
    ClientFixture f;
    ProjectData data(f.db);
    const int p = data.project("Plan");
    const int c = data.catagory(p, "Cat");
    const int d = data.document(c, 2, "Doc", 1, 1);
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    choose(m, "Plan");
    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "  ...Cat"));
    QVERIFY(m->Pan_Catagory->isVisibleTo(m));
    QCOMPARE(findNode(m->ProjectTree, "Doc")->stateIndex(), 3);

    // Another workstation deletes the only attachment and adds a document.
    f.db.exec("update requirements set Attachments = 0 where RequirementID = :d", {{"d", d}});
    // Joins the category behind the client's back. By name it comes before Doc, so a refreshed
    // outline has to insert it and not just append it.
    data.document(c, 2, "Added");
    m->refreshlist1Click();

    QCOMPARE(describe(m->ProjectTree), (QStringList{"Plan", "    ...Cat", "    Added", "    Doc"}));
    // The message is left and the attachment is gone, so the state goes from 3 to 1.
    QCOMPARE(findNode(m->ProjectTree, "Doc")->stateIndex(), 1);
    // The panels stay as they were, and so does the highlight.
    QVERIFY(m->Pan_Catagory->isVisibleTo(m));
    QVERIFY(!m->Pan_Project_Overview->isVisibleTo(m));
    // Looked up again by its caption, since a pointer from before the refresh may belong to a node
    // that the rebuild has removed.
    QCOMPARE(m->ProjectTree->currentNode(), findNode(m->ProjectTree, "  ...Cat"));

    // A document with edits not yet written: it is neither saved nor loaded again, and its node,
    // inside a category the rebuilt outline shows collapsed, is the highlighted one.
    f.db.exec("insert into req_objects (RequirementID, Document) values (:d, '')", {{"d", d}});
    // Selecting the node loads the document into the editor, so the keys that follow count as an
    // edit of Doc.
    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "Doc"));
    QTest::keyClicks(m->RichEdit1, "typed");
    m->refreshlist1Click();
    QVERIFY(m->Pan_Req_Panel->isVisibleTo(m));
    OutlineNode* doc = findNode(m->ProjectTree, "Doc");
    QCOMPARE(m->ProjectTree->currentNode(), doc);
    QVERIFY(doc->parent()->isExpanded());
    QVERIFY(m->RichEdit1->isModified());
    QVERIFY(m->RichEdit1->toPlainText().contains("typed"));
    // Saving a document leaves a row in activity_log. None yet means that the refresh did not
    // write the edit.
    QCOMPARE(f.db.scalar("select count(*) from activity_log").toInt(), 0);
    // Moving on to another document is what saves the edit, and the log then holds exactly one row
    // for Doc.
    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "Added"));
    QCOMPARE(f.db.scalar("select count(*) from activity_log where DocumentID = :d", {{"d", d}}).toInt(), 1);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestWorkspace::typedNameOpensOnEnterOrLeavingTheBox()
{
    ClientFixture f;
    ProjectData data(f.db);
    const int apollo = data.project("Apollo Launch Plan");
    data.catagory(apollo, "Cat");
    const int beta = data.project("Beta");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    m->activateWindow();
    // Focus exists only in an active window. Without this wait the hasFocus() checks below could
    // fail for reasons of timing.
    QVERIFY(QTest::qWaitForWindowActive(m));
    QComboBox* box = m->Combo_projects;
    QLineEdit* typed = box->lineEdit();
    QVERIFY(typed->hasFocus());

    // The keys of a name stay in the box and open nothing; the list's names complete it.
    typed->selectAll();
    QTest::keyClicks(typed, "apo");
    QCOMPARE(m->ProjectTree->topLevelItemCount(), 0);
    QVERIFY(typed->hasFocus());
    // The completion adds the rest of the listed name but leaves the typed letters as they are,
    // hence the small a.
    QCOMPARE(typed->text(), QString("apollo Launch Plan"));
    // Enter opens it, and only then the outline takes the focus.
    QTest::keyClick(typed, Qt::Key_Return);
    // The root bears the name as it is stored, although the box held it with a small a.
    QCOMPARE(describe(m->ProjectTree), (QStringList{"Apollo Launch Plan", "    ...Cat"}));
    QCOMPARE(m->CurrentProjectID, apollo);
    QVERIFY(m->ProjectTree->hasFocus());

    // A name that is not listed opens when the box is left: that root alone, and no project.
    box->setFocus();
    typed->selectAll();
    QTest::keyClicks(typed, "Zeta");
    // Typing alone changes nothing: Apollo stays open until the focus moves away in the next step.
    QCOMPARE(m->CurrentProjectID, apollo);
    m->ProjectTree->setFocus();
    QCOMPARE(describe(m->ProjectTree), QStringList{"Zeta"});
    QCOMPARE(m->CurrentProjectID, 0);
    QCOMPARE(m->ProjectTree->currentNode(), m->ProjectTree->rootNode());
    // No project behind the name (typed, or deleted on another workstation since the list was read):
    // the panel keeps nothing of the project shown before, and offers nothing to edit.
    QCOMPARE(m->ProjectName->text(), QString());
    QCOMPARE(m->ProjectDescription->toPlainText(), QString());
    QCOMPARE(m->ProjectManager->currentText(), QString());
    QVERIFY(!m->ProjectName->isEnabled() && !m->ProjectManager->isEnabled());

    // Choosing from the list opens at once, also the entry that was current before the typing.
    choose(m, "Beta");
    QCOMPARE(m->CurrentProjectID, beta);
    // Beta has no categories, so its outline is the root alone.
    QCOMPARE(describe(m->ProjectTree), QStringList{"Beta"});
    typed->selectAll();
    QTest::keyClicks(typed, "Zeta");
    QTest::keyClick(typed, Qt::Key_Return);
    QCOMPARE(m->CurrentProjectID, 0);
    // A real click in the popup, because setting the index that is already current makes the box
    // emit no change. A click on an entry reports the choice even if it is the same one.
    box->showPopup();
    QAbstractItemView* list = box->view();
    const QRect item = list->visualRect(box->model()->index(box->findText("Beta"), 0));
    // visualRect() is in the coordinates of the list's viewport, so the click has to go there as
    // well.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QCOMPARE(m->CurrentProjectID, beta);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join(" | ")));
}

void TestWorkspace::catagoryNodeWithoutRecordShowsNothing()
{
    ClientFixture f;
    ProjectData data(f.db);
    data.catagory(data.project("Plan"), "Cat", "About the category");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    choose(m, "Plan");
    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "  ...Cat"));
    // Remembered to show below that the bare node did not replace the category whose details are
    // on the panel.
    const int shown = m->CurrentCatagoryID;

    // A node at a category's depth that carries no record: the panel stays as it was.
    auto* bare = new OutlineNode("bare", OutlineImage::Catagory, OutlineImage::CatagorySelected);
    m->ProjectTree->rootNode()->addChild(bare);
    // The node is at level 1 but has neither record, so the selection handler has no key and no
    // text to show for it.
    m->ProjectTree->setCurrentItem(bare);
    QVERIFY(m->Pan_Catagory->isVisibleTo(m));
    QCOMPARE(m->CurrentCatagoryID, shown);
    QCOMPARE(m->CatagoryDescription->toPlainText(), QString("About the category"));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestWorkspace::databaseErrorKeepsDepthsReadSoFar_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("outline");
    // The categories come from a table of their own and are read first, so A and B are in the
    // outline when the documents fail.
    QTest::newRow("at the first document depth") << QStringList{"rename table requirements to requirements_gone"}
                                                 << "requirements" << QStringList{"Plan", "    ...A", "    ...B"};
    // The server refuses to hand out rows of level 4 and deeper, as if it failed there: the documents
    // come in one statement, so the categories are what was read.
    QTest::newRow("at a document deep down")
        << QStringList{"rename table requirements to requirements_rows",
                       "create function refused(name varchar(255)) returns varchar(255) begin "
                       "signal sqlstate '45000' set message_text = 'Row refused by the test'; return name; end",
                       "create view requirements as select RequirementID, hash, Level, ParentID, "
                       "if(Level >= 4, refused(RequirementName), RequirementName) as RequirementName, Created, Owner, "
                       "modified, modifiedBy, Version, Status, Priority, Messages, Attachments from requirements_rows"}
        << "Row refused by the test" << QStringList{"Plan", "    ...A", "    ...B"};
}

void TestWorkspace::databaseErrorKeepsDepthsReadSoFar()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, error);
    QFETCH(QStringList, outline);
    ClientFixture f;
    ProjectData data(f.db);
    const int p = data.project("Plan");
    const int c = data.catagory(p, "A");
    data.catagory(p, "B");
    const int doc = data.document(c, 2, "Doc");
    const int sub = data.document(doc, 3, "Sub");
    const int subSub = data.document(sub, 4, "Sub sub");
    // A second row the view refuses, as it lies below level 4 too. Even so, one error must be
    // shown and not one per row.
    data.document(subSub, 5, "Deepest");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    // Run after the login, so that the client starts on whole tables and meets the failure while
    // it builds the outline.
    for (const QString& sql : setup)
        f.db.exec(sql);

    // The choice itself returns normally. The client catches the error and reports it in a dialog,
    // which the fixture collects.
    choose(f.main(), "Plan");
    const QStringList errors = f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(error), qPrintable(errors.first()));
    QCOMPARE(describe(f.main()->ProjectTree), outline);
    // A wait cursor set for the build has to be taken back when the build fails too, or the client
    // would go on looking busy.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestWorkspace::goToDocument()
{
    ClientFixture f;
    ProjectData data(f.db);
    const int p1 = data.project("One");
    data.catagory(p1, "Cat one");
    const int p2 = data.project("Two");
    const int c2 = data.catagory(p2, "Cat two");
    const int top = data.document(c2, 2, "Top");
    const int deep = data.document(top, 3, "Deep");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    choose(m, "One");

    // Not in the outline: nothing is selected, nothing is said.
    m->GoToDocument("One", deep);
    // The document belongs to Two, so asking for it under One leaves the selection on the root
    // where choose() put it.
    QCOMPARE(m->ProjectTree->currentNode(), m->ProjectTree->rootNode());
    QCOMPARE(m->CurrentProjectID, p1);

    // In another project: that project opens and the folded node is selected.
    m->GoToDocument("Two", deep);
    QCOMPARE(m->Combo_projects->currentText(), QString("Two"));
    QCOMPARE(m->CurrentProjectID, p2);
    OutlineNode* node = m->ProjectTree->currentNode();
    QVERIFY(node && node->reqRec());
    QCOMPARE(node->reqRec()->RequirementID, deep);
    QVERIFY(node->isSelected());
    // Deep sits below Top, which a fresh outline shows folded, so going to the document has to
    // open the way down to it.
    QVERIFY(node->parentNode()->isExpanded());
    QVERIFY(m->Pan_Req_Panel->isVisibleTo(m));
    QCOMPARE(describe(m->ProjectTree).first(), QString("Two")); // built once, under the new name
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestWorkspace::panelsFollowSelection()
{
    ClientFixture f;
    ProjectData data(f.db);
    const int p = data.project("Plan");
    const int c = data.catagory(p, "Cat", "What the category holds");
    data.document(c, 2, "Doc");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    const QList<QAction*> fileItems{m->Print1, m->PrintSetup1, m->Save1, m->SaveAs1};
    auto fileItemsEnabled = [&] {
        int n = 0;
        // Each action adds 0 or 1, so the four give a number from 0 to 4. Anything in between
        // would mean that they do not switch together.
        for (QAction* a : fileItems)
            n += a->isEnabled();
        return n;
    };
    auto shown = [m] {
        QStringList s;
        // isVisibleTo(m) asks whether a panel would show if the main window did, so the answer
        // does not depend on the window itself. A list with one name also proves that the other
        // two panels are hidden.
        for (QFrame* panel : {m->Pan_Project_Overview, m->Pan_Catagory, m->Pan_Req_Panel})
            if (panel->isVisibleTo(m))
                s << panel->objectName();
        return s;
    };
    choose(m, "Plan");
    QCOMPARE(shown(), QStringList{"Pan_Project_Overview"});
    QCOMPARE(fileItemsEnabled(), 0);
    QCOMPARE(m->ProjectName->text(), QString("Plan"));
    QCOMPARE(m->ProjectDescription->toPlainText(), QString("About Plan"));

    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "  ...Cat"));
    QCOMPARE(shown(), QStringList{"Pan_Catagory"});
    QCOMPARE(fileItemsEnabled(), 0);
    QCOMPARE(m->CurrentCatagoryID, c);
    QCOMPARE(m->CatagoryName->text(), QString("Cat"));
    QCOMPARE(m->CatagoryDescription->toPlainText(), QString("What the category holds"));
    // Filling the fields from the record must not count as an edit, or leaving the node could look
    // like a change to be saved.
    QVERIFY(!m->CatagoryName->isModified());
    QVERIFY(!m->CatagoryDescription->document()->isModified());

    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "Doc"));
    QCOMPARE(shown(), QStringList{"Pan_Req_Panel"});
    QCOMPARE(fileItemsEnabled(), 4);
    // Opening a document leaves the current category at the one that holds it.
    QCOMPARE(m->CurrentCatagoryID, c);

    m->ProjectTree->setCurrentItem(m->ProjectTree->rootNode());
    QCOMPARE(shown(), QStringList{"Pan_Project_Overview"});
    QCOMPARE(fileItemsEnabled(), 0);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestWorkspace::projectPanelRights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QStringList>("managerItems");
    // The manager's list is expected in capitals and sorted, although the members are stored below
    // as carol, BOB, admin.
    QTest::newRow("manager") << "BOB" << true << QStringList{"ADMIN", "BOB", "CAROL"};
    QTest::newRow("member") << "CAROL" << false << QStringList{};
    // Being the administrator is not enough: BOB manages this project, so ADMIN sees the panel
    // without being able to edit it.
    QTest::newRow("administrator") << "ADMIN" << false << QStringList{};
}

void TestWorkspace::projectPanelRights()
{
    QFETCH(QString, user);
    QFETCH(bool, editable);
    QFETCH(QStringList, managerItems);
    ClientFixture f;
    ProjectData data(f.db);
    f.addUser("BOB", "pw");
    f.addUser("CAROL", "pw");
    const int p = data.project("Plan", "BOB", {"carol", "BOB", "admin"});
    data.catagory(p, "Cat");
    f.start();
    f.writeSettings();
    QVERIFY(f.login(user, user == "ADMIN" ? "ADMIN" : "pw"));
    TVellumark* m = f.main();
    choose(m, "Plan");

    QCOMPARE(m->IsProjectManager, editable);
    QCOMPARE(m->ProjectName->isEnabled(), editable);
    QCOMPARE(m->ProjectDescription->isEnabled(), editable);
    QCOMPARE(m->ProjectManager->isEnabled(), editable);
    QCOMPARE(items(m->ProjectManager), managerItems);
    // Without the right to edit, the box has no entries at all and still shows the manager, so its
    // text cannot depend on finding the name in the list.
    QCOMPARE(m->ProjectManager->currentText(), QString("BOB"));
    QVERIFY(!m->ProjectDescription->document()->isModified());

    m->ProjectTree->setCurrentItem(findNode(m->ProjectTree, "  ...Cat"));
    // The category panel follows the same right as the project panel.
    QCOMPARE(m->CatagoryName->isEnabled(), editable);
    QCOMPARE(m->CatagoryDescription->isEnabled(), editable);
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestWorkspace::hitTestTellsNodePartsApart()
{
    ClientFixture f;
    ProjectData data(f.db);
    const int p = data.project("Plan");
    const int c = data.catagory(p, "Cat");
    const int d = data.document(c, 2, "Marked document", 1, 1);
    data.document(d, 3, "Plain");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    choose(m, "Plan");
    // Documents start folded, and a node inside a folded one has no rectangle to probe.
    m->ExpandAll1Click();
    // Gives the outline enough width for free room to the right of the labels, which the last two
    // probes need.
    m->Splitter1->setSizes({600, 300});
    OutlineTree* tree = m->ProjectTree;
    QVERIFY(QTest::qWaitForWindowExposed(m));

    OutlineNode* marked = findNode(tree, "Marked document");
    const OutlineTree::NodeRects r = tree->nodeRects(marked);
    QVERIFY(!r.state.isEmpty() && !r.icon.isEmpty() && !r.label.isEmpty());
    // As wide as the pictures in DocStates, which are 28 by 16.
    QCOMPARE(r.state.width(), 28);
    QVERIFY(r.state.right() < r.icon.left());
    QVERIFY(r.icon.right() < r.label.left());
    // Makes sure that the probe 5 pixels behind the label still falls inside the viewport.
    QVERIFY(r.label.right() + 10 < tree->viewport()->width());

    // One height for the whole row, so the probes differ in x alone.
    const int y = r.label.center().y();
    // From left to right through the row. The button is looked for half an indentation before the
    // state picture: with an indentation of 20 and the picture at 60, that is x = 50.
    const QList<QPair<QPoint, OutlineTree::Part>> probes{
        {{2, y}, OutlineTree::Part::Indent},
        {{r.state.left() - tree->indentation() / 2, y}, OutlineTree::Part::Button},
        {r.state.center(), OutlineTree::Part::StateIcon},
        {r.icon.center(), OutlineTree::Part::Icon},
        {r.label.center(), OutlineTree::Part::Label},
        {{r.label.right() + 5, y}, OutlineTree::Part::RightOfLabel},
        {{tree->viewport()->width() - 2, y}, OutlineTree::Part::RightOfLabel},
    };
    for (const auto& [point, part] : probes) {
        const OutlineTree::Hit hit = tree->hitTest(point);
        QCOMPARE(hit.node, marked);
        QVERIFY2(hit.part == part, qPrintable(QString("at %1,%2").arg(point.x()).arg(point.y())));
    }

    // Without a state image the picture starts where the state image would be.
    OutlineNode* plain = findNode(tree, "Plain");
    const OutlineTree::NodeRects pr = tree->nodeRects(plain);
    // Plain was stored without messages or attachments, so its state index is -1 and the rectangle
    // is empty.
    QVERIFY(pr.state.isEmpty());
    QCOMPARE(tree->hitTest(pr.icon.center()).part, OutlineTree::Part::Icon);
    QCOMPARE(tree->hitTest(pr.label.center()).part, OutlineTree::Part::Label);
    // Leaf: its indent has no button.
    QCOMPARE(tree->hitTest({pr.icon.left() - tree->indentation() / 2, pr.icon.center().y()}).part,
             OutlineTree::Part::Indent);
    // Plain is the last node of the expanded tree, so 30 pixels below its row there is nothing
    // left to hit.
    const OutlineTree::Hit below = tree->hitTest({20, pr.row.bottom() + 30});
    QVERIFY(!below.node);
    QCOMPARE(below.part, OutlineTree::Part::Nowhere);
}

void TestWorkspace::imageListsHoldEveryPictureInUse()
{
    ClientFixture f;
    f.start();
    TVellumark* m = f.main();
    // Among these are the numbers the outline's nodes use: 8 and 0 for the project, 3 and 2 for
    // categories, 11 and 12 for documents. A gap in the list would show as a blank picture.
    for (int i : {0, 2, 3, 5, 6, 8, 10, 11, 12}) {
        const QPixmap p = m->ImageList1.pixmap(i);
        QCOMPARE(p.size(), QSize(16, 16));
        QVERIFY2(imageHasInk(p), qPrintable(QString::number(i)));
    }
    // The normal and the selected picture of a kind must differ, or the picture would not tell
    // which node is selected.
    QVERIFY(m->ImageList1.pixmap(11).toImage() != m->ImageList1.pixmap(12).toImage());
    QVERIFY(m->ImageList1.pixmap(3).toImage() != m->ImageList1.pixmap(2).toImage());
    QVERIFY(m->ImageList1.pixmap(8).toImage() != m->ImageList1.pixmap(0).toImage());
    QList<QImage> marks;
    // These indexes are the state values of a node: messages, attachments, or both.
    for (int i : {1, 2, 3}) {
        const QPixmap p = m->DocStates.pixmap(i);
        QCOMPARE(p.size(), QSize(28, 16));
        QVERIFY(imageHasInk(p));
        // Each mark is compared with those before it, so in the end all three are known to differ
        // from each other.
        QVERIFY(!marks.contains(p.toImage()));
        marks << p.toImage();
    }
    // The tabs take their icons from the same list, so they must match it pixel for pixel.
    QCOMPARE(m->PageControl_Project->tabIcon(0).pixmap(16).toImage(), m->ImageList1.pixmap(8).toImage());
    QCOMPARE(m->Tab_Control->tabIcon(2).pixmap(16).toImage(), m->ImageList1.pixmap(10).toImage());
}

void TestWorkspace::highlightLeavesTheWholeRow()
{
    ClientFixture f;
    ProjectData data(f.db);
    const int p = data.project("Plan");
    data.catagory(p, "Cat");
    data.catagory(p, "Dog");
    f.start();
    f.writeSettings();
    QVERIFY(f.login("ADMIN", "ADMIN"));
    TVellumark* m = f.main();
    choose(m, "Plan");
    OutlineTree* tree = m->ProjectTree;
    m->resize(1200, 800); // the outline far wider than its labels
    QVERIFY(QTest::qWaitForWindowExposed(m));
    OutlineNode* cat = findNode(tree, "  ...Cat");
    tree->setCurrentItem(cat);
    // Lets the painting of Cat's highlight finish first. Otherwise it could still be pending and
    // be recorded as if the move to Dog had caused it.
    QCoreApplication::processEvents();
    // The label ends in the left half, so repainting the label alone would leave most of the row
    // uncovered.
    QVERIFY(tree->nodeRects(cat).label.right() < tree->viewport()->width() / 2);

    // The highlight runs across the row; whatever takes it away must repaint all of it.
    const QRect row = tree->nodeRects(cat).row;
    // Watches the viewport, since that is where a scroll area paints and what the row's
    // coordinates refer to.
    PaintRecorder recorder(tree->viewport());
    tree->setCurrentItem(findNode(tree, "  ...Dog"));
    QCoreApplication::processEvents();
    // What remains of the row after taking away the painted parts must be nothing. Several smaller
    // paint events may cover it together.
    QVERIFY((QRegion(row) - recorder.painted).isEmpty());
    QVERIFY(f.dialogs.messages.isEmpty());
}

QTEST_MAIN(TestWorkspace)
#include "test_workspace.moc"
