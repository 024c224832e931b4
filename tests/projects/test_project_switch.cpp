// Opening another project: what is pending on the panels is written under the project it belongs
// to, and a switch that fails halfway leaves nothing of the previous project under the new key.
#include "ProjectFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// Plan and Other, both managed by BOB, with different members.
struct TwoProjects : Workspace {
    int plan = 0, other = 0, doc = 0;

    TwoProjects()
    {
        plan = data.project("Plan", "BOB", {"BOB", "CAROL"});
        doc = data.document(data.catagory(plan, "Chapters"), 2, "Doc", 0, 0, "BOB");
        other = data.project("Other", "BOB", {"BOB", "CAROL", "DAVE"});
        data.catagory(other, "Elsewhere");
    }

    QString projectRow(int id) const
    {
        return f.db
            .scalar("select concat(ProjectName, '/', Description) from projects where ProjectID = :p", {{"p", id}})
            .toString();
    }
};
} // namespace

class TestProjectSwitch : public QObject {
    Q_OBJECT
private slots:
    void pendingDocumentEdit_data();
    void pendingDocumentEdit();
    void failedSwitchKeepsNoPanelOfThePreviousProject();
};

void TestProjectSwitch::pendingDocumentEdit_data()
{
    QTest::addColumn<bool>("refusedFirst");
    QTest::newRow("saved") << false;
    QTest::newRow("save refused, then saved") << true;
}

void TestProjectSwitch::pendingDocumentEdit()
{
    QFETCH(bool, refusedFirst);
    TwoProjects s;
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    s.select(findNode(s.m->ProjectTree, "Doc"));
    typeText(s.m->Edit_RequireMentName, " renamed");

    if (refusedFirst) {
        s.f.db.exec("create trigger refused before update on requirements for each row "
                    "signal sqlstate '45000' set message_text = 'save refused'");
        s.choose("Other");
        QCOMPARE(s.f.dialogs.takeErrors(), QStringList{"save refused\nYour changes are still in the editor and will be saved at the next try."});
        // Plan stays open, named in the box, with the edit still pending.
        QCOMPARE(s.m->Combo_projects->currentText(), QString("Plan"));
        QCOMPARE(s.m->ProjectTree->rootNode()->text(0), QString("Plan"));
        QCOMPARE(s.m->CurrentProjectID, s.plan);
        QVERIFY(s.m->Edit_RequireMentName->isModified());
        s.f.db.exec("drop trigger refused");
    }
    s.choose("Other");

    QCOMPARE(s.m->ProjectTree->rootNode()->text(0), QString("Other"));
    QCOMPARE(
        s.f.db.scalar("select RequirementName from requirements where RequirementID = :d", {{"d", s.doc}}).toString(),
        QString("Doc renamed"));
    // The activity entry names the document's own project, not the one opened next.
    QCOMPARE(column(s.f.db, "select concat(ProjectID, '/', DocumentID) from activity_log"),
             QStringList{QString("%1/%2").arg(s.plan).arg(s.doc)});
    QCOMPARE(s.f.dialogs.messages.size(), refusedFirst ? 1 : 0);
}

void TestProjectSwitch::failedSwitchKeepsNoPanelOfThePreviousProject()
{
    TwoProjects s;
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    QCOMPARE(items(s.m->member_list), (QStringList{"BOB", "CAROL"}));
    s.m->ProjectDescription->moveCursor(QTextCursor::End);
    typeText(s.m->ProjectDescription, " pending");
    // Other's own row is found; reading its outline fails.
    s.f.db.exec("rename table catagories to catagories_gone");
    s.choose("Other");
    const QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains("catagories"), qPrintable(errors.first()));
    // The description typed on Plan's panel went to Plan before the switch.
    QCOMPARE(s.projectRow(s.plan), QString("Plan/About Plan pending"));

    QCOMPARE(s.m->CurrentProjectID, s.other);
    QVERIFY(s.m->ProjectName->text().isEmpty());
    QVERIFY(!s.m->ProjectDescription->isEnabled());
    QVERIFY(!s.m->IsProjectManager);
    QVERIFY(items(s.m->member_list).isEmpty());
    // "< Remove" finds nothing of Plan's list to act on.
    s.m->member_list->setCurrentRow(0);
    s.m->But_removeMemberClick();
    QCOMPARE(count(s.f.db, "select count(*) from projectmembers where ProjectID = " + QString::number(s.other)), 3);

    // The next selection writes nothing into Other and shows its own panel.
    s.f.db.exec("rename table catagories_gone to catagories");
    s.m->ProjectTree->setCurrentItem(nullptr);
    s.select(s.m->ProjectTree->rootNode());
    QCOMPARE(s.projectRow(s.other), QString("Other/About Other"));
    QCOMPARE(s.m->ProjectName->text(), QString("Other"));
    QCOMPARE(items(s.m->member_list), (QStringList{"BOB", "CAROL", "DAVE"}));
    QCOMPARE(s.f.dialogs.messages.size(), 1);
}

QTEST_MAIN(TestProjectSwitch)
#include "test_project_switch.moc"
