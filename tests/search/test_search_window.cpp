// The search as a user meets it in the window: the box, the results and opening them, the index
// following every write path (and not a failed one), building a missing index, and the find bar.
#include "DocumentSite.h"
#include "discussions/TDisc_Entry_Form.h"
#include "documents/TForm_CreateRequirement.h"
#include "search/Backfill.h"
#include "search/SearchCommands.h"
#include "workspace/NodeRecords.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// A site whose rows were written straight into the database, as another tool or an older version
// would: the index lacks them until it is built.
struct Site : DocumentSite {
    int first = 0, second = 0, other = 0, otherCatagory = 0, otherDocument = 0;

    Site() : DocumentSite(false, {"BOB"})
    {
        first = data.document(chapters, 2, "First");
        second = data.document(chapters, 2, "Second");
        storeBody(first, bodyWithText("Café au lait, 我们的数据库很快."));
        storeBody(second, bodyWithText("Second body"));
        other = data.project("Other", "ADMIN", {"ADMIN"});
        otherCatagory = data.catagory(other, "Elsewhere");
        otherDocument = data.document(otherCatagory, 2, "Far away");
        storeBody(otherDocument, bodyWithText("hidden treasure"));
    }

    SearchCommands* ui() const { return f.main()->SearchUi; }

    // Types the query into the box and presses Enter, as the user does.
    void search(const QString& query) const
    {
        ui()->Edit_Search->setText(query);
        QTest::keyClick(ui()->Edit_Search, Qt::Key_Return);
    }

    // The titles in the results list.
    QStringList shown() const
    {
        QStringList out;
        for (const Search::SearchResult& r : ui()->results())
            out << r.title;
        return out;
    }

    QString status() const { return ui()->Label_SearchStatus->text(); }

    // Builds the index at the first search, answering the question with yes.
    void buildAtFirstSearch(const QString& query)
    {
        f.dialogs.yesNoAnswers << true;
        search(query);
        const QString done = f.dialogs.messages.last();
        QVERIFY2(done.startsWith("The search index is complete"), qPrintable(done));
    }

    // Every record of the postings, for comparing the index before and after.
    QStringList postings() const
    {
        QSqlQuery q(f.db.connection());
        q.exec("select Term, Kind, Bucket, hex(Items) from search_postings order by Term, Kind, Bucket");
        QStringList out;
        while (q.next())
            out << q.value(0).toString() + ' ' + q.value(1).toString() + ' ' + q.value(2).toString() + ' ' +
                       q.value(3).toString();
        return out;
    }
};
} // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT
private slots:
    void boxAndShortcut();
    void backfillOfSeededRows();
    void backfillStopsAndGoesOn();
    void changesShowInTheNextSearch();
    void failedSaveLeavesTheIndexAsItWas();
    void nonMemberFindsNothing();
    void openingResults();
    void emptyMalformedAndFailedSearches();
    void findBar();
};

void TestSearchWindow::boxAndShortcut()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    QLineEdit* box = s.ui()->Edit_Search;
    QCOMPARE(box->placeholderText(), SearchPlaceholderText);
    QVERIFY(box->toolTip().contains("after:YYYY-MM-DD"));
    // Above the outline in the navigator.
    QVERIFY(box->parentWidget() == m->pan_Navigator);
    QVERIFY(box->geometry().bottom() <= m->GroupBox_Outline->geometry().top());

    m->show();
    m->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m));
    m->ProjectTree->setFocus();
    QTest::keyClick(m->ProjectTree, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(box->hasFocus());
}

void TestSearchWindow::backfillOfSeededRows()
{
    Site s;
    // A body the client's reader refuses: its document is found by its topic only, and named.
    const int broken = s.data.document(s.chapters, 2, "Broken piece");
    s.storeBody(broken, QByteArray("VMBD\x01\x00\x00\x00garbage", 16));
    s.f.db.exec("insert into req_messages (Subject, Name, msg, RequirementID, ProjectID) values "
                "('Seeded note', 'ADMIN', 'written by another tool', :d, :p)",
                {{"d", s.first}, {"p", s.project}});
    s.f.db.exec("insert into msg_state (RequirementID, msgID, username, state) select RequirementID, msgID, "
                "'ADMIN', 1 from req_messages");
    TVellumark* m = s.open();
    QVERIFY(m);

    s.f.dialogs.yesNoAnswers << true;
    s.search("数据库");
    // 4 documents, 1 message, 2 categories, 2 projects.
    QCOMPARE(s.f.dialogs.messages[0], indexMissingQuestion(9));
    QCOMPARE(s.f.dialogs.progressShown.size(), 1);
    QCOMPARE(s.f.dialogs.progressShown[0].maximum, 9);
    QCOMPARE(s.f.dialogs.progressShown[0].values.last(), 9);
    const QString done = s.f.dialogs.messages[1];
    QVERIFY2(done.startsWith("The search index is complete: 9 items indexed.\n\nThese documents could not be read "
                             "and are found by their topic only:\nDocument " +
                             QString::number(broken) + " \"Broken piece\": "),
             qPrintable(done));
    QCOMPARE(s.shown(), QStringList{"First"});
    s.search("another tool");
    QCOMPARE(s.shown(), QStringList{"Seeded note"});
    s.search("broken");
    QCOMPARE(s.shown(), QStringList{"Broken piece"});
    // Asked once a session; the index is whole now anyway.
    s.search("treasure");
    QCOMPARE(s.shown(), QStringList{"Far away"});
    QCOMPARE(s.f.dialogs.messages.size(), 2);
    m->SearchUi->BuildIndex1->trigger();
    QCOMPARE(s.f.dialogs.messages.last(), QString("The search index is up to date."));

    // Rows changed by another tool behind the index's back are behind, and taken up again.
    s.f.db.exec("update requirements set RequirementName = 'Renamed elsewhere', modified = now() + interval 1 hour "
                "where RequirementID = :id",
                {{"id", s.second}});
    s.f.db.exec("update catagories set CatagoryName = 'Gone' where CatagoryID = :id", {{"id", s.otherCatagory}});
    s.f.db.exec("delete from requirements where RequirementID = :id", {{"id", s.otherDocument}});
    m->SearchUi->BuildIndex1->trigger();
    QCOMPARE(s.f.dialogs.messages.last(), QString("The search index is complete: 3 items indexed."));
    s.search("renamed");
    QCOMPARE(s.shown(), QStringList{"Renamed elsewhere"});
    s.search("treasure");
    QCOMPARE(s.shown(), QStringList{});
    QCOMPARE(
        s.f.db.scalar("select count(*) from search_entries where Kind = 1 and ItemID = :id", {{"id", s.otherDocument}})
            .toInt(),
        0);
}

void TestSearchWindow::backfillStopsAndGoesOn()
{
    Site s;
    // More than a batch, in one statement.
    QStringList rows;
    for (int k = 0; k < 300; ++k)
        rows << QString("(2, %1, 'Seeded %2', 'ADMIN')").arg(s.chapters).arg(k);
    s.f.db.exec("insert into requirements (Level, ParentID, RequirementName, Owner) values " + rows.join(','));
    TVellumark* m = s.open();
    QVERIFY(m);
    const int total = 300 + 7; // and the documents, categories and projects of the site
    // The first batch: the documents of the first block of keys.
    const int first =
        s.f.db.scalar("select count(*) from requirements where RequirementID < :n", {{"n", Search::BlockSize}}).toInt();
    QVERIFY(first >= Search::Backfill::BatchSize && first < total);

    s.f.dialogs.cancelProgressAt = 1; // Cancel at the first sign of progress
    m->SearchUi->BuildIndex1->trigger();
    QCOMPARE(
        s.f.dialogs.messages.last(),
        QString("Indexing stopped after %1 of %2 items. Build Search Index goes on from there.").arg(first).arg(total));
    QCOMPARE(s.f.db.scalar("select count(*) from search_entries").toInt(), first);

    s.f.dialogs.cancelProgressAt = -1;
    m->SearchUi->BuildIndex1->trigger();
    QCOMPARE(s.f.dialogs.progressShown.last().maximum, total - first);
    QCOMPARE(s.f.dialogs.messages.last(),
             QString("The search index is complete: %1 items indexed.").arg(total - first));
    s.search("seeded");
    QCOMPARE(s.ui()->results().size(), SearchCommands::ResultLimit);
    QCOMPARE(s.status(), QString("The best 100 results; add words to narrow the search."));
}

void TestSearchWindow::changesShowInTheNextSearch()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.buildAtFirstSearch("first");

    // A body save.
    s.select(m, "Second");
    typeInto(m->RichEdit1, " zebra");
    m->Save1->trigger();
    s.search("zebra");
    QCOMPARE(s.shown(), QStringList{"Second"});

    // A topic save.
    m->Edit_RequireMentName->selectAll();
    QTest::keyClicks(m->Edit_RequireMentName, "Stripes");
    m->Save1->trigger();
    s.search("stripes");
    QCOMPARE(s.shown(), QStringList{"Stripes"});

    // A category rename, written when the user leaves the category.
    s.select(m, "  ...Chapters");
    m->CatagoryName->selectAll();
    QTest::keyClicks(m->CatagoryName, "Sections");
    s.select(m, "First");
    s.search("sections");
    QCOMPARE(s.shown(), QStringList{"Sections"});
    s.search("chapters");
    QCOMPARE(s.shown(), QStringList{});

    // A post.
    s.select(m, "Stripes");
    m->Button4->click();
    s.f.windows->Disc_Entry_Form->Edit1->setText("Ostrich question");
    s.f.windows->Disc_Entry_Form->Memo1->setPlainText("Do ostriches fly?");
    s.f.windows->Disc_Entry_Form->Button1->click();
    s.search("ostriches");
    QCOMPARE(s.shown(), QStringList{"Ostrich question"});

    // A restore from History, once saved.
    m->Tab_Control->setCurrentWidget(m->Tab_History);
    QCOMPARE(m->HistoryList->topLevelItemCount(), 1);
    m->HistoryList->topLevelItem(0)->setSelected(true);
    m->But_HistoryRestore->click();
    m->Save1->trigger();
    s.search("zebra");
    QCOMPARE(s.shown(), QStringList{});
    s.search("second body");
    QCOMPARE(s.shown(), QStringList{"Stripes"});

    // A new document, then a deletion with its sub-document and messages.
    s.select(m, "Stripes");
    m->NewSubRequirement1->trigger();
    s.f.windows->Form_CreateRequirement->Edit1->setText("Hatchling");
    s.f.windows->Form_CreateRequirement->RichEdit1->insertPlainText("egg content");
    s.f.windows->Form_CreateRequirement->Button1->click();
    s.search("egg");
    QCOMPARE(s.shown(), QStringList{"Hatchling"});
    s.select(m, "Stripes");
    s.f.dialogs.yesNoAnswers << true;
    m->Delete1->trigger();
    for (const char* word : {"egg", "ostriches", "stripes"}) {
        s.search(word);
        QVERIFY2(s.shown().isEmpty(), word);
    }
}

void TestSearchWindow::failedSaveLeavesTheIndexAsItWas()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.buildAtFirstSearch("first");
    const QStringList before = s.postings();
    s.select(m, "Second");
    typeInto(m->RichEdit1, " walrus");
    m->Edit_RequireMentName->selectAll();
    QTest::keyClicks(m->Edit_RequireMentName, "Tusks");
    // Refused at the first run and at every replay.
    m->mySQLDatabase1.failCommits(Database::MaxReplays + 1,
                                  "Deadlock found when trying to get lock; try restarting transaction");
    m->Save1->trigger();
    QCOMPARE(s.f.dialogs.takeErrors().size(), 1);
    QCOMPARE(s.postings(), before);
    s.search("walrus");
    QCOMPARE(s.shown(), QStringList{});
    s.search("second body");
    QCOMPARE(s.shown(), QStringList{"Second"});
    // The next try stores both.
    m->Save1->trigger();
    s.search("walrus");
    QCOMPARE(s.shown(), QStringList{"Tusks"});
}

void TestSearchWindow::nonMemberFindsNothing()
{
    Site s;
    TVellumark* m = s.open("BOB");
    QVERIFY(m);
    s.f.dialogs.yesNoAnswers << true;
    s.search("treasure");
    QCOMPARE(s.shown(), QStringList{});
    QCOMPARE(s.status(), Search::NoResultsText);
    s.search("other");
    QCOMPARE(s.shown(), QStringList{});
    s.search("second");
    QCOMPARE(s.shown(), QStringList{"Second"});
}

void TestSearchWindow::openingResults()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.buildAtFirstSearch("first");
    s.select(m, "First");
    m->Button4->click();
    s.f.windows->Disc_Entry_Form->Edit1->setText("About milk");
    s.f.windows->Disc_Entry_Form->Memo1->setPlainText("Which lait?");
    s.f.windows->Disc_Entry_Form->Button1->click();

    // A document of another project: the project is switched and its words are marked.
    s.search("treasure");
    QCOMPARE(s.shown(), QStringList{"Far away"});
    QListWidget* list = s.ui()->List_SearchResults;
    QCOMPARE(list->currentRow(), 0);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(m->Combo_projects->currentText(), QString("Other"));
    QCOMPARE(m->CurrentDocumentID, s.otherDocument);
    QList<QTextEdit::ExtraSelection> marks = m->RichEdit1->extraSelections();
    QCOMPARE(marks.size(), 1);
    QCOMPARE(marks[0].cursor.selectedText(), QString("treasure"));

    // A CJK word inside a sentence, and an accented one: back in the first project.
    s.search("cafe 数据库");
    QCOMPARE(s.shown(), QStringList{"First"});
    QCOMPARE(s.ui()->results()[0].snippet.html(), QString("<b>Café</b> au lait, 我们的<b>数据库</b>很快."));
    // A double click as the mouse makes it: a click, then the second press.
    const QPoint item = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item);
    QCOMPARE(m->Combo_projects->currentText(), QString("Plan"));
    QCOMPARE(m->CurrentDocumentID, s.first);
    marks = m->RichEdit1->extraSelections();
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks[0].cursor.selectedText(), QString("Café"));
    QCOMPARE(marks[1].cursor.selectedText(), QString("数据库"));

    // A message: its document, the Discussion tab, the message selected and shown.
    s.select(m, "Second");
    s.search("which in:messages");
    QCOMPARE(s.shown(), QStringList{"About milk"});
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(m->CurrentDocumentID, s.first);
    QCOMPARE(m->Tab_Control->currentWidget(), m->Tab_Req_Discussions);
    QVERIFY(m->DiscTree->currentItem());
    QCOMPARE(static_cast<DiscNode*>(m->DiscTree->currentItem())->rec.Subject, QString("About milk"));
    QCOMPARE(m->Discussion_Text->toPlainText(), QString("Which lait?"));
    // A category.
    s.search("elsewhere");
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(m->Combo_projects->currentText(), QString("Other"));
    QCOMPARE(m->ProjectTree->currentNode()->level(), 1);
    QCOMPARE(m->CurrentCatagoryID, s.otherCatagory);
}

void TestSearchWindow::emptyMalformedAndFailedSearches()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.buildAtFirstSearch("first");
    QCOMPARE(s.shown(), QStringList{"First"});
    QCOMPARE(s.status(), QString("1 result."));
    QVERIFY(s.ui()->Form_SearchResults->isVisible());

    s.search("nothing-like-this");
    QCOMPARE(s.status(), QString("No documents or messages match."));
    QCOMPARE(s.ui()->List_SearchResults->count(), 0);
    s.search("\"first");
    QCOMPARE(s.status(), QString("The quote at character 1 is not closed: add the closing \"."));
    s.search("first project:Nowhere");
    QCOMPARE(s.status(), QString("No project is named \"Nowhere\"."));

    // The server refuses: the error is shown, the results shown before stay, nothing else changes.
    s.search("second");
    const int shownDocument = m->CurrentDocumentID;
    s.f.db.exec("rename table search_postings to search_postings_away");
    s.search("first");
    s.f.db.exec("rename table search_postings_away to search_postings");
    QVERIFY2(s.status().startsWith("The search failed: ") && s.status().contains("search_postings"),
             qPrintable(s.status()));
    QCOMPARE(s.shown(), QStringList{"Second"});
    QCOMPARE(m->CurrentDocumentID, shownDocument);
    QCOMPARE(m->Combo_projects->currentText(), QString("Plan"));
}

void TestSearchWindow::findBar()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.storeBody(s.second, bodyWithText("Cafe one, CAFÉ two, café three."));
    s.select(m, "Second");
    SearchCommands* ui = s.ui();
    QVERIFY(!ui->Pan_Find->isVisible());
    m->show();
    m->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m));
    m->RichEdit1->setFocus();
    QTest::keyClick(m->RichEdit1, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(ui->Pan_Find->isVisible());
    QVERIFY(ui->Edit_Find->hasFocus());

    QTest::keyClicks(ui->Edit_Find, "cafe");
    QCOMPARE(ui->Label_FindCount->text(), QString("1 of 3"));
    QCOMPARE(m->RichEdit1->extraSelections().size(), 3);
    QTest::keyClick(ui->Edit_Find, Qt::Key_Return);
    QCOMPARE(ui->Label_FindCount->text(), QString("2 of 3"));
    QCOMPARE(m->RichEdit1->textCursor().position(), 10);
    ui->But_FindNext->click();
    ui->But_FindNext->click(); // round to the first
    QCOMPARE(ui->Label_FindCount->text(), QString("1 of 3"));
    QTest::keyClick(ui->Edit_Find, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(ui->Label_FindCount->text(), QString("3 of 3"));
    QTest::keyClicks(ui->Edit_Find, "x");
    QCOMPARE(ui->Label_FindCount->text(), QString("No matches"));
    QCOMPARE(m->RichEdit1->extraSelections().size(), 0);

    // Escape closes it and takes the marks away.
    ui->Edit_Find->setText("two");
    QCOMPARE(m->RichEdit1->extraSelections().size(), 1);
    QTest::keyClick(ui->Edit_Find, Qt::Key_Escape);
    QVERIFY(!ui->Pan_Find->isVisible());
    QCOMPARE(m->RichEdit1->extraSelections().size(), 0);
}

QTEST_MAIN(TestSearchWindow)
#include "test_search_window.moc"
