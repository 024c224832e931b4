// Creating projects from the New Project menu, editing a project's overview and categories, and
// its members.
#include "ProjectFixture.h"
#include "projects/TCreateProjectsForm.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
// Holds an apostrophe, a backslash and letters outside Latin-1, so a name that was pasted
// unescaped into SQL or squeezed through an 8-bit encoding would fail or come back changed. The
// tests compare it whole with what the database and the widgets return.
const QString Apostrophes = QString::fromUtf8("O'Neil \\ Ωμέγα 計画");

// Works through key events because QLineEdit::setText clears the modified flag and does not emit
// textEdited. Code that reacts to a user's edit would therefore not see a text put in with
// setText.
void replaceText(QLineEdit* field, const QString& text)
{
    // The selection makes one Delete empty the field, wherever the cursor stood; typing then
    // starts from nothing.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    typeText(field, text);
}

// Clicks a list's entry as a user does.
void clickEntry(QListWidget* list, const QString& text)
{
    // The exact match is case-sensitive, so "carol" and "CAROL" are different entries here. A
    // failed QVERIFY2 marks the test as failed but returns from this helper alone; the calling
    // test runs on to its next check.
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(found.size() == 1, qPrintable(text));
    // visualItemRect gives viewport coordinates, so an entry scrolled out of view would yield a
    // point outside the viewport and the click would miss it.
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake, which then runs once per row. Every test builds its own Workspace and logs a user in,
// so the order of the tests carries no meaning. Most edits are followed by a change of selection
// in ProjectTree, because that is when the panels write to the database.
class TestProjects : public QObject {
    Q_OBJECT
private slots:
    void templates_data();
    void templates();
    void nameRules_data();
    void nameRules();
    void windowKeepsTypingUntilHidden();
    void failedCreationWritesNothing();
    void descriptionEditWritesNameAndDescription();
    void renameFollowedByBoxListAndOutline();
    void renameRefusals_data();
    void renameRefusals();
    void managerWrittenOnlyWhenPicked();
    void catagoryEditsAndCaption();
    void addCatagory();
    void members_data();
    void members();
    void memberDuplicatesAndEmptyChoice();
};

// Each row pairs a menu action's object name with the heading the window must show and the
// categories the template must create, in order of creation. The texts are compared literally, so
// inner spaces, as in "1.1   Highlights", and spellings such as "Forcasts" are part of the
// expectation.
void TestProjects::templates_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("catagories");
    // With an empty list, the same checks in templates() demand that no category row exists and
    // that the outline is the project's name alone.
    QTest::newRow("Empty Project") << "Blank1"
                                   << "Create a new Empty Project:" << QStringList{};
    QTest::newRow("Business Plan") << "BusPlan"
                                   << "Create a new Business Plan:"
                                   << QStringList{"1.0 Executive Summary",   "1.1   Highlights",
                                                  "1.2   Mission",           "1.3   Keys to Success",
                                                  "2.0 Objectives",          "3.0 Company Summary",
                                                  "4.0 Products & Services", "5.0 Market Analysis Summary",
                                                  "6.0 Management Summary",  "7.0 Financial Plan",
                                                  "Suggestion Box"};
    QTest::newRow("Concept") << "Concept1"
                             << "Create a new Concept Plan:"
                             << QStringList{"1. Executive Summary", "2. Objectives", "3. Concept",
                                            "FeedBack - Discussions"};
    QTest::newRow("Marketing Plan") << "MarketingPlan1"
                                    << "Create a new Marketing:"
                                    << QStringList{"1. Executive Summary",  "2. Situation Analysis",
                                                   "3. Marketing Strategy", "4. Financials, Budgets & Forcasts",
                                                   "5. Controls",           "Suggestion Box"};
    QTest::newRow("Software Project") << "SoftwareDevelopment2"
                                      << "Create a new Software Project Plan:"
                                      << QStringList{"1. Business Summary",
                                                     "1.1    Highlights",
                                                     "1.2    Product Objectives",
                                                     "2. User Requirements",
                                                     "3. Functional Requirements",
                                                     "4. Design Requirements",
                                                     "5. Tasks",
                                                     "6. Test Scenarios",
                                                     "Information Technology",
                                                     "Suggestion Box"};
}

// Drives one template from menu to database: trigger the action, type, let the first commit fail,
// then compare the rows in projects, catagories and projectmembers and finally what the main
// window shows.
void TestProjects::templates()
{
    QFETCH(QString, item);
    QFETCH(QString, heading);
    QFETCH(QStringList, catagories);
    Workspace s;
    // An older project by someone else: nothing may land on it.
    const int older = s.data.project("Older", "ADMIN", {"ADMIN"});
    QVERIFY(s.login("BOB"));
    TCreateProjectsForm* form = s.f.windows->CreateProjectsForm;
    QVERIFY(!form->isVisible());

    // The second taken off allows for a createdate kept in whole seconds: for a test begun at
    // 12:00:05.700, a row stamped 12:00:05 would otherwise seem to be older than its own creation.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The action is looked up by object name, so the first column of the data must match the name
    // exactly.
    s.m->findChild<QAction*>(item)->trigger();
    QVERIFY(form->isVisible());
    QCOMPARE(form->ProjectTypeName->text(), heading);
    typeText(form->Edit1, Apostrophes);
    typeText(form->Memo1, "What it is\nfor");
    // Refused at the commit, as a cluster refuses a conflicting one: the creation runs again, whole,
    // and what follows finds everything once.
    s.m->mySQLDatabase1.failCommits(1, "Deadlock found when trying to get lock; try restarting transaction");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QVERIFY(s.f.dialogs.messages.isEmpty());
    QVERIFY(!form->isVisible());
    // One refused commit must lead to exactly one repeat. Zero would mean that the prepared
    // failure was not met, and the checks for duplicates below would then prove nothing.
    QCOMPARE(s.m->mySQLDatabase1.replays(), 1);

    QSqlQuery p(s.f.db.connection());
    // Leaves out the older project, so the first row is the new one and the failing second next()
    // further down shows that the repeated creation did not leave two.
    QVERIFY(p.exec("select ProjectID, ProjectName, Description, ProjectManager, createdate from projects "
                   "where ProjectID <> " +
                   QString::number(older)));
    QVERIFY(p.next());
    const int id = p.value(0).toInt();
    QCOMPARE(p.value(1).toString(), Apostrophes);
    QCOMPARE(p.value(2).toString(), QString("What it is\nfor"));
    QCOMPARE(p.value(3).toString(), QString("BOB"));
    QVERIFY(p.value(4).toDateTime() >= before && p.value(4).toDateTime() <= QDateTime::currentDateTime());
    // A row left over from the refused first attempt would turn up here.
    QVERIFY(!p.next());

    const QString key = QString::number(id);
    // Ordering by CatagoryID gives the order of insertion, which must be the template's order.
    QCOMPARE(column(s.f.db, "select CatagoryName from catagories where ProjectID = " + key + " order by CatagoryID"),
             catagories);
    // Counts without a filter on the project, so categories written under the older project or
    // under a wrong id would raise the total above the template's number.
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), catagories.size());
    // A NULL description passes as well, since in SQL NULL <> '' is not true and the row is not
    // counted.
    QCOMPARE(count(s.f.db, "select count(*) from catagories where Description <> ''"), 0);
    // Joins user and project into one text, so a single comparison shows that the creator is the
    // new project's one member and that the membership carries the right id.
    QCOMPARE(column(s.f.db, "select concat(UserName, '/', ProjectID) from projectmembers where ProjectID <> " +
                                QString::number(older)),
             QStringList{"BOB/" + key});

    // The new project is open: in the box, in the list, in the outline with its categories in list order.
    QCOMPARE(s.m->Combo_projects->currentText(), Apostrophes);
    QVERIFY(items(s.m->Combo_projects).contains(Apostrophes));
    QCOMPARE(s.m->CurrentProjectID, id);
    QVERIFY(s.m->Pan_Content->isVisibleTo(s.m));
    // Builds the expected outline: the project's name on the first line, then a line such as "
    // ...3. Concept" for each category. Two of the four leading blanks belong to the caption
    // itself, as catagoryEditsAndCaption shows with "  ...Alpha"; the others come from describe().
    QStringList outline{Apostrophes};
    for (const QString& c : catagories)
        outline << "    ..." + c;
    QCOMPARE(describe(s.m->ProjectTree), outline);
    QVERIFY(s.m->IsProjectManager);
    QCOMPARE(s.m->ProjectName->text(), Apostrophes);
}

// An empty refusal marks a name that must be accepted. The rows put the lower limit at three
// characters and treat names as equal when they differ by case or a trailing blank.
void TestProjects::nameRules_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("three characters") << "abc"
                                      << "";
    // Blanks count as characters and are not trimmed, so this name is long enough.
    QTest::newRow("three blanks") << "   "
                                  << "";
    // Three characters but six bytes in UTF-8, so a length counted in bytes would not be what is
    // tested here; the row below covers the opposite case of counting UTF-16 units.
    QTest::newRow("three letters beyond Latin") << QString::fromUtf8("Ωλβ") << "";
    QTest::newRow("two characters") << "ab"
                                    << "Invalid Project Name";
    QTest::newRow("empty") << ""
                           << "Invalid Project Name";
    // Four UTF-16 units, two characters.
    QTest::newRow("two characters outside the basic plane") << QString::fromUtf8("𝄞𝄞") << "Invalid Project Name";
    QTest::newRow("name in use") << "Taken"
                                 << "A project of that name already exists.";
    QTest::newRow("name in use, other case") << "TAKEN"
                                             << "A project of that name already exists.";
    // Six characters with the blank, so the length rule is met and the refusal must come from the
    // comparison with "Taken".
    QTest::newRow("name in use, trailing blank") << "Taken "
                                                 << "A project of that name already exists.";
}

// Tries each name against a database that already holds "Taken". An accepted name ends the test
// early; for a refused one the rest checks that the window keeps its input and that no table has
// grown.
void TestProjects::nameRules()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    Workspace s;
    // Belongs to CAROL with BOB not a member, so a name is taken even when the user creating the
    // project does not have the other project in his own list.
    const int taken = s.data.project("Taken", "CAROL", {"CAROL"});
    QVERIFY(s.login("BOB"));
    TCreateProjectsForm* form = s.f.windows->CreateProjectsForm;
    s.m->BusPlan->trigger();
    form->Edit1->setText(name);
    form->Memo1->setPlainText("Description");
    form->Button1->click();

    // The stored name must equal the input exactly, which for the three blanks means that they are
    // saved as they are.
    if (refusal.isEmpty()) {
        QVERIFY(s.f.dialogs.messages.isEmpty());
        QVERIFY(!form->isVisible());
        QCOMPARE(column(s.f.db, "select ProjectName from projects where ProjectID <> " + QString::number(taken)),
                 QStringList{name});
        return;
    }
    QCOMPARE(s.f.dialogs.messages, QStringList{refusal});
    QVERIFY(form->isVisible());
    QCOMPARE(form->Edit1->text(), name);
    QCOMPARE(form->Memo1->toPlainText(), QString("Description"));
    // The one project and, below, the one membership are those of "Taken", set up before the
    // attempt.
    QCOMPARE(count(s.f.db, "select count(*) from projects"), 1);
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), 0);
    QCOMPARE(count(s.f.db, "select count(*) from projectmembers"), 1);
    // BOB is no member of "Taken", so the outline was empty before and must still be: a refusal
    // opens no project.
    QCOMPARE(s.m->ProjectTree->topLevelItemCount(), 0);
}

// Passes through three templates in one session to separate two things the window holds: the text,
// which lasts while it is open and is gone after a cancel, and the chosen template, which each
// menu action replaces.
void TestProjects::windowKeepsTypingUntilHidden()
{
    Workspace s;
    QVERIFY(s.login("BOB"));
    TCreateProjectsForm* form = s.f.windows->CreateProjectsForm;
    s.m->SoftwareDevelopment2->trigger();
    typeText(form->Edit1, "Half typed");
    typeText(form->Memo1, "Notes");
    // Another template while the window is open: new heading, the typing stays.
    s.m->MarketingPlan1->trigger();
    QCOMPARE(form->ProjectTypeName->text(), QString("Create a new Marketing:"));
    QCOMPARE(form->Edit1->text(), QString("Half typed"));
    QCOMPARE(form->Memo1->toPlainText(), QString("Notes"));

    // Closing with Cancel is what separates this part from the one above: the next template must
    // find both fields empty.
    QTest::mouseClick(form->Button2, Qt::LeftButton); // Cancel
    QVERIFY(!form->isVisible());
    QCOMPARE(count(s.f.db, "select count(*) from projects"), 0);

    s.m->Concept1->trigger();
    QCOMPARE(form->ProjectTypeName->text(), QString("Create a new Concept Plan:"));
    QVERIFY(form->Edit1->text().isEmpty());
    QVERIFY(form->Memo1->toPlainText().isEmpty());
    // The template chosen last is the one created.
    typeText(form->Edit1, "Ideas");
    form->Button1->click();
    // The first category alone would not tell the templates apart, since Marketing begins with "1.
    // Executive Summary" too. The count does: Concept has 4 categories, Marketing 6 and Software
    // Project 10.
    QCOMPARE(column(s.f.db, "select CatagoryName from catagories order by CatagoryID").first(),
             QString("1. Executive Summary"));
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), 4);
}

// Makes one insert of a creation fail and checks that the project and its categories are absent
// too, so the three tables are written together or not at all. The second attempt then succeeds
// with the same window and the same name.
void TestProjects::failedCreationWritesNothing()
{
    Workspace s;
    QVERIFY(s.login("BOB"));
    // The trigger refuses every insert into projectmembers with SQLSTATE 45000, the state meant
    // for user-defined errors, and its message text is what the user must be shown.
    s.f.db.exec("create trigger members_refused before insert on projectmembers for each row "
                "signal sqlstate '45000' set message_text = 'membership refused'");
    TCreateProjectsForm* form = s.f.windows->CreateProjectsForm;
    s.m->BusPlan->trigger();
    form->Edit1->setText("Plan");
    form->Button1->click();

    QCOMPARE(s.f.dialogs.takeErrors(), QStringList{"membership refused"});
    QVERIFY(form->isVisible());
    QCOMPARE(count(s.f.db, "select count(*) from projects"), 0);
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), 0);
    // An override cursor set for the duration of the work must be taken back on the failing path
    // as well, or the application would go on showing it.
    QVERIFY(QApplication::overrideCursor() == nullptr);

    // Nothing was left behind: the same name is free.
    s.f.db.exec("drop trigger members_refused");
    form->Button1->click();
    // The single message is still that of the failed attempt; as nameRules shows, a successful
    // creation says nothing.
    QCOMPARE(s.f.dialogs.messages.size(), 1);
    QCOMPARE(column(s.f.db, "select ProjectName from projects"), QStringList{"Plan"});
    // Looks for categories that were written without the id of their new project.
    QCOMPARE(count(s.f.db, "select count(*) from catagories where ProjectID = 0"), 0);
}

// Shows that the project panel writes the name and the description as a pair, and that it writes
// when the selection leaves it, provided something was edited.
void TestProjects::descriptionEditWritesNameAndDescription()
{
    Workspace s;
    const int p = s.data.project("Plan", "BOB", {"BOB"});
    const int c = s.data.catagory(p, "Cat");
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    QVERIFY(s.m->ProjectDescription->isEnabled());

    // Someone else renames it meanwhile; this panel still shows the old name and writes it back.
    s.f.db.exec("update projects set ProjectName = 'Renamed elsewhere' where ProjectID = :p", {{"p", p}});
    // The text goes in at the start of the field, in front of "About Plan", which is why the
    // result reads "More. About Plan".
    typeText(s.m->ProjectDescription, "More. ");
    // Moving to the category is what triggers the write; until then the edit exists in the panel
    // alone.
    s.select(findCatagory(s.m->ProjectTree, c));
    QSqlQuery q(s.f.db.connection());
    QVERIFY(q.exec("select ProjectName, Description from projects"));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QString("Plan"));
    QCOMPARE(q.value(1).toString(), QString("More. About Plan"));
    // The write must clear the modified flag. Were it left set, the round trip below would write
    // the panel's old text over "Changed elsewhere".
    QVERIFY(!s.m->ProjectDescription->document()->isModified());

    // Nothing edited: nothing written.
    s.f.db.exec("update projects set Description = 'Changed elsewhere'");
    // Goes back to the project and away again without typing, so the panel gets a chance to write
    // and must not take it.
    s.select(s.m->ProjectTree->rootNode());
    s.select(findCatagory(s.m->ProjectTree, c));
    QCOMPARE(s.f.db.scalar("select Description from projects").toString(), QString("Changed elsewhere"));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

// A rename has to reach four places: the row, the box's current text, its list and the outline's
// root. The second half then uses commands that depend on the project's identity, to show that the
// new name leads to the same id.
void TestProjects::renameFollowedByBoxListAndOutline()
{
    Workspace s;
    const int p = s.data.project("Plan", "BOB", {"BOB"});
    s.data.project("Other", "BOB", {"BOB"});
    const int c = s.data.catagory(p, "Cat");
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    replaceText(s.m->ProjectName, Apostrophes);
    s.select(findCatagory(s.m->ProjectTree, c));

    QCOMPARE(s.f.db.scalar("select ProjectName from projects where ProjectID = :p", {{"p", p}}).toString(),
             Apostrophes);
    QCOMPARE(s.m->Combo_projects->currentText(), Apostrophes);
    // Two entries, as before: the new name replaces the old one instead of being added beside it.
    QCOMPARE(items(s.m->Combo_projects), (QStringList{"Other", Apostrophes}));
    QCOMPARE(s.m->ProjectTree->rootNode()->text(0), Apostrophes);
    QCOMPARE(s.m->CurrentProjectID, p);

    // What looks the project up by the box's text still finds it.
    s.m->refreshlist1Click();
    QCOMPARE(s.m->CurrentProjectID, p);
    QCOMPARE(describe(s.m->ProjectTree), (QStringList{Apostrophes, "    ...Cat"}));
    s.m->AddCatagory1Click();
    // The category set up at the start plus the one just added. The zero below shows that the new
    // one did not go to "Other" or to an id without a project.
    QCOMPARE(count(s.f.db, "select count(*) from catagories where ProjectID = " + QString::number(p)), 2);
    QCOMPARE(count(s.f.db, "select count(*) from catagories where ProjectID <> " + QString::number(p)), 0);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestProjects::renameRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("too short") << "AB"
                               << "Invalid Project Name";
    QTest::newRow("another project's name") << "Other"
                                            << "A project of that name already exists.";
    QTest::newRow("another project's name, other case") << "oTHER"
                                                        << "A project of that name already exists.";
}

// Edits the name and the description together, so it is visible that a refused name holds back the
// whole write: "About Plan" stays in the database while the name field, the box and the outline
// return to "Plan".
void TestProjects::renameRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, refusal);
    Workspace s;
    const int p = s.data.project("Plan", "BOB", {"BOB"});
    s.data.project("Other", "BOB", {"BOB"});
    const int c = s.data.catagory(p, "Cat");
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    replaceText(s.m->ProjectName, name);
    typeText(s.m->ProjectDescription, "New. ");
    s.select(findCatagory(s.m->ProjectTree, c));

    QCOMPARE(s.f.dialogs.messages, QStringList{refusal});
    QCOMPARE(column(s.f.db, "select concat(ProjectName, '|', Description) from projects order by ProjectID"),
             (QStringList{"Plan|About Plan", "Other|About Other"}));
    QCOMPARE(s.m->ProjectName->text(), QString("Plan"));
    QCOMPARE(s.m->Combo_projects->currentText(), QString("Plan"));
    QCOMPARE(s.m->ProjectTree->rootNode()->text(0), QString("Plan"));

    // The description edit was not lost: it goes with the next selection change.
    s.select(s.m->ProjectTree->rootNode());
    // Still the one message from before: the name was put back to "Plan", so this second write has
    // nothing left to refuse.
    QCOMPARE(s.f.dialogs.messages.size(), 1);
    QCOMPARE(s.f.db.scalar("select Description from projects where ProjectID = :p", {{"p", p}}).toString(),
             QString("New. About Plan"));
}

// Confirms names in the manager box with Enter, first two that must be refused and then a valid
// one. The hand-over takes BOB's rights away within the same session, which the handlers called at
// the end must respect.
void TestProjects::managerWrittenOnlyWhenPicked()
{
    Workspace s;
    const int p = s.data.project("Plan", "BOB", {"BOB", "carol"});
    const int c = s.data.catagory(p, "Cat");
    // Reads the row afresh at each call, so the checks compare the database and not what the box
    // happens to show.
    auto stored = [&] {
        return s.f.db.scalar("select ProjectManager from projects where ProjectID = :p", {{"p", p}}).toString();
    };
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    // The member is stored as "carol" but offered in capitals, and in capitals the name is later
    // written to ProjectManager.
    QCOMPARE(items(s.m->ProjectManager), (QStringList{"BOB", "CAROL"}));
    QLineEdit* typed = s.m->ProjectManager->lineEdit();

    // A name that is no member's, or an emptied box, confirmed with Enter: refused with a word, and
    // the stored manager is back in the box.
    const QString refusal = "The project manager must be one of the project's members: choose one from the list.";
    // The selection makes the first key replace the manager's name instead of adding to it.
    typed->selectAll();
    QTest::keyClicks(typed, "ZED");
    QTest::keyClick(typed, Qt::Key_Return);
    QCOMPARE(stored(), QString("BOB"));
    QCOMPARE(typed->text(), QString("BOB"));
    typed->selectAll();
    QTest::keyClick(typed, Qt::Key_Delete);
    QTest::keyClick(typed, Qt::Key_Return);
    QCOMPARE(stored(), QString("BOB"));
    QCOMPARE(typed->text(), QString("BOB"));
    // One refusal for the unknown name and one for the emptied box, both in the same words.
    QCOMPARE(s.f.dialogs.messages, QStringList(2, refusal));
    QVERIFY(s.m->IsProjectManager);
    s.f.dialogs.messages.clear();

    // A member's name typed and confirmed hands the project over at once, as a pick does.
    typed->selectAll();
    QTest::keyClicks(typed, "carol");
    QTest::keyClick(typed, Qt::Key_Return);
    QCOMPARE(stored(), QString("CAROL"));
    QVERIFY(!s.m->IsProjectManager);
    // The fields are disabled directly after the hand-over, without the project being chosen
    // again.
    QVERIFY(!s.m->ProjectName->isEnabled());
    QVERIFY(!s.m->ProjectDescription->isEnabled());
    QVERIFY(!s.m->ProjectManager->isEnabled());
    s.select(findCatagory(s.m->ProjectTree, c));
    QVERIFY(!s.m->CatagoryName->isEnabled());
    QVERIFY(s.f.dialogs.messages.isEmpty());

    // The former manager's rights are gone, although nothing filled the panel again.
    s.f.dialogs.messages.clear();
    // Calls the handlers directly, since disabled controls would hide whether the handlers check
    // the rights themselves. The four messages below follow the order of these calls.
    s.m->DeleteProject1Click();
    s.m->DeleteCatagory1Click();
    // An entry has to be current in each list before its handler is called: without one, as
    // memberDuplicatesAndEmptyChoice shows, the handler ends without a message and the refusal
    // would not be seen.
    s.m->non_list->setCurrentRow(s.m->non_list->count() - 1);
    s.m->But_AddMemberClick();
    s.m->member_list->setCurrentRow(0);
    s.m->But_removeMemberClick();
    QCOMPARE(s.f.dialogs.messages, (QStringList{"You must have Admin rights to delete projects",
                                                "You must have Admin or Project Manager rights to delete Catagories",
                                                "You must have Admin or Project Manager Rights",
                                                "You must have Admin or Project Manager Rights"}));
    QCOMPARE(count(s.f.db, "select count(*) from projects"), 1);
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), 1);
    QCOMPARE(count(s.f.db, "select count(*) from projectmembers"), 2);
}

// Follows a category's name from the field to the caption and then to the row. The caption changes
// with each edit, while the row stays as it was until the selection moves on.
void TestProjects::catagoryEditsAndCaption()
{
    Workspace s;
    const int p = s.data.project("Plan", "BOB", {"BOB"});
    const int a = s.data.catagory(p, "Alpha", "First");
    const int b = s.data.catagory(p, "Beta");
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    QCOMPARE(findCatagory(s.m->ProjectTree, a)->text(0), QString("  ...Alpha"));

    // Shown once, a category's caption is its bare name, and follows the name as it is typed.
    OutlineNode* alpha = findCatagory(s.m->ProjectTree, a);
    s.select(alpha);
    QCOMPARE(alpha->text(0), QString("Alpha"));
    QCOMPARE(findCatagory(s.m->ProjectTree, b)->text(0), QString("  ...Beta"));
    // Checked between two pieces of typing, so the caption is seen to change before anything is
    // written.
    replaceText(s.m->CatagoryName, "Al");
    QCOMPARE(alpha->text(0), QString("Al"));
    typeText(s.m->CatagoryName, Apostrophes);
    typeText(s.m->CatagoryDescription, "Second ");
    QCOMPARE(column(s.f.db, "select CatagoryName from catagories order by CatagoryID"), (QStringList{"Alpha", "Beta"}));

    // Written when the selection moves on, the name and the description each.
    s.select(findCatagory(s.m->ProjectTree, b));
    // The further typing went to the end of the name, giving "Al" plus the long text, but to the
    // start of the description, giving "Second First".
    QCOMPARE(column(s.f.db, "select concat(CatagoryName, '|', Description) from catagories order by CatagoryID"),
             (QStringList{"Al" + Apostrophes + "|Second First", "Beta|"}));
    QVERIFY(!s.m->CatagoryName->isModified());
    QVERIFY(!s.m->CatagoryDescription->document()->isModified());

    // A description-only edit leaves the name alone.
    s.f.db.exec("update catagories set CatagoryName = 'Beta elsewhere' where CatagoryID = :b", {{"b", b}});
    // Beta is the selected category at this point, and its description was empty, so the stored
    // text becomes just "Notes". The project panel differs: there a description edit writes the
    // name back as well.
    typeText(s.m->CatagoryDescription, "Notes");
    s.select(s.m->ProjectTree->rootNode());
    QCOMPARE(column(s.f.db, "select concat(CatagoryName, '|', Description) from catagories where CatagoryID = " +
                                QString::number(b)),
             QStringList{"Beta elsewhere|Notes"});
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

// Adds two categories as a plain member and checks the rows, the outline and the panel. Both get
// the same name, so category names need not be unique within a project.
void TestProjects::addCatagory()
{
    Workspace s;
    const int p = s.data.project("Plan", "BOB", {"BOB", "CAROL"});
    s.data.catagory(p, "Old");
    s.data.project("Other", "BOB", {"BOB", "CAROL"});
    // Any member may add.
    QVERIFY(s.login("CAROL"));
    s.choose("Plan");
    s.m->AddCatagory1Click();
    s.m->AddCatagory1Click();

    // CONCAT yields NULL as soon as one part is NULL, so the trailing colon with nothing after it
    // shows that the description is stored as an empty string.
    QCOMPARE(column(s.f.db, "select concat(ProjectID, ':', CatagoryName, ':', Description) from catagories "
                            "order by CatagoryID"),
             (QStringList{QString::number(p) + ":Old:", QString::number(p) + ":New Catagory:",
                          QString::number(p) + ":New Catagory:"}));
    QCOMPARE(s.m->ProjectTree->rootNode()->childCount(), 3);
    // The new category is opened for naming.
    const int newest = s.f.db.scalar("select max(CatagoryID) from catagories").toInt();
    QCOMPARE(s.m->ProjectTree->currentNode(), findCatagory(s.m->ProjectTree, newest));
    QVERIFY(s.m->Pan_Catagory->isVisibleTo(s.m));
    QCOMPARE(s.m->CurrentCatagoryID, newest);
    QCOMPARE(s.m->CatagoryName->text(), QString("New Catagory"));
    QVERIFY(s.f.dialogs.messages.isEmpty());

    // With no project open there is nothing to add to.
    s.m->CurrentProjectID = 0;
    s.m->AddCatagory1Click();
    QCOMPARE(count(s.f.db, "select count(*) from catagories"), 3);
}

void TestProjects::members_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("manager") << "BOB" << true;
    QTest::newRow("administrator, not the manager") << "ADMIN" << true;
    QTest::newRow("member") << "CAROL" << false;
}

// Adds one user and removes another, with the clicks a user would make. The rights are checked
// when a button is pressed and not when it is enabled, so CAROL can press both and is refused
// twice.
void TestProjects::members()
{
    QFETCH(QString, user);
    QFETCH(bool, allowed);
    Workspace s;
    s.f.db.exec("update users set UserName = 'Aaron' where UserName = 'DAVE'"); // stored in mixed case
    const int p = s.data.project("Plan", "BOB", {"carol", "BOB", "ADMIN"});
    QVERIFY(s.login(user));
    s.choose("Plan");
    // The page has to be in front and the window exposed before the clicks, as these are aimed at
    // positions within the lists.
    s.m->PageControl_Project->setCurrentWidget(s.m->Tab_members);
    QVERIFY(QTest::qWaitForWindowExposed(s.m));

    // The left list contains members as well as the others, in capitals whatever the stored case,
    // while the member list keeps the case of the row: "CAROL" here, "carol" there.
    QCOMPARE(items(s.m->non_list), (QStringList{"AARON", "ADMIN", "BOB", "CAROL"}));
    // Sorted by name: the members were entered as carol, BOB, ADMIN.
    QCOMPARE(items(s.m->member_list), (QStringList{"ADMIN", "BOB", "carol"}));
    QVERIFY(!s.m->But_AddMember->isEnabled());
    QVERIFY(!s.m->But_removeMember->isEnabled());

    clickEntry(s.m->non_list, "AARON");
    QVERIFY(s.m->But_AddMember->isEnabled());
    QTest::mouseClick(s.m->But_AddMember, Qt::LeftButton);
    clickEntry(s.m->member_list, "carol");
    QVERIFY(s.m->But_removeMember->isEnabled());
    QTest::mouseClick(s.m->But_removeMember, Qt::LeftButton);

    if (!allowed) {
        QCOMPARE(s.f.dialogs.messages, (QStringList{"You must have Admin or Project Manager Rights",
                                                    "You must have Admin or Project Manager Rights"}));
        // MemberID order is the order in which the members were entered, so this compares the
        // untouched rows.
        QCOMPARE(column(s.f.db, "select UserName from projectmembers order by MemberID"),
                 (QStringList{"carol", "BOB", "ADMIN"}));
        QCOMPARE(items(s.m->member_list), (QStringList{"ADMIN", "BOB", "carol"}));
        // Refused, the buttons stay as they were.
        QVERIFY(s.m->But_AddMember->isEnabled());
        QVERIFY(s.m->But_removeMember->isEnabled());
        return;
    }
    QVERIFY(s.f.dialogs.messages.isEmpty());
    // The new member has the highest MemberID and so comes last, and the name is written in the
    // list's capitals although the user is stored as "Aaron".
    QCOMPARE(column(s.f.db, "select concat(UserName, '/', ProjectID) from projectmembers order by MemberID"),
             (QStringList{"BOB/" + QString::number(p), "ADMIN/" + QString::number(p), "AARON/" + QString::number(p)}));
    // Appended, not sorted, until the next fill.
    QCOMPARE(items(s.m->member_list), (QStringList{"ADMIN", "BOB", "AARON"}));
    QVERIFY(!s.m->But_AddMember->isEnabled());
    QVERIFY(!s.m->But_removeMember->isEnabled());
    // Leaving the page and returning fills the list again, which brings AARON to its sorted place.
    s.m->PageControl_Project->setCurrentWidget(s.m->Tab_ProjectInfo);
    s.m->PageControl_Project->setCurrentWidget(s.m->Tab_members);
    QCOMPARE(items(s.m->member_list), (QStringList{"AARON", "ADMIN", "BOB"}));
}

// Covers the quiet cases of the two buttons: a user who is a member already, no entry chosen, and
// a manager who removes himself. None of them brings up a message.
void TestProjects::memberDuplicatesAndEmptyChoice()
{
    Workspace s;
    s.data.project("Plan", "BOB", {"BOB", "carol"});
    QVERIFY(s.login("BOB"));
    s.choose("Plan");
    s.m->PageControl_Project->setCurrentWidget(s.m->Tab_members);
    QVERIFY(QTest::qWaitForWindowExposed(s.m));

    // Already a member, whatever the case it is stored in: nothing written, nothing said.
    clickEntry(s.m->non_list, "CAROL");
    QTest::mouseClick(s.m->But_AddMember, Qt::LeftButton);
    QVERIFY(!s.m->But_AddMember->isEnabled());
    QCOMPARE(count(s.f.db, "select count(*) from projectmembers"), 2);

    // No entry chosen: the buttons only switch off.
    s.m->non_list->setCurrentItem(nullptr);
    s.m->member_list->setCurrentItem(nullptr);
    // Switched on by hand, so that the checks after the two calls show the handlers switching the
    // buttons off.
    s.m->But_AddMember->setEnabled(true);
    s.m->But_removeMember->setEnabled(true);
    s.m->But_AddMemberClick();
    s.m->But_removeMemberClick();
    QVERIFY(!s.m->But_AddMember->isEnabled());
    QVERIFY(!s.m->But_removeMember->isEnabled());
    QCOMPARE(count(s.f.db, "select count(*) from projectmembers"), 2);
    QCOMPARE(items(s.m->member_list), (QStringList{"BOB", "carol"}));

    // Removing oneself is allowed; the project leaves the list at the next reload.
    clickEntry(s.m->member_list, "BOB");
    QTest::mouseClick(s.m->But_removeMember, Qt::LeftButton);
    QCOMPARE(column(s.f.db, "select UserName from projectmembers"), QStringList{"carol"});
    // BOB is still the project's manager, but the list goes by membership, so after the reload it
    // is empty.
    s.m->LoadProjectList();
    QVERIFY(items(s.m->Combo_projects).isEmpty());
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestProjects)
#include "test_projects.moc"
