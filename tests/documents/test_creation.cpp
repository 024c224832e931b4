// Creating documents from the outline's menu and the Create Document window: where they go, what
// the row and the body hold, the flag that carries over, and what a refused or failed creation leaves.
#include "DocumentSite.h"
#include "documents/TForm_CreateRequirement.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSqlQuery>

namespace {
// Lists direct children only, in display order, so the last entry is the node appended last, and
// two lists taken before and after an action show whether the outline changed. The node must not
// be null.
QStringList childCaptions(const QTreeWidgetItem* node)
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

// Plan > Chapters > 1 Doc > 1.1 Sub, 1.2 Sub.
struct Site : DocumentSite {
    // Row ids of "1 Doc" and "1.1 Sub", filled by the constructor. The id of "1.2 Sub" is not kept
    // because no test compares against it.
    int doc = 0, sub = 0;

    // The base constructor runs first, so chapters already holds a real id here. The documents go
    // straight into the database before open(), so the client finds them when it loads the
    // outline. A document in a category has level 2 and one below a document has one level more.
    explicit Site(bool asFiles = false) : DocumentSite(asFiles)
    {
        doc = data.document(chapters, 2, "1 Doc");
        sub = data.document(doc, 3, "1.1 Sub");
        data.document(doc, 3, "1.2 Sub");
    }

    // Hides the base version, so these tests log in as ADMIN. A failed login or an outline without
    // a root comes back as null, which each test checks before it goes on.
    TVellumark* open()
    {
        TVellumark* m = DocumentSite::open();
        if (m)
            m->ExpandAll1Click();
        return m;
    }

    // Valid only after open(), which starts the client that owns the windows.
    TForm_CreateRequirement* form() const { return f.windows->Form_CreateRequirement; }

    // Types a topic and a body into the open window, as a user does.
    void fill(const QString& topic, const QString& body) const
    {
        // The topic is replaced but the body is not: its text is typed after whatever the editor
        // still holds. A body left over from an earlier creation would therefore show up in the
        // stored text.
        form()->Edit1->clear();
        QTest::keyClicks(form()->Edit1, topic);
        form()->RichEdit1->moveCursor(QTextCursor::End);
        QTest::keyClicks(form()->RichEdit1, body);
    }

    // The data functions run before a site exists, so their rows cannot hold ids. They name the
    // parent instead, and this turns the name into the id in the current database. Any name other
    // than "chapters" or "doc" gives sub, so a new parent needs its own branch.
    int key(const QString& symbol) const
    {
        if (symbol == "chapters")
            return chapters;
        if (symbol == "doc")
            return doc;
        return sub;
    }

    // A table name cannot be bound as a query value, so it is joined into the text. Pass fixed
    // names only.
    int count(const QString& table) const { return f.db.scalar("select count(*) from " + table).toInt(); }
    int idOf(const QString& topic) const
    {
        // The query has no order, so the topic must be unique in the site. The test that creates
        // two documents called "Same" reads their ids with its own ordered query instead.
        return f.db.scalar("select RequirementID from requirements where RequirementName = :n", {{"n", topic}}).toInt();
    }
};
} // namespace

// Qt Test calls a slot ending in _data first and then runs its partner once for each row. Every
// test builds its own Site, so rows and tests share no database content and can run in any order.
class TestCreation : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void flagCarriesOverWhileWindowStaysOpen();
    void sameTopicAndHashKeepTheirOwnBodies();
    void bothStores_data();
    void bothStores();
    void refusedWithoutCategoryOrDocument_data();
    void refusedWithoutCategoryOrDocument();
    void failedCreationLeavesNothing_data();
    void failedCreationLeavesNothing();
    void menuFollowsSelectedNode_data();
    void menuFollowsSelectedNode();
};

void TestCreation::placement_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("subDocument"); // "New Sub-Document" rather than "New Document"
    QTest::addColumn<int>("level");
    // The new document's parent is checked twice: parentKey gives the id expected in the database
    // and parentNode the caption expected in the outline.
    QTest::addColumn<QString>("parentKey");
    QTest::addColumn<QString>("parentNode");
    // The value of NewIsSubDocument after the creation. Creating on a category turns it on even
    // when "New Document" was chosen, as in the first row, where subDocument is false and
    // flagAfter is true.
    QTest::addColumn<bool>("flagAfter");
    // A category shown in its panel loses the caption's leading "  ...".
    QTest::newRow("document on a category") << "  ...Chapters" << false << 2 << "chapters"
                                            << "Chapters" << true;
    QTest::newRow("sub-document on a category") << "  ...Chapters" << true << 2 << "chapters"
                                                << "Chapters" << true;
    // A document beside another takes the level and parent of the selected one: "1 Doc" has level
    // 2 under Chapters, and so does the new one. Chapters is not the node shown in the panel here,
    // so its caption keeps the leading "  ...".
    QTest::newRow("document beside a document") << "1 Doc" << false << 2 << "chapters"
                                                << "  ...Chapters" << false;
    QTest::newRow("sub-document of a document") << "1 Doc" << true << 3 << "doc"
                                                << "1 Doc" << true;
    QTest::newRow("document beside a sub-document") << "1.1 Sub" << false << 3 << "doc"
                                                    << "1 Doc" << false;
    // Nesting goes on below level 3: "1.1 Sub" has level 3, so its child gets level 4 and the id
    // of "1.1 Sub" as parent.
    QTest::newRow("sub-document of a sub-document") << "1.1 Sub" << true << 4 << "sub"
                                                    << "1.1 Sub" << true;
}

void TestCreation::placement()
{
    QFETCH(QString, selected);
    QFETCH(bool, subDocument);
    QFETCH(int, level);
    QFETCH(QString, parentKey);
    QFETCH(QString, parentNode);
    QFETCH(bool, flagAfter);
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, selected);
    // Taken after the selection and before the creation, together with the node pointer below, so
    // the end of the test can tell whether creating moved either of them.
    const int shownDocument = m->CurrentDocumentID;
    OutlineNode* selectedNode = m->ProjectTree->currentNode();

    (subDocument ? m->NewSubRequirement1 : m->NewReq1)->trigger();
    QVERIFY(s.form()->isVisible());
    QCOMPARE(s.form()->windowTitle(), QString("Create Document"));
    s.fill("0 Fresh", "Typed body");
    // One second of slack allows for a stored time without fractions. For a click at 10:00:05.7
    // the limit is 10:00:04.7, so a row stamped 10:00:05 still passes.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    s.form()->Button1->click();
    QVERIFY(s.f.dialogs.messages.isEmpty());
    QVERIFY(!s.form()->isVisible());
    QVERIFY(s.form()->Edit1->text().isEmpty());
    QCOMPARE(m->NewIsSubDocument, flagAfter);

    const int id = s.idOf("0 Fresh");
    QVERIFY(id > 0);
    QSqlQuery row(s.f.db.connection());
    QVERIFY(row.exec("select Level, ParentID, Owner, modifiedBy, hash, Created from requirements where "
                     "RequirementID = " +
                     QString::number(id)));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toInt(), level);
    QCOMPARE(row.value(1).toInt(), s.key(parentKey));
    QCOMPARE(row.value(2).toString(), QString("ADMIN"));
    QCOMPARE(row.value(3).toString(), QString("ADMIN"));
    QVERIFY(row.value(4).toInt() >= 0 && row.value(4).toInt() <= 99999);
    QVERIFY(row.value(5).toDateTime() >= before && row.value(5).toDateTime() <= QDateTime::currentDateTime());
    QCOMPARE(bodyText(s.storedBody(id)), QString("Typed body"));

    // Appended last under its parent (the name would sort first), with the document pictures and no
    // mark; the selection and the panel stay where they were.
    OutlineNode* node = findNode(m->ProjectTree, "0 Fresh");
    QVERIFY(node);
    QCOMPARE(node->parent()->text(0), parentNode);
    QCOMPARE(childCaptions(node->parent()).last(), QString("0 Fresh"));
    QCOMPARE(node->imageIndex(), 11);
    QCOMPARE(node->selectedIndex(), 12);
    QCOMPARE(node->stateIndex(), -1);
    // Must come before the lines below, which read through the record. That record has to agree
    // with the database row, since it is what ties the outline node to the document.
    QVERIFY(node->reqRec());
    QCOMPARE(node->reqRec()->RequirementID, id);
    QCOMPARE(node->reqRec()->ParentID, s.key(parentKey));
    QCOMPARE(node->reqRec()->Owner, QString("ADMIN"));
    QCOMPARE(m->ProjectTree->currentNode(), selectedNode);
    QCOMPARE(m->CurrentDocumentID, shownDocument);
}

void TestCreation::flagCarriesOverWhileWindowStaysOpen()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "  ...Chapters");
    m->NewReq1->trigger();
    s.fill("2 Under category", "first");
    // Button2 creates the document and leaves the window open with both fields emptied, whereas
    // Button1 creates it and closes the window.
    s.form()->Button2->click();
    QVERIFY(s.form()->isVisible());
    QVERIFY(s.form()->Edit1->text().isEmpty());
    QCOMPARE(s.form()->RichEdit1->toPlainText(), QString());
    QVERIFY(m->NewIsSubDocument);

    // The window stays open while another node is selected; the flag set by the category makes the
    // next creation a sub-document of it.
    s.select(m, "1 Doc");
    s.fill("1.3 Carried over", "second");
    s.form()->Button2->click();
    // Level and parent are joined so one comparison covers both. If "1 Doc" had id 7, the expected
    // value would be "3/7"; with the flag off it would have been level 2 under Chapters.
    QCOMPARE(s.f.db
                 .scalar("select concat(Level, '/', ParentID) from requirements where RequirementID = :id",
                         {{"id", s.idOf("1.3 Carried over")}})
                 .toString(),
             QString("3/%1").arg(s.doc));
    QCOMPARE(findNode(m->ProjectTree, "1.3 Carried over")->parent()->text(0), QString("1 Doc"));

    // "New Document" on the open window turns the flag off and clears the topic but keeps the body.
    s.fill("ignored", "kept");
    m->NewReq1->trigger();
    QVERIFY(!m->NewIsSubDocument);
    QVERIFY(s.form()->Edit1->text().isEmpty());
    QCOMPARE(s.form()->RichEdit1->toPlainText(), QString("kept"));
    // Only the topic is typed, so the body stored below can come only from what the window kept.
    QTest::keyClicks(s.form()->Edit1, "3 Sibling");
    s.form()->Button1->click();
    const int sibling = s.idOf("3 Sibling");
    // "1 Doc" is still selected, but the flag is now off, so the new document lands beside it:
    // level 2 under Chapters.
    QCOMPARE(s.f.db
                 .scalar("select concat(Level, '/', ParentID) from requirements where RequirementID = :id",
                         {{"id", sibling}})
                 .toString(),
             QString("2/%1").arg(s.chapters));
    QCOMPARE(bodyText(s.storedBody(sibling)), QString("kept"));
    QVERIFY(!s.form()->isVisible());
    // Showing the window again starts empty.
    m->NewSubRequirement1->trigger();
    QCOMPARE(s.form()->RichEdit1->toPlainText(), QString());
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestCreation::sameTopicAndHashKeepTheirOwnBodies()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    // A fixed number replaces the usual hash before the first creation, so the two documents
    // cannot be told apart by topic and hash, only by id.
    m->NewDocumentHash = [] { return 4242; };
    s.select(m, "  ...Chapters");
    m->NewReq1->trigger();
    s.fill("Same", "one");
    s.form()->Button2->click();
    s.fill("Same", "two");
    s.form()->Button1->click();

    // Each row has its own body, however alike topic and hash are.
    QSqlQuery q(s.f.db.connection());
    // For each row this reads how many bodies it has and the text of one. The limit is needed
    // because a subquery used as a value may return one row at most; without it, a row with two
    // bodies would fail the query instead of showing a count of 2. The order by id puts the first
    // creation first.
    QVERIFY(q.exec("select RequirementID, hash, (select count(*) from req_objects o where o.RequirementID = "
                   "r.RequirementID), (select Document from req_objects o where o.RequirementID = r.RequirementID "
                   "limit 1) from requirements r where RequirementName = 'Same' order by RequirementID"));
    QStringList rows;
    QList<int> ids;
    while (q.next()) {
        ids << q.value(0).toInt();
        rows << QStringLiteral("%1 %2 %3")
                    .arg(q.value(1).toInt())
                    .arg(q.value(2).toInt())
                    .arg(bodyText(q.value(3).toByteArray()));
    }
    // Each entry is hash, number of bodies and text. Had the second body gone to the first row,
    // the counts would be 2 and 0 instead of 1 and 1.
    QCOMPARE(rows, (QStringList{"4242 1 one", "4242 1 two"}));
    // Looked up by topic and hash, both would be the first row.
    QCOMPARE(m->FindDocumentId("Same", 4242), ids[0]);

    OutlineNode* cat = findNode(m->ProjectTree, "Chapters"); // shown, so without its "  ..."
    QVERIFY(cat);
    QList<int> nodeIds;
    for (int i = 0; i < cat->childCount(); ++i)
        if (cat->child(i)->text(0) == "Same")
            nodeIds << OutlineNode::from(cat->child(i))->reqRec()->RequirementID;
    // The nodes must carry different ids in creation order, or selecting one "Same" would lead to
    // the other's document.
    QCOMPARE(nodeIds, ids);
}

void TestCreation::bothStores_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("central database") << false;
    QTest::newRow("shared folder") << true;
}

void TestCreation::bothStores()
{
    QFETCH(bool, asFiles);
    Site s(asFiles);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "1 Doc");
    m->NewSubRequirement1->trigger();
    s.fill("1.3 Stored", "Stored text");
    s.form()->Button1->click();
    QVERIFY(s.f.dialogs.messages.isEmpty());
    const int id = s.idOf("1.3 Stored");
    const QString file = s.documentsDir + QDir::separator() + QString::number(id) + ".rvf";
    const QByteArray stored = asFiles ? readFile(file) : s.storedBody(id);
    QCOMPARE(bodyText(stored), QString("Stored text"));
    // The site's own documents have no bodies, so the table starts empty and the count belongs to
    // the new document alone. With the file check below, this shows that the body went to the
    // chosen store and not to both.
    QCOMPARE(s.count("req_objects"), asFiles ? 0 : 1);
    QCOMPARE(QFile::exists(file), asFiles);
    // The temporary file is written in both modes and holds what was stored.
    QCOMPARE(readFile(m->WorkDir + "TempReq.rvf"), stored);
    // A first body carries no style tables: its numbers are the shared sheet's.
    Body body;
    QVERIFY(BodyReader::read(stored, body));
    QVERIFY(!body.textStyles && !body.paraStyles && !body.layout);

    // Selecting the new node makes the client load the document itself, so the text is checked
    // through the editor as well as in the store.
    s.select(m, "1.3 Stored");
    QCOMPARE(m->RichEdit1->toPlainText(), QString("Stored text"));
    QVERIFY(m->RichEdit1->isEnabled());
}

void TestCreation::refusedWithoutCategoryOrDocument_data()
{
    QTest::addColumn<bool>("projectNode"); // else no node at all
    QTest::newRow("project node selected") << true;
    QTest::newRow("no node selected") << false;
}

void TestCreation::refusedWithoutCategoryOrDocument()
{
    QFETCH(bool, projectNode);
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "1 Doc");
    m->NewReq1->trigger();
    // The window stays open while the selection moves away from every category and document.
    if (projectNode)
        s.select(m, "Plan");
    else
        m->ProjectTree->setCurrentItem(nullptr);
    // Counted after the selection has moved and right before the attempt, so any difference comes
    // from the click.
    const int documents = s.count("requirements");
    const QStringList outline = childCaptions(m->ProjectTree->rootNode());
    s.fill("Nowhere", "body");
    s.form()->Button1->click();
    QCOMPARE(s.f.dialogs.messages, QStringList{"Select a category or a document first."});
    QCOMPARE(s.count("requirements"), documents);
    QCOMPARE(s.count("req_objects"), 0);
    // The temporary file is written during a creation in either mode, so its absence shows that
    // the refusal came before any body was saved.
    QVERIFY(!QFile::exists(m->WorkDir + "TempReq.rvf"));
    QCOMPARE(childCaptions(m->ProjectTree->rootNode()), outline);
    // The window keeps what was typed for when a node is chosen.
    QVERIFY(s.form()->isVisible());
    QCOMPARE(s.form()->Edit1->text(), QString("Nowhere"));
    s.select(m, "  ...Chapters");
    s.form()->Button1->click();
    QCOMPARE(s.count("requirements"), documents + 1);
    QCOMPARE(bodyText(s.storedBody(s.idOf("Nowhere"))), QString("body"));
}

void TestCreation::failedCreationLeavesNothing_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("body row refused") << false;
    QTest::newRow("shared folder missing") << true;
}

void TestCreation::failedCreationLeavesNothing()
{
    QFETCH(bool, asFiles);
    Site s(asFiles);
    TVellumark* m = s.open();
    QVERIFY(m);
    // The obstacle is set up after the client has opened the project. For files, only the client's
    // folder is changed, while the site keeps the good path for the retry. For the database, the
    // trigger makes the server reject inserts into req_objects but not into requirements, so a
    // document row could be left behind without a body.
    if (asFiles)
        m->DocumentsDir = s.f.db.sharedDir() + "/no such folder";
    else
        s.f.db.exec("create trigger refuse_body before insert on req_objects for each row "
                    "signal sqlstate '45000' set message_text = 'No bodies today'");
    s.select(m, "  ...Chapters");
    const int documents = s.count("requirements");
    m->NewReq1->trigger();
    s.fill("Unlucky", "Precious words");
    s.form()->Button1->click();

    // Taking the errors also empties the list, so the check after the retry sees only new ones.
    const QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    // The message must carry the real cause, either the missing folder's name or the text raised
    // by the trigger.
    QVERIFY2(errors.first().contains(asFiles ? "no such folder" : "No bodies today"), qPrintable(errors.first()));
    QCOMPARE(s.count("requirements"), documents);
    QCOMPARE(s.count("req_objects"), 0);
    QVERIFY(!findNode(m->ProjectTree, "Unlucky"));
    // The user can try again with what was typed.
    QVERIFY(s.form()->isVisible());
    QCOMPARE(s.form()->Edit1->text(), QString("Unlucky"));
    QCOMPARE(s.form()->RichEdit1->toPlainText(), QString("Precious words"));

    if (asFiles)
        m->DocumentsDir = s.documentsDir;
    else
        s.f.db.exec("drop trigger refuse_body");
    // The same window is used without typing again, so success here also shows that the failed
    // attempt did not spoil its state. Exactly one row more means the first attempt left none.
    s.form()->Button1->click();
    QVERIFY(s.f.dialogs.errors.isEmpty());
    QCOMPARE(s.count("requirements"), documents + 1);
    QVERIFY(findNode(m->ProjectTree, "Unlucky"));
}

void TestCreation::menuFollowsSelectedNode_data()
{
    QTest::addColumn<QString>("selected"); // empty: no node
    QTest::addColumn<QStringList>("shown");
    // These entries are expected whatever is selected. The lists are compared in order, so they
    // must stand last, as they do in the menu.
    const QStringList always{"Expand All", "Collapse All", "Refresh"};
    QTest::newRow("project") << "Plan" << QStringList{"Add Catagory"} + always;
    QTest::newRow("category") << "  ...Chapters"
                              << QStringList{"New Document", "Add Catagory", "Delete Catagory"} + always;
    QTest::newRow("document") << "1 Doc" << QStringList{"New Document", "New Sub-Document", "Delete Document"} + always;
    QTest::newRow("sub-document") << "1.1 Sub"
                                  << QStringList{"New Document", "New Sub-Document", "Delete Document"} + always;
    QTest::newRow("no node") << "" << always;
}

void TestCreation::menuFollowsSelectedNode()
{
    QFETCH(QString, selected);
    QFETCH(QStringList, shown);
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    // The last menu opened somewhere else must not decide what this one shows.
    s.select(m, "1 Doc");
    // popup() returns at once, unlike exec(), which would wait for the user and block the test.
    m->PopupMenu1->popup(QPoint(0, 0));
    m->PopupMenu1->hide();
    if (selected.isEmpty())
        m->ProjectTree->setCurrentItem(nullptr);
    else
        s.select(m, selected);
    m->PopupMenu1->popup(QPoint(0, 0));
    QStringList visible;
    // An action's isVisible() tells whether the action is set to be shown. Separators are skipped
    // because they have no caption to compare.
    for (QAction* a : m->PopupMenu1->actions())
        if (!a->isSeparator() && a->isVisible())
            visible << a->text();
    // Hidden before the comparison, because a failing QCOMPARE returns from the test at once and
    // would leave the menu open.
    m->PopupMenu1->hide();
    QCOMPARE(visible, shown);
}

// Creates the application object that widgets need and runs the slots. The include below brings in
// the meta-object code, which is necessary because the Q_OBJECT class is defined in a source file
// and not in a header.
QTEST_MAIN(TestCreation)
#include "test_creation.moc"
