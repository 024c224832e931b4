// Renaming, re-owning, deleting and moving documents.
#include "DocumentSite.h"
#include "db/Query.h"

#include <QAction>
#include <QLineEdit>
#include <QMimeData>
#include <QSqlQuery>
#include <QTabWidget>

namespace {
// The outline as one line: each node's caption (without the category prefix) followed by its
// children in brackets, e.g. "Plan[Annex[3 Doc], Chapters]".
QString shape(const QTreeWidgetItem* node)
{
    QString caption = node->text(0);
    // The prefix is two spaces and three dots, five characters, so "  ...Annex" comes out as
    // "Annex".
    if (caption.startsWith("  ..."))
        caption = caption.mid(5);
    // A node without children gets no brackets, so a category that has lost its last document
    // reads "Annex", just like a document would.
    if (node->childCount() == 0)
        return caption;
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << shape(node->child(i));
    return caption + "[" + children.join(", ") + "]";
}

QString shape(const OutlineTree* tree)
{
    return tree->rootNode() ? shape(tree->rootNode()) : QString();
}

// The order here fixes the order of the counts in rowsOf(). Each of these tables is searched by
// RequirementID; activity_log is left out because it names the document in DocumentID and its rows
// outlive a deletion.
const QStringList DocumentTables{"requirements", "req_objects", "req_messages", "msg_state", "attachments"};

// Plan
//   ...Annex     3 Doc (with messages)
//   ...Chapters  1 Doc > 1.1 Sub > 1.1.1 Deep, 1.2 Sub;  2 Doc (BOB's)
// "1 Doc" has the key of "Chapters", so "2 Doc" has a ParentID equal to it at level 2.
struct Site : DocumentSite {
    int annex = 0;
    // Document keys by caption. The const members read it with [] or value(), which give 0 for an
    // unknown caption, so a misspelt name matches no key instead of failing loudly.
    QMap<QString, int> ids;

    // Parents are created before their children because each child's row needs the parent's key.
    // "1 Doc" has to be the first document made: its key must come out equal to that of
    // "Chapters", which deleteWithTwoLevelsOfSubDocuments() checks.
    explicit Site(bool asFiles = false) : DocumentSite(asFiles, {"BOB"})
    {
        ids["1 Doc"] = data.document(chapters, 2, "1 Doc");
        ids["1.1 Sub"] = data.document(ids["1 Doc"], 3, "1.1 Sub");
        ids["1.1.1 Deep"] = data.document(ids["1.1 Sub"], 4, "1.1.1 Deep");
        ids["1.2 Sub"] = data.document(ids["1 Doc"], 3, "1.2 Sub");
        // Owned by BOB while open() logs in as ADMIN by default, so this is the document whose
        // deletion is refused for its owner.
        ids["2 Doc"] = data.document(chapters, 2, "2 Doc", 0, 0, "BOB");
        annex = data.catagory(project, "Annex");
        ids["3 Doc"] = data.document(annex, 2, "3 Doc", 1, 0);
        // Each document gets one row in each dependent table, so rowsOf() gives "1/1/1/1/1" for an
        // untouched document and "0/0/0/0/0" for one fully deleted.
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            addDependentRows(it.value());
    }

    // A body (in the database and as a file), a message with its read state, an attachment and an
    // activity entry.
    void addDependentRows(int id) const
    {
        // The body is written by a real editor so that the program can load it again. The sheet is
        // declared before the editor that points to it, and so is destroyed after it.
        StyleSheet sheet = StyleSheet::createDefault();
        RichEditor editor(&sheet);
        editor.addLine("Body of " + QString::number(id), 0);
        const QByteArray body = editor.saveBody();
        const QVariantMap key{{"id", id}};
        f.db.exec("insert into req_objects (RequirementID, Document) values (:id, :body)",
                  {{"id", id}, {"body", body}});
        f.db.exec("insert into req_messages (RequirementID, Subject) values (:id, 'Hello')", key);
        // last_insert_id() is kept per connection and refers to the message inserted just before;
        // another insert between the two statements would tie the read state to the wrong message.
        f.db.exec("insert into msg_state (RequirementID, msgID, username) values (:id, last_insert_id(), 'BOB')", key);
        f.db.exec("insert into attachments (RequirementID, Link) values (:id, 'http://example.org')", key);
        f.db.exec("insert into activity_log (Note, DocumentID) values ('UPD_DOC', :id)", key);
        // QVERIFY in a helper leaves just this function: a file that cannot be opened marks the
        // test as failed, but the test itself runs on.
        if (asFiles) {
            QFile file(bodyFile(id));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(body);
        }
    }

    // How many rows each table holds for the document, as "requirements/req_objects/...".
    QString rowsOf(const QString& caption) const
    {
        QStringList counts;
        for (const QString& table : DocumentTables)
            counts << f.db.scalar("select count(*) from " + table + " where RequirementID = :id",
                                  {{"id", ids[caption]}})
                          .toString();
        return counts.join('/');
    }

    // The key of a document or category named without its outline prefix.
    int key(const QString& name) const
    {
        // The two categories are looked up first because they are not in ids. Any other name that
        // is not there gives 0.
        return name == "Chapters" ? chapters : name == "Annex" ? annex : ids.value(name);
    }
    QString caption(const QString& name) const { return name == "Chapters" || name == "Annex" ? "  ..." + name : name; }

    int activityRows() const { return f.db.scalar("select count(*) from activity_log").toInt(); }

    // Level and ParentID of every document row.
    QMap<int, QString> placement() const
    {
        // Keyed by RequirementID, so two snapshots compare equal whatever order the server returns
        // the rows in. A level-3 document under key 1 reads "3/1".
        QMap<int, QString> out;
        QSqlQuery q(f.db.connection());
        q.exec("select RequirementID, Level, ParentID from requirements");
        while (q.next())
            out[q.value(0).toInt()] = q.value(1).toString() + "/" + q.value(2).toString();
        return out;
    }

    // Hides the base class's open() to expand the whole outline as well, so that the nodes have a
    // place on screen for nodeRects() and hitTest(). A null result is passed on, and the tests
    // check for it before going further.
    TVellumark* open(const QString& user = "ADMIN")
    {
        TVellumark* m = DocumentSite::open(user);
        if (m)
            m->ExpandAll1Click();
        return m;
    }
};

// Statements the client's own connection has sent so far.
qint64 statementsSent(TVellumark* m)
{
    // The session counter covers just the connection it is asked on, and the asking counts too. If
    // the first call gives 100 and five statements follow, the second gives 106, so callers
    // subtract the first value and 1 more to get 5.
    Query q(m->mySQLDatabase1, "show session status like 'Questions'");
    q.open();
    return q.integer("Value");
}
} // namespace

// Each test builds its own Site and so starts from the same documents. Qt Test runs the private
// slots in order of declaration and feeds a slot from the one with the same name plus _data.
class TestReorganisation : public QObject {
    Q_OBJECT
private slots:
    void renameFollowsTopicField();
    void ownerChangeWritesAtOnce();
    void deleteWithTwoLevelsOfSubDocuments();
    void deletionFailingHalfWayLeavesEverything();
    void deletionRefused_data();
    void deletionRefused();
    void largeSubTreeTakesFewStatements();
    void categoryModeTakesTheCategorysDocuments();
    void drops_data();
    void drops();
    void dragsFromElsewhereAreRefused();
};

// Typing in the topic field changes the node's caption and its record at once, while the database
// row keeps the old name until a save.
void TestReorganisation::renameFollowsTopicField()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "1 Doc");
    OutlineNode* node = m->ProjectTree->currentNode();
    m->Edit_RequireMentName->selectAll();
    QTest::keyClicks(m->Edit_RequireMentName, "1 One");
    QCOMPARE(node->text(0), QString("1 One"));
    QCOMPARE(node->reqRec()->RequirementName, QString("1 One"));
    // The row follows with the next save, here the selection change.
    QCOMPARE(
        s.f.db.scalar("select RequirementName from requirements where RequirementID = :id", {{"id", s.ids["1 Doc"]}})
            .toString(),
        QString("1 Doc"));
    s.select(m, "  ...Chapters");
    QCOMPARE(
        s.f.db.scalar("select RequirementName from requirements where RequirementID = :id", {{"id", s.ids["1 Doc"]}})
            .toString(),
        QString("1 One"));

    // The field changing while no document is selected renames nothing.
    const QString outline = shape(m->ProjectTree);
    // Tried with a category selected here and with the project root selected below, since neither
    // has a topic of its own to rename.
    m->Edit_RequireMentName->clear();
    s.select(m, "Plan");
    m->Edit_RequireMentName->setText("Stray");
    QCOMPARE(shape(m->ProjectTree), outline);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestReorganisation::ownerChangeWritesAtOnce()
{
    Site s;
    // The owner is written in lower case although the user logs in as ADMIN, so the combo being
    // enabled below shows that the names are compared without regard to case. The old fixed date
    // makes any later write to modified visible.
    s.f.db.exec("update requirements set Owner = 'admin', modified = '2020-01-02 03:04:05'");
    TVellumark* m = s.open();
    QVERIFY(m);
    // The fixture has already logged an entry per document, so the count is compared with this
    // starting value and not with 0.
    const int activity = s.activityRows();
    s.select(m, "1 Doc");
    // Reads the stored row and not the combo, so a change that reached just the screen would not
    // pass.
    auto owner = [&](const QString& caption) {
        return s.f.db.scalar("select Owner from requirements where RequirementID = :id", {{"id", s.ids[caption]}})
            .toString();
    };
    // Loading fills the combo; only the user's own changes write.
    QCOMPARE(m->Combo_Owner->currentText(), QString("admin"));
    QCOMPARE(owner("1 Doc"), QString("admin"));
    QVERIFY(m->Combo_Owner->isEnabled());

    // Picking a member from the list.
    m->Combo_Owner->setFocus();
    QTest::keyClick(m->Combo_Owner, Qt::Key_Down);
    QCOMPARE(m->Combo_Owner->currentText(), QString("BOB"));
    QCOMPARE(owner("1 Doc"), QString("BOB"));
    // The date is still the fixed one on all rows and no activity entry was added: a change of
    // owner is not treated as an edit of the document.
    QCOMPARE(s.f.db.scalar("select count(*) from requirements where modified <> '2020-01-02 03:04:05'").toInt(), 0);
    QCOMPARE(s.activityRows(), activity);
    // The former owner keeps the combo until the Details tab is shown again.
    QVERIFY(m->Combo_Owner->isEnabled());
    // Making the current tab current again would change nothing, so the test goes to another tab
    // first and then comes back.
    m->Tab_Control->setCurrentWidget(m->Tab_Req_Discussions);
    m->Tab_Control->setCurrentWidget(m->Tab_Details);
    QVERIFY(!m->Combo_Owner->isEnabled());

    // Typing a name.
    s.select(m, "1.2 Sub");
    m->Combo_Owner->lineEdit()->selectAll();
    QTest::keyClicks(m->Combo_Owner->lineEdit(), "carol");
    QCOMPARE(owner("1.2 Sub"), QString("carol"));
    // Selecting "1.2 Sub" refilled the combo and the typing changed it again; neither may write to
    // the document selected before.
    QCOMPARE(owner("1 Doc"), QString("BOB"));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestReorganisation::deleteWithTwoLevelsOfSubDocuments()
{
    Site s(true);
    // With equal numbers, ParentID alone cannot tell the two kinds of children apart: "1.1 Sub"
    // has it at level 3, "2 Doc" at level 2. A deletion that ignored the level would take "2 Doc"
    // as well.
    QCOMPARE(s.ids["1 Doc"], s.chapters); // "2 Doc" hangs under the same number, as a category's document
    TVellumark* m = s.open();
    QVERIFY(m);
    const int activity = s.activityRows();
    // Taken before anything is typed. The file must still hold these bytes after the deletion and
    // after later selections, so it is neither removed nor overwritten with the unsaved text.
    const QByteArray file = readFile(s.documentsDir + "/" + QString::number(s.ids["1 Doc"]) + ".rvf");
    s.select(m, "1 Doc");
    // Unsaved edits of the deleted document are given up with it.
    m->RichEdit1->moveCursor(QTextCursor::End);
    QTest::keyClicks(m->RichEdit1, "unsaved");
    m->Edit_RequireMentName->selectAll();
    QTest::keyClicks(m->Edit_RequireMentName, "1 Renamed");

    s.f.dialogs.yesNoAnswers = {true};
    const qint64 before = statementsSent(m);
    m->Delete1->trigger();
    const qint64 sent = statementsSent(m) - before - 1; // less the status query itself
    QCOMPARE(s.f.dialogs.messages, QStringList{"Are you sure you want to delete this Document and all subdocuments?"});
    QVERIFY(s.f.dialogs.errors.isEmpty());
    // The sub-tree, the deletions, the search index and the neighbour's panel: not one per document.
    QVERIFY2(sent <= 15, qPrintable(QString::number(sent)));
    for (const QString& gone : QStringList{"1 Doc", "1.1 Sub", "1.1.1 Deep", "1.2 Sub"})
        QVERIFY2(s.rowsOf(gone) == "0/0/0/0/0", qPrintable(gone + ": " + s.rowsOf(gone)));
    for (const QString& kept : QStringList{"2 Doc", "3 Doc"})
        QVERIFY2(s.rowsOf(kept) == "1/1/1/1/1", qPrintable(kept + ": " + s.rowsOf(kept)));
    // The deletion adds no activity entry and also leaves those the deleted documents already had.
    QCOMPARE(s.activityRows(), activity);
    QCOMPARE(readFile(s.documentsDir + "/" + QString::number(s.ids["1 Doc"]) + ".rvf"), file);
    QCOMPARE(shape(m->ProjectTree), QString("Plan[Annex[3 Doc], Chapters[2 Doc]]"));

    // Leaving the panel later saves nothing for the deleted document.
    s.select(m, "3 Doc");
    s.select(m, "  ...Annex");
    QCOMPARE(s.activityRows(), activity);
    QCOMPARE(readFile(s.documentsDir + "/" + QString::number(s.ids["1 Doc"]) + ".rvf"), file);
    QVERIFY(s.f.dialogs.errors.isEmpty());
}

void TestReorganisation::deletionFailingHalfWayLeavesEverything()
{
    Site s;
    TVellumark* m = s.open();
    // The trigger refuses just the row of "1 Doc". By then the rows of its sub-documents have been
    // deleted, so finding them intact below shows that the whole deletion was undone.
    QVERIFY(m);
    // The document's own row goes last, after all of its sub-documents' rows.
    s.f.db.exec("create trigger keep_doc before delete on requirements for each row begin if old.RequirementID = " +
                QString::number(s.ids["1 Doc"]) +
                " then signal sqlstate '45000' set message_text = 'Document is locked'; end if; end");
    const QString outline = shape(m->ProjectTree);
    const int activity = s.activityRows();
    s.select(m, "1 Doc");
    m->RichEdit1->moveCursor(QTextCursor::End);
    QTest::keyClicks(m->RichEdit1, "pending");

    s.f.dialogs.yesNoAnswers = {true};
    m->Delete1->trigger();
    const QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("Document is locked"), qPrintable(errors.first()));
    // Covers all six documents in all five tables, so a sub-document that lost even a message or
    // an attachment would show.
    for (const QString& caption : s.ids.keys())
        QVERIFY2(s.rowsOf(caption) == "1/1/1/1/1", qPrintable(caption + ": " + s.rowsOf(caption)));
    QCOMPARE(s.activityRows(), activity);
    QCOMPARE(shape(m->ProjectTree), outline);
    QCOMPARE(m->ProjectTree->currentNode()->text(0), QString("1 Doc"));
    // The edits stay, to be saved as usual.
    QVERIFY(m->RichEdit1->isModified());
}

void TestReorganisation::deletionRefused_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("asked");
    // The refusal comes before the question: ADMIN is not the owner of "2 Doc", so no Yes or No is
    // asked for.
    QTest::newRow("not the owner") << "2 Doc" << QStringList{"Only the Document Owner can delete it"} << false;
    QTest::newRow("owner answers No") << "1 Doc"
                                      << QStringList{"Are you sure you want to delete this Document and all "
                                                     "subdocuments?"}
                                      << true;
}

void TestReorganisation::deletionRefused()
{
    QFETCH(QString, document);
    QFETCH(QStringList, messages);
    QFETCH(bool, asked);
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    const QString outline = shape(m->ProjectTree);
    s.select(m, document);
    // An answer is queued just for the row that expects the question. The exact comparison of
    // messages then shows whether it was asked.
    if (asked)
        s.f.dialogs.yesNoAnswers = {false};
    m->Delete1->trigger();
    QCOMPARE(s.f.dialogs.messages, messages);
    for (const QString& caption : s.ids.keys())
        QVERIFY2(s.rowsOf(caption) == "1/1/1/1/1", qPrintable(caption + ": " + s.rowsOf(caption)));
    QCOMPARE(shape(m->ProjectTree), outline);
}

void TestReorganisation::largeSubTreeTakesFewStatements()
{
    Site s;
    const int top = s.ids["1.2 Sub"];
    // 1,100 sub-documents of "1.2 Sub", each with one of its own, each with a body.
    QStringList values;
    // Level 4, because "1.2 Sub" is itself at level 3. All 1,100 rows go in with one insert to
    // keep the set-up quick.
    for (int i = 0; i < 1100; ++i)
        values << QStringLiteral("(4, %1, 'Bulk %2')").arg(top).arg(i);
    s.f.db.exec("insert into requirements (Level, ParentID, RequirementName) values " + values.join(','));
    // Gives each level-4 row a child at level 5 whose ParentID is that row's key, so "Bulk 7" gets
    // "Bulk 7.1". That makes 2,200 documents on two levels.
    s.f.db.exec("insert into requirements (Level, ParentID, RequirementName) select 5, RequirementID, "
                "concat(RequirementName, '.1') from requirements where ParentID = :p and Level = 4",
                {{"p", top}});
    s.f.db.exec("insert into req_objects (RequirementID) select RequirementID from requirements where "
                "RequirementName like 'Bulk %'");
    TVellumark* m = s.open();
    QVERIFY(m);

    const qint64 before = statementsSent(m);
    // Called directly, so no question is asked and no selection changes are counted. With 2 the
    // key is that of a document, whose sub-documents go while the document itself stays.
    m->DeleteChildDocuments(2, top);
    const qint64 sent = statementsSent(m) - before - 1; // less the status query itself
    QCOMPARE(s.f.db.scalar("select count(*) from requirements where RequirementName like 'Bulk %'").toInt(), 0);
    // Counts bodies whose document row is gone; a deletion that cleared requirements but missed
    // req_objects would leave 2,200 here.
    QCOMPARE(s.f.db
                 .scalar("select count(*) from req_objects where RequirementID not in (select RequirementID "
                         "from requirements)")
                 .toInt(),
             0);
    // The parent itself and everything outside it stay.
    for (const QString& caption : s.ids.keys())
        QVERIFY2(s.rowsOf(caption) == "1/1/1/1/1", qPrintable(caption + ": " + s.rowsOf(caption)));
    // One statement per level and per table, a few more for long key lists: not one per document.
    QVERIFY2(sent < 50, qPrintable(QString::number(sent)));
}

void TestReorganisation::categoryModeTakesTheCategorysDocuments()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    // The number is the same as the key of "1 Doc", but with 1 it means the category: "1 Doc"
    // itself and "2 Doc" go too, which a call with 2 would have spared.
    m->DeleteChildDocuments(1, s.chapters);
    for (const QString& gone : QStringList{"1 Doc", "1.1 Sub", "1.1.1 Deep", "1.2 Sub", "2 Doc"})
        QVERIFY2(s.rowsOf(gone) == "0/0/0/0/0", qPrintable(gone + ": " + s.rowsOf(gone)));
    QCOMPARE(s.rowsOf("3 Doc"), QString("1/1/1/1/1"));
    // Both categories stay, the emptied "Chapters" included.
    QCOMPARE(s.f.db.scalar("select count(*) from catagories").toInt(), 2);
}

void TestReorganisation::drops_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target"); // empty: below the last node
    QTest::addColumn<QString>("part");   // "label", "icon", "state", "right of label", "indent"
    QTest::addColumn<QString>("message");
    // The parent is given by name because its key is not known until the Site exists; drops()
    // turns it into a number.
    QTest::addColumn<QString>("newRow"); // "level/parent" of the dragged document's row; empty: unchanged
    QTest::addColumn<QString>("outline");

    const QString unchanged = "Plan[Annex[3 Doc], Chapters[1 Doc[1.1 Sub[1.1.1 Deep], 1.2 Sub], 2 Doc]]";
    QTest::newRow("on a category's label")
        << "2 Doc"
        << "Annex"
        << "label"
        << ""
        << "2/Annex"
        << "Plan[Annex[3 Doc, 2 Doc], Chapters[1 Doc[1.1 Sub[1.1.1 Deep], 1.2 Sub]]]";
    // The level of "1 Doc" is 2 before and after, so its sub-documents' rows need no change and
    // drops() expects none.
    QTest::newRow("with its sub-tree on a category")
        << "1 Doc"
        << "Annex"
        << "icon"
        << ""
        << "2/Annex"
        << "Plan[Annex[3 Doc, 1 Doc[1.1 Sub[1.1.1 Deep], 1.2 Sub]], Chapters[2 Doc]]";
    // A dropped document lands one level below its target: "1.2 Sub" is at level 3, so "3 Doc"
    // goes from 2 to 4.
    QTest::newRow("on a level-3 document's icon")
        << "3 Doc"
        << "1.2 Sub"
        << "icon"
        << ""
        << "4/1.2 Sub"
        << "Plan[Annex, Chapters[1 Doc[1.1 Sub[1.1.1 Deep], 1.2 Sub[3 Doc]], 2 Doc]]";
    QTest::newRow("on a document's state icon")
        << "2 Doc"
        << "3 Doc"
        << "state"
        << ""
        << "3/3 Doc"
        << "Plan[Annex[3 Doc[2 Doc]], Chapters[1 Doc[1.1 Sub[1.1.1 Deep], 1.2 Sub]]]";
    QTest::newRow("on the project root") << "2 Doc"
                                         << "Plan"
                                         << "label"
                                         << "You cannot drop documents into the Project root folder"
                                         << "" << unchanged;
    QTest::newRow("on blank space") << "2 Doc"
                                    << ""
                                    << ""
                                    << ""
                                    << "" << unchanged;
    QTest::newRow("right of a label") << "2 Doc"
                                      << "Annex"
                                      << "right of label"
                                      << ""
                                      << "" << unchanged;
    QTest::newRow("on a node's indent") << "2 Doc"
                                        << "1.1 Sub"
                                        << "indent"
                                        << ""
                                        << "" << unchanged;
    // Accepting this would make "1 Doc" a child of its own sub-tree and cut the whole branch off
    // from "Chapters".
    QTest::newRow("on its own descendant") << "1 Doc"
                                           << "1.1.1 Deep"
                                           << "label"
                                           << ""
                                           << "" << unchanged;
    QTest::newRow("on itself") << "1 Doc"
                               << "1 Doc"
                               << "label"
                               << ""
                               << "" << unchanged;
    QTest::newRow("a category") << "Chapters"
                                << "Annex"
                                << "label"
                                << "Catagories cannot be moved."
                                << "" << unchanged;
}

void TestReorganisation::drops()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QString, part);
    QFETCH(QString, message);
    QFETCH(QString, newRow);
    QFETCH(QString, outline);
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, s.caption(dragged));
    const int shown = m->CurrentDocumentID;
    // Starts as a copy of all rows; an accepted drop changes one entry, a refused one none.
    // Comparing the full map therefore also catches a change to any other document.
    QMap<int, QString> expected = s.placement();

    QPoint point;
    OutlineTree* tree = m->ProjectTree;
    if (target.isEmpty()) {
        // Just inside the bottom left corner. This works as long as the outline does not fill the
        // view, which the next line checks.
        point = QPoint(4, tree->viewport()->height() - 4);
        QVERIFY(!tree->hitTest(point).node);
    }
    else {
        OutlineNode* node = findNode(tree, s.caption(target));
        QVERIFY(node);
        const OutlineTree::NodeRects r = tree->nodeRects(node);
        if (part == "label")
            point = r.label.center();
        else if (part == "icon")
            point = r.icon.center();
        else if (part == "state")
            point = r.state.center();
        else if (part == "right of label")
            point = QPoint(r.label.right() + 12, r.label.center().y());
        else
            point = QPoint(tree->visualItemRect(node).left() - tree->indentation() - 4, r.label.center().y());
        // hitTest() finds the node even beside its label and in its indent. Those drops must
        // therefore be refused for the part that was hit, not for want of a node.
        QCOMPARE(tree->hitTest(point).node, node);
    }
    OutlineNode* before = tree->currentNode();
    // Calls the drop handler with a point instead of playing out a real drag; the dragged node is
    // the one selected above.
    m->ProjectTreeDragDrop(point);

    QCOMPARE(s.f.dialogs.messages, message.isEmpty() ? QStringList{} : QStringList{message});
    // "4/1.2 Sub" splits at the slash into the level "4" and the name "1.2 Sub", whose key is
    // looked up, giving "4/" and that key.
    if (!newRow.isEmpty())
        expected[s.key(dragged)] = newRow.section('/', 0, 0) + "/" + QString::number(s.key(newRow.section('/', 1)));
    QCOMPARE(s.placement(), expected);
    QCOMPARE(shape(tree), outline);
    // The moved node is the same node, still selected: nothing was saved, loaded or rebuilt.
    QCOMPARE(tree->currentNode(), before);
    QCOMPARE(m->CurrentDocumentID, shown);
    // The record held by the node must follow the row, or later work on the node would use the old
    // parent.
    if (!newRow.isEmpty())
        QCOMPARE(before->reqRec()->ParentID, s.key(newRow.section('/', 1)));
    QVERIFY(s.f.dialogs.errors.isEmpty());
}

void TestReorganisation::dragsFromElsewhereAreRefused()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    OutlineTree* tree = m->ProjectTree;
    // The outline does take part in drag and drop, so the refusals below are not just the effect
    // of it being switched off.
    QVERIFY(tree->dragEnabled());
    QVERIFY(tree->viewport()->acceptDrops());
    s.select(m, "2 Doc");
    const QString outline = shape(tree);
    const QMap<int, QString> rows = s.placement();

    // A drag that did not start in the outline, even one carrying the outline's own item data, is
    // refused on entry and on drop; the tree on its own would take it.
    std::unique_ptr<QMimeData> mime(tree->model()->mimeData({tree->currentIndex()}));
    QVERIFY(mime);
    const QPoint point = tree->nodeRects(findNode(tree, s.caption("Annex"))).label.center();
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Item views get their drag events through the viewport. sendEvent() delivers at once, so the
    // event on the stack and the mime data it points to are still alive while it is handled.
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
    QCOMPARE(shape(tree), outline);
    QCOMPARE(s.placement(), rows);
    QVERIFY(!enter.isAccepted());
    QVERIFY(!drop.isAccepted());
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included because
// the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestReorganisation)
#include "test_reorganisation.moc"
