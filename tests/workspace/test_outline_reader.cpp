// Reading a project's outline without a window: tree order, records and levels, the statements it
// takes, and what is kept when a read fails.
#include "CoreFixture.h"
#include "EveryCaseProject.h"
#include "db/Errors.h"
#include "workspace/OutlineReader.h"

#include <QtTest>

namespace {
// One line per item, indented by level: the category's or document's name.
QStringList describe(const ProjectOutline& outline)
{
    QStringList out;
    // An item with neither record is the root, so the project's name is the starting value that a
    // record's name replaces.
    for (const OutlineItem& item : outline.items) {
        QString name = outline.projectName;
        if (const TProjRec* cat = item.projRec())
            name = cat->CatagoryName;
        else if (const TReqRec* doc = item.reqRec())
            name = doc->RequirementName;
        // Two blanks per level: "A doc" at level 2 comes out with four blanks before it, the root
        // with none.
        out << QString(2 * item.level, ' ') + name;
    }
    return out;
}

// Gives the first document of that name in tree order, or null. Categories are passed over, as
// they have no reqRec(). The pointer goes into outline.items and holds only while that list is
// left alone.
const OutlineItem* findItem(const ProjectOutline& outline, const QString& name)
{
    for (const OutlineItem& item : outline.items)
        if (item.reqRec() && item.reqRec()->RequirementName == name)
            return &item;
    return nullptr;
}
} // namespace

class TestOutlineReader : public QObject {
    Q_OBJECT
private slots:
    void everyCase();
    void unknownProject();
    void failedReadKeepsWhatWasRead_data();
    void failedReadKeepsWhatWasRead();
};

void TestOutlineReader::everyCase()
{
    CoreFixture f;
    const EveryCase k = everyCaseProject(f.db);

    ProjectOutline outline;
    const qint64 before = f.statementsSent();
    readProjectOutline(f.connection, "Plan", outline);
    // The project, its categories and all their documents; the status query itself counts once.
    QCOMPARE(f.statementsSent() - before - 1, qint64(3));

    QCOMPARE(outline.projectID, k.project);
    QCOMPARE(outline.projectName, QString("Plan"));
    const QStringList expected{
        "Plan",
        "  1 Gamma",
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
        "  10 Alpha",
        "    Alpha doc",
        "  2 Beta",
    };
    // What is absent counts too: the orphan and its child, the two documents whose level does not
    // fit their parent, and the rows of project Other.
    QCOMPARE(describe(outline), expected);

    QVERIFY(!outline.items.first().projRec() && !outline.items.first().reqRec());
    // Counted from the root as 0, the line "10 Alpha" is number 15 in the list above.
    const TProjRec* alpha = outline.items[15].projRec();
    QVERIFY(alpha);
    QCOMPARE(alpha->ProjectID, k.project);
    QCOMPARE(alpha->CatagoryID, k.alpha);
    QCOMPARE(alpha->Description, QString("Alpha text"));

    const OutlineItem* b = findItem(outline, "B doc");
    QVERIFY(b);
    QCOMPARE(b->level, 2);
    QCOMPARE(b->reqRec()->RequirementID, k.b);
    QCOMPARE(b->reqRec()->ParentID, k.gamma);
    QCOMPARE(b->reqRec()->Owner, QString("BOB"));
    // ProjectData writes no Version, Status or Priority, so these three values are the table's
    // defaults.
    QCOMPARE(b->reqRec()->Version, 1.0);
    QCOMPARE(b->reqRec()->Status, QString("Submitted"));
    QCOMPARE(b->reqRec()->Priority, QString("Unassigned"));
    // Its stored Level is 6: the level is the depth it is found at.
    QCOMPARE(findItem(outline, "Moved")->level, 3);
    // Equal names in key order, each with its own counts.
    const OutlineItem* same = findItem(outline, "Same");
    // The first Same was stored with 2 messages, the second with 1 attachment. Neither has
    // children, so the second is the very next item.
    QCOMPARE(same->reqRec()->Messages, 2);
    QCOMPARE((same + 1)->reqRec()->Attachments, 1);
}

void TestOutlineReader::unknownProject()
{
    CoreFixture f;
    everyCaseProject(f.db);
    ProjectOutline outline;
    outline.items.append(OutlineItem{}); // whatever the outline held before goes
    // An unknown name is no error: the read returns normally with ID 0 and a root that bears the
    // name asked for.
    readProjectOutline(f.connection, "No such project", outline);
    QCOMPARE(outline.projectID, 0);
    QCOMPARE(describe(outline), QStringList{"No such project"});
}

void TestOutlineReader::failedReadKeepsWhatWasRead_data()
{
    // The setup statements run once the rows are stored, error is a part of the expected message,
    // and outline is what must be left afterwards.
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("outline");
    // The project itself is still found, so its root is there before the statement for the
    // categories fails.
    QTest::newRow("the categories") << QStringList{"rename table catagories to catagories_gone"} << "catagories"
                                    << QStringList{"Plan"};
    QTest::newRow("the first document depth") << QStringList{"rename table requirements to requirements_gone"}
                                              << "requirements" << QStringList{"Plan", "  A", "  B"};
    // The server refuses rows of level 4 and deeper, as if it failed there: the documents are read in
    // one statement, so none of them is kept.
    QTest::newRow("a document deep down")
        << QStringList{"rename table requirements to requirements_rows",
                       "create function refused(name varchar(255)) returns varchar(255) begin "
                       "signal sqlstate '45000' set message_text = 'Row refused by the test'; return name; end",
                       "create view requirements as select RequirementID, hash, Level, ParentID, "
                       "if(Level >= 4, refused(RequirementName), RequirementName) as RequirementName, Created, Owner, "
                       "modified, modifiedBy, Version, Status, Priority, Messages, Attachments from requirements_rows"}
        << "Row refused by the test" << QStringList{"Plan", "  A", "  B"};
}

void TestOutlineReader::failedReadKeepsWhatWasRead()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, error);
    QFETCH(QStringList, outline);
    CoreFixture f;
    ProjectData data(f.db);
    // Builds a chain Doc, Sub, Sub sub at levels 2, 3 and 4 under A, and leaves B empty. Sub sub
    // is the row that the refusing view trips on.
    const int p = data.project("Plan");
    const int c = data.catagory(p, "A");
    data.catagory(p, "B");
    const int doc = data.document(c, 2, "Doc");
    const int sub = data.document(doc, 3, "Sub");
    data.document(sub, 4, "Sub sub");
    // Comes after the inserts, because they need the tables under their real names.
    for (const QString& sql : setup)
        f.db.exec(sql);

    ProjectOutline read;
    try {
        // If this returns, QFAIL ends the test; the checks below the catch are reached through a
        // DatabaseError alone.
        readProjectOutline(f.connection, "Plan", read);
        QFAIL("the read did not fail");
    }
    catch (const DatabaseError& e) {
        QVERIFY2(e.text().contains(error), qPrintable(e.text()));
    }
    // The ID found before the failure stays, together with the items read up to then.
    QCOMPARE(read.projectID, p);
    QCOMPARE(describe(read), outline);
}

QTEST_MAIN(TestOutlineReader)
#include "test_outline_reader.moc"
