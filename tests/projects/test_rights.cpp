// What each user may do with projects, answered from the rows without a window.
#include "CoreFixture.h"
#include "ProjectData.h"
#include "projects/Rights.h"

#include <QtTest>

namespace {
// Three projects: One is managed by BOB (stored in lower case) with BOB and CAROL as members; Two is
// ADMIN's; Three was handed over to DAVE, who is no member of it.
struct Projects {
    // Ids given by the database, kept so that the test can ask about each project by name.
    int one, two, three;
};

// Creates the projects in the order One, Two, Three; the expected lists name them newest first, so
// this order matters.
Projects someProjects(const TestDatabase& db)
{
    ProjectData data(db);
    Projects p;
    p.one = data.project("One", "bob", {"BOB", "CAROL"});
    p.two = data.project("Two", "ADMIN", {"ADMIN"});
    p.three = data.project("Three", "DAVE");
    return p;
}
} // namespace

class TestRights : public QObject {
    Q_OBJECT
private slots:
    void rightsTable_data();
    void rightsTable();
};

// Each row gives a user and role with the projects that user may manage, may read and sees listed.
// Managing and reading are separate: DAVE manages Three without being a member and can neither
// read it nor see it listed.
void TestRights::rightsTable_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("manages");
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QStringList>("visible"); // newest first
    const QStringList all{"Three", "Two", "One"};
    QTest::newRow("administrator") << "ADMIN"
                                   << "ADMIN" << all << all << all;
    // The role is matched without regard to case, and EVE is neither manager nor member of any
    // project, so the role alone gives her everything.
    QTest::newRow("administrator, role in lower case") << "EVE"
                                                       << "admin" << all << all << all;
    QTest::newRow("manager and member") << "BOB"
                                        << "USER" << QStringList{"One"} << QStringList{"One"} << QStringList{"One"};
    QTest::newRow("member only") << "CAROL"
                                 << "USER" << QStringList{} << QStringList{"One"} << QStringList{"One"};
    QTest::newRow("manager, no member") << "DAVE"
                                        << "USER" << QStringList{"Three"} << QStringList{} << QStringList{};
    QTest::newRow("neither") << "FRANK"
                             << "USER" << QStringList{} << QStringList{} << QStringList{};
}

void TestRights::rightsTable()
{
    QFETCH(QString, user);
    QFETCH(QString, role);
    QFETCH(QStringList, manages);
    QFETCH(QStringList, reads);
    QFETCH(QStringList, visible);
    CoreFixture f;
    const Projects p = someProjects(f.db);
    // The session is put together by hand, without a login, so role and user can be combined
    // freely.
    const Session session{user, role, {}};
    // Listed newest first, so the names collected in the loop can be compared directly with the
    // expected lists.
    const QList<QPair<QString, int>> keys{{"Three", p.three}, {"Two", p.two}, {"One", p.one}};

    QStringList managed, readable, listed;
    QList<int> listedIds;
    for (const auto& [name, id] : keys) {
        if (Rights::mayManageProject(session, f.connection, id))
            managed << name;
        if (Rights::mayReadProject(session, f.connection, id))
            readable << name;
    }
    for (const Rights::VisibleProject& v : Rights::visibleProjects(session, f.connection)) {
        listed << v.name;
        listedIds << v.id;
    }
    QCOMPARE(managed, manages);
    QCOMPARE(readable, reads);
    QCOMPARE(listed, visible);
    // The ids must come in the same order as the named list, not merely be the same set.
    QCOMPARE(Rights::visibleProjectIds(session, f.connection), listedIds);
}

// Generates main(), which runs the table's rows one after another.
QTEST_MAIN(TestRights)
#include "test_rights.moc"
