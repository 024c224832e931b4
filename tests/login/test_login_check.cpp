// The login check without a window: its refusals, the session it hands out, and what it prepares
// in the database.
#include "CoreFixture.h"
#include "history/History.h"
#include "login/LoginCheck.h"
#include "login/PasswordHash.h"

#include <QtTest>

// The tests prepare a database through a CoreFixture of their own, call checkLogin on its
// connection, then look at the returned session, the output strings or the tables. Qt Test pairs a
// slot ending in _data with the slot of the same name and runs that slot once for each row.
class TestLoginCheck : public QObject {
    Q_OBJECT
private slots:
    void refusals_data();
    void refusals();
    void sessionOfTheUser();
    void historyTablesCreatedWhereMissing();
    void projectNamesMadeUnique_data();
    void projectNamesMadeUnique();
};

void TestLoginCheck::refusals_data()
{
    // QFETCH looks these columns up by name and type, so a change here must be made in refusals()
    // too.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("withSettings");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("verifiedRole");
    QTest::newRow("wrong password") << "ADMIN"
                                    << "WRONG" << true << LoginRefusedText << "";
    QTest::newRow("unknown user") << "NOBODY"
                                  << "ADMIN" << true << LoginRefusedText << "";
    QTest::newRow("empty password") << "ADMIN"
                                    << "" << true << LoginRefusedText << "";
    // The password matched: the role is known although the login is refused.
    QTest::newRow("no site settings") << "ADMIN"
                                      << "ADMIN" << false << NoSiteSettingsText << "ADMIN";
}

void TestLoginCheck::refusals()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, withSettings);
    QFETCH(QString, refusal);
    QFETCH(QString, verifiedRole);
    CoreFixture f;
    if (!withSettings)
        f.db.exec("delete from global_settings");

    // Both start null, and QString compares null equal to empty, so a role that checkLogin leaves
    // alone matches the "" of the first three rows.
    QString why, role;
    QVERIFY(!checkLogin(f.connection, user, password, &why, &role));
    QCOMPARE(why, refusal);
    QCOMPARE(role, verifiedRole);
}

void TestLoginCheck::sessionOfTheUser()
{
    // BOB is stored in capitals with the role 'user', then logs in as "bob": the session must
    // carry the name as stored and the role in capitals.
    CoreFixture f;
    f.db.exec("insert into users (UserName, password, Role) values ('BOB', :p, 'user')",
              {{"p", PasswordHash::hash("SECRET")}});
    f.db.exec("update global_settings set commondir = 'C:/common', attachments = 'C:/att', documents = 'D:/docs', "
              "SaveAsFiles = 1");

    // A marker that shows whether a successful login writes to the refusal text; it must not.
    QString why = "untouched";
    const std::optional<Session> s = checkLogin(f.connection, "bob", "SECRET", &why);
    // QVERIFY leaves the slot on failure, so the session below is read only when there is one.
    QVERIFY(s);
    QCOMPARE(why, QString("untouched"));
    QCOMPARE(s->user, QString("BOB"));
    QCOMPARE(s->role, QString("USER"));
    QCOMPARE(s->site.commonDir, QString("C:/common"));
    QCOMPARE(s->site.attachmentsDir, QString("C:/att"));
    QCOMPARE(s->site.documentsDir, QString("D:/docs"));
    QVERIFY(s->site.documentsAsFiles);
}

void TestLoginCheck::projectNamesMadeUnique_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("unique");
    QTest::newRow("names differ") << QStringList{"Plan", "Budget"} << true;
    // The names are left alone; the status log asks for a rename.
    QTest::newRow("two of one name") << QStringList{"Plan", "PLAN"} << false;
}

void TestLoginCheck::projectNamesMadeUnique()
{
    QFETCH(QStringList, names);
    QFETCH(bool, unique);
    CoreFixture f;
    // A database made before the names were unique.
    f.db.exec("alter table projects drop key projects_name, add key projects_name (ProjectName)");
    // Two spellings of one name can be stored only because the key was first replaced by one that
    // is not unique.
    for (const QString& name : names)
        f.db.exec("insert into projects (ProjectName) values (:n)", {{"n", name}});
    // non_unique is 0 for a unique index, so the count is above zero only once the login has
    // rebuilt the key.
    const QString uniqueKeys = "select count(*) from information_schema.statistics where table_schema = database() "
                               "and table_name = 'projects' and index_name = 'projects_name' and non_unique = 0";

    QStringList notes;
    QVERIFY(checkLogin(f.connection, "ADMIN", "ADMIN", nullptr, nullptr, &notes));
    QCOMPARE(f.db.scalar(uniqueKeys).toInt() > 0, unique);
    QCOMPARE(notes, unique ? QStringList() : QStringList{History::duplicateProjectNamesNote()});
    // No project may be dropped or merged to make the names unique.
    QCOMPARE(f.db.scalar("select count(*) from projects").toInt(), names.size());
}

void TestLoginCheck::historyTablesCreatedWhereMissing()
{
    CoreFixture f;
    f.db.exec("drop table req_history");
    // Of the two clients, 'gone' was last seen two days ago and 'here' just now; group_concat
    // lists whatever keys the login leaves.
    f.db.exec("insert into open_documents (ClientKey, UserName, RequirementID, Seen) values "
              "('gone', 'BOB', 1, now() - interval 2 day), ('here', 'CAROL', 1, now())");

    QVERIFY(checkLogin(f.connection, "ADMIN", "ADMIN", nullptr));
    QCOMPARE(f.db.scalar("select count(*) from information_schema.tables where table_schema = database() "
                         "and table_name = 'req_history'")
                 .toInt(),
             1);
    // Records of clients that ended without logging off go; a current one stays.
    QCOMPARE(f.db.scalar("select group_concat(ClientKey) from open_documents").toString(), QString("here"));
}

// The class is declared in a .cpp file, so its moc output has to be included here for the link to
// succeed.
QTEST_MAIN(TestLoginCheck)
#include "test_login_check.moc"
