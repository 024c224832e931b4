// Document history: the versions a save replaces (both stores), the notice when a save replaces
// another user's newer version, the History tab (list, viewer, restore, compare), the cap on
// versions, "Also open by", and databases made before the history tables.
#include "DocumentSite.h"
#include "history/History.h"
#include "login/TLog_Form.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>
#include <algorithm>

namespace {
// A body of many short paragraphs, just under `bytes` long.
QByteArray bodyOfSize(qint64 bytes)
{
    BodyParagraph p;
    p.items.append(
        {BodyItem::Kind::Text, 0, QString("All work and no play makes a long document longer. ").repeated(2), -1});
    Body body;
    body.paragraphs = {p};
    const qint64 one = BodyWriter::write(body).size();
    body.paragraphs.append(p);
    const qint64 step = BodyWriter::write(body).size() - one;
    body.paragraphs.fill(p, 1 + (bytes - one) / step);
    return BodyWriter::write(body);
}

void replaceText(RichEditor* editor, const QString& text)
{
    editor->selectAll();
    QTest::keyClicks(editor, text);
}

struct Version {
    int id;
    QString text;
    QString savedBy;
    QDateTime saved;
    qint64 size;
};

// A project with one category of two documents (owned by ADMIN), with users BOB and CAROL.
struct Site : DocumentSite {
    int first = 0, second = 0;
    std::vector<std::unique_ptr<AppWindows>> others;

    explicit Site(bool asFiles = false) : DocumentSite(asFiles, {"BOB", "CAROL"})
    {
        first = data.document(chapters, 2, "First");
        second = data.document(chapters, 2, "Second");
        storeBody(first, bodyWithText("First body"));
        storeBody(second, bodyWithText("Second body"));
    }

    QList<Version> versions(int id) const
    {
        QSqlQuery q(f.db.connection());
        q.prepare("select HistoryID, Document, SavedBy, Saved, BodySize, AsFile from req_history "
                  "where RequirementID = :id order by HistoryID");
        q.bindValue(":id", id);
        if (!q.exec())
            qFatal("%s", qPrintable(q.lastQuery()));
        QList<Version> out;
        while (q.next()) {
            // In the shared folder a version's body is a file of its own and the row holds none.
            const bool inFile = q.value(5).toInt() != 0;
            const QByteArray body = inFile ? readFile(versionFile(id, q.value(0).toInt())) : q.value(1).toByteArray();
            const QString text = inFile == asFiles ? bodyText(body) : "kept in the other store: " + bodyText(body);
            out.append(
                {q.value(0).toInt(), text, q.value(2).toString(), q.value(3).toDateTime(), q.value(4).toLongLong()});
        }
        return out;
    }

    QString versionFile(int id, int historyID) const
    {
        return documentsDir + "/versions/" + QString::number(id) + "-" + QString::number(historyID) + ".rvf";
    }
    QStringList versionFiles() const { return QDir(documentsDir + "/versions").entryList(QDir::Files | QDir::Hidden); }

    QStringList versionTexts(int id) const
    {
        QStringList out;
        for (const Version& v : versions(id))
            out << v.text;
        return out;
    }

    // Another workstation on the same database.
    TVellumark* openAnother(const QString& user)
    {
        others.push_back(f.startAnother());
        return openProject(*others.back(), user) ? others.back()->Vellumark : nullptr;
    }
};

QStringList logLines(TVellumark* m)
{
    return m->windows().Log_Form->Memo1->toPlainText().split('\n');
}

QString expectedNotice(const QString& user, const QDateTime& when)
{
    return user + " saved this document at " + History::stampText(when) +
           " after you opened it; their version is in History.";
}

QTreeWidgetItem* historyRow(TVellumark* m, int row)
{
    return m->HistoryList->topLevelItem(row);
}

void selectHistoryRows(TVellumark* m, const QList<int>& rows)
{
    m->HistoryList->clearSelection();
    for (int row : rows)
        historyRow(m, row)->setSelected(true);
}

// The character format of the viewer's run holding the word.
QTextCharFormat formatOf(RichEditor* viewer, const QString& word)
{
    for (QTextBlock b = viewer->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().split(' ').contains(word))
                return it.fragment().charFormat();
    return {};
}

QString showCreateTable(const TestDatabase& db, const QString& table)
{
    QSqlQuery q(db.connection());
    if (!q.exec("show create table " + table) || !q.next())
        return "missing";
    // The next key to hand out differs with the rows a table has seen.
    return q.value(1).toString().remove(QRegularExpression(" AUTO_INCREMENT=\\d+"));
}
} // namespace

class TestHistory : public QObject {
    Q_OBJECT
private slots:
    void twoClientsOneDocument_data();
    void twoClientsOneDocument();
    void restoreThenSave_data();
    void restoreThenSave();
    void compareVersions();
    void damagedVersion();
    void capOfVersions_data();
    void capOfVersions();
    void failedCommitKeepsTheEarlierBody_data();
    void failedCommitKeepsTheEarlierBody();
    void refusedCommitReplayedOnce_data();
    void refusedCommitReplayedOnce();
    void bodyStampIgnoresTopicSaves();
    void largeBodies_data();
    void largeBodies();
    void alsoOpenBy();
    void deletedWithTheDocument();
    void versionFilesInTheSharedFolder();
    void olderDatabaseUpgradedAtLogin();
    void historyBeforeVersionFilesUpgradedAtLogin();
};

void TestHistory::twoClientsOneDocument_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("central database") << false;
    QTest::newRow("shared folder") << true;
}

void TestHistory::twoClientsOneDocument()
{
    QFETCH(bool, asFiles);
    Site s(asFiles);
    TVellumark* admin = s.open("ADMIN");
    QVERIFY(admin);
    TVellumark* bob = s.openAnother("BOB");
    QVERIFY(bob);
    admin->Console1Click(); // the status log window open
    s.select(admin, "First");
    s.select(bob, "First");

    // Bob saves first, then Admin, who never reloaded.
    typeInto(bob->RichEdit1, " by Bob");
    bob->Save1->trigger();
    typeInto(admin->RichEdit1, " by Admin");
    admin->Save1->trigger();
    QVERIFY(s.f.dialogs.messages.isEmpty());

    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body by Admin"));
    const QList<Version> kept = s.versions(s.first);
    QCOMPARE(s.versionTexts(s.first), QStringList({"First body", "First body by Bob"}));
    QCOMPARE(kept[1].savedBy, QString("BOB"));
    QCOMPARE(kept[1].size, qint64(bodyWithText("First body by Bob").size()));

    // The notice stands above the editor, whole, with its buttons.
    const QString notice = expectedNotice("BOB", kept[1].saved);
    QVERIFY(admin->Pan_SaveNotice->isVisibleTo(admin));
    QCOMPARE(admin->Label_SaveNotice->text(), notice);
    QVERIFY(admin->But_NoticeCompare->isVisibleTo(admin) && admin->But_NoticeDismiss->isVisibleTo(admin));
    QCOMPARE(logLines(admin).last(), notice);
    QVERIFY(!bob->Pan_SaveNotice->isVisibleTo(bob)); // Bob replaced nobody's later save
    QCOMPARE(admin->StatusPanel0->text(), QString("Ready"));

    // Compare: Bob's version against the one just saved, on the History tab.
    admin->But_NoticeCompare->click();
    QCOMPARE(admin->Tab_Control->currentWidget(), admin->Tab_History);
    QCOMPARE(admin->HistoryList->selectedItems().size(), 1);
    QCOMPARE(admin->HistoryList->selectedItems().first()->text(1), QString("BOB"));
    QVERIFY2(admin->Label_HistoryInfo->text().startsWith("From the version of " + History::stampText(kept[1].saved) +
                                                         " by BOB to the text in the editor: "),
             qPrintable(admin->Label_HistoryInfo->text()));
    QVERIFY(admin->HistoryViewer->toPlainText().contains("Admin"));
    admin->Tab_Control->setCurrentWidget(admin->Tab_Details);

    // Admin's next save replaces only Admin's own version: no notice again.
    typeInto(admin->RichEdit1, "!");
    admin->Save1->trigger();
    QCOMPARE(logLines(admin).filter("saved this document").size(), 1);

    // Bob, still on his old copy, saves again and is told about Admin; Dismiss puts the notice away.
    typeInto(bob->RichEdit1, "?");
    bob->Save1->trigger();
    QCOMPARE(s.versionTexts(s.first),
             QStringList({"First body", "First body by Bob", "First body by Admin", "First body by Admin!"}));
    QCOMPARE(bob->Label_SaveNotice->text(), expectedNotice("ADMIN", s.versions(s.first).last().saved));
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body by Bob?"));
    bob->But_NoticeDismiss->click();
    QVERIFY(!bob->Pan_SaveNotice->isVisibleTo(bob));

    // Loading another document takes the notice away.
    QVERIFY(admin->Pan_SaveNotice->isVisibleTo(admin));
    s.select(admin, "Second");
    QVERIFY(!admin->Pan_SaveNotice->isVisibleTo(admin));
    s.select(admin, "First");

    // A topic-only save replaces no body and keeps no version.
    admin->Edit_RequireMentName->selectAll();
    QTest::keyClicks(admin->Edit_RequireMentName, "Renamed");
    admin->Save1->trigger();
    QCOMPARE(s.versions(s.first).size(), 4);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestHistory::restoreThenSave_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("central database") << false;
    QTest::newRow("shared folder") << true;
}

void TestHistory::restoreThenSave()
{
    QFETCH(bool, asFiles);
    Site s(asFiles);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    typeInto(m->RichEdit1, " v2");
    m->Save1->trigger();
    typeInto(m->RichEdit1, " v3");
    m->Save1->trigger();

    m->Tab_Control->setCurrentWidget(m->Tab_History);
    QCOMPARE(m->HistoryList->topLevelItemCount(), 2);
    // Newest first: the version Admin saved, then the one the document was created with.
    QCOMPARE(historyRow(m, 0)->text(1), QString("ADMIN"));
    QCOMPARE(historyRow(m, 0)->text(2), QString("First"));
    QCOMPARE(historyRow(m, 1)->text(1), QString(""));
    const QList<Version> kept = s.versions(s.first);
    QCOMPARE(historyRow(m, 0)->text(0), History::stampText(kept[1].saved));

    selectHistoryRows(m, {1});
    QCOMPARE(m->HistoryViewer->toPlainText(), QString("First body"));
    QVERIFY(m->HistoryViewer->isReadOnly());
    QVERIFY(m->But_HistoryRestore->isEnabled());

    // Unsaved changes in the editor are not replaced without asking.
    typeInto(m->RichEdit1, " unsaved");
    s.f.dialogs.yesNoAnswers = {false};
    m->But_HistoryRestore->click();
    QCOMPARE(m->RichEdit1->toPlainText(), QString("First body v2 v3 unsaved"));
    s.f.dialogs.yesNoAnswers = {true};
    m->But_HistoryRestore->click();
    QCOMPARE(s.f.dialogs.messages.size(), 2);
    QVERIFY(s.f.dialogs.messages[1].startsWith("Your unsaved changes to this document will be replaced by"));
    QCOMPARE(m->RichEdit1->toPlainText(), QString("First body"));
    QVERIFY(m->RichEdit1->isModified());
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body v2 v3")); // nothing stored yet

    m->Save1->trigger();
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body"));
    QCOMPARE(s.versionTexts(s.first), QStringList({"First body", "First body v2", "First body v2 v3"}));
    QCOMPARE(m->HistoryList->topLevelItemCount(), 3); // the open tab shows the new version
    QVERIFY(s.f.dialogs.unexpected.isEmpty());

    // Another document lists its own versions: none.
    s.select(m, "Second");
    QCOMPARE(m->HistoryList->topLevelItemCount(), 0);
}

void TestHistory::compareVersions()
{
    Site s;
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    replaceText(m->RichEdit1, "one two three");
    m->Save1->trigger();
    replaceText(m->RichEdit1, "one three four");
    m->Save1->trigger();
    replaceText(m->RichEdit1, "stored, then replaced by the unsaved text below");
    m->Save1->trigger();
    replaceText(m->RichEdit1, "zero one three four");
    m->Tab_Control->setCurrentWidget(m->Tab_History);
    QCOMPARE(m->HistoryList->topLevelItemCount(), 3);

    // Two versions, picked newest first: the older one is the base.
    selectHistoryRows(m, {0, 1});
    QVERIFY(!m->But_HistoryRestore->isEnabled());
    m->But_HistoryCompare->click();
    QCOMPARE(m->HistoryViewer->toPlainText(), QString("one two three four"));
    QVERIFY(m->HistoryViewer->isReadOnly());
    QVERIFY(m->Label_HistoryInfo->text().endsWith("1 word added, 1 word removed."));
    const QTextCharFormat same = formatOf(m->HistoryViewer, "one");
    const QTextCharFormat removed = formatOf(m->HistoryViewer, "two");
    const QTextCharFormat added = formatOf(m->HistoryViewer, "four");
    QVERIFY(removed.fontStrikeOut());
    QVERIFY(!added.fontStrikeOut() && !same.fontStrikeOut());
    QVERIFY(removed.foreground().color() != same.foreground().color());
    QVERIFY(added.foreground().color() != same.foreground().color());
    QVERIFY(added.foreground().color() != removed.foreground().color());

    // One version against the editor's unsaved text.
    selectHistoryRows(m, {0});
    m->But_HistoryCompare->click();
    QCOMPARE(m->HistoryViewer->toPlainText(), QString("zero one three four"));
    QVERIFY(formatOf(m->HistoryViewer, "zero").foreground().color() == added.foreground().color());
    QVERIFY(m->Label_HistoryInfo->text().contains("the text in the editor"));
    QVERIFY(m->Label_HistoryInfo->text().endsWith("1 word added, 0 words removed."));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestHistory::damagedVersion()
{
    Site s;
    s.f.db.exec("insert into req_history (RequirementID, RequirementName, SavedBy, BodySize, Document) "
                "values (:id, 'First', 'BOB', 10, 'not a body')",
                {{"id", s.first}});
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    m->Tab_Control->setCurrentWidget(m->Tab_History);
    QCOMPARE(m->HistoryList->topLevelItemCount(), 1);
    selectHistoryRows(m, {0});
    QVERIFY(m->HistoryViewer->toPlainText().startsWith("This version could not be read: "));

    m->But_HistoryCompare->click();
    QVERIFY(m->HistoryViewer->toPlainText().startsWith("This version could not be read: "));

    m->But_HistoryRestore->click();
    QCOMPARE(m->RichEdit1->toPlainText(), QString("First body"));
    QVERIFY(!m->RichEdit1->isModified());
    QVERIFY(m->Label_HistoryInfo->text().startsWith("This version could not be read: "));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestHistory::capOfVersions_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<bool>("keysInTimeOrder");
    QTest::newRow("one below the cap") << History::MaxVersionsPerDocument - 1 << true;
    QTest::newRow("at the cap") << History::MaxVersionsPerDocument << true;
    QTest::newRow("above the cap") << History::MaxVersionsPerDocument + 3 << true;
    // A cluster's keys do not follow the order of the saves: the oldest by time go.
    QTest::newRow("above the cap, keys against time") << History::MaxVersionsPerDocument + 3 << false;
}

void TestHistory::capOfVersions()
{
    QFETCH(int, before);
    QFETCH(bool, keysInTimeOrder);
    Site s;
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < before; ++i)
        s.f.db.exec("insert into req_history (RequirementID, Saved, BodySize, Document) values (:id, :t, 1, :d)",
                    {{"id", s.first},
                     {"t", start.addSecs(60 * (keysInTimeOrder ? i : before - i))},
                     {"d", QByteArray::number(i)}});
    // Another document's versions are not counted.
    s.f.db.exec("insert into req_history (RequirementID, BodySize, Document) values (:id, 1, 'x')", {{"id", s.second}});
    QList<Version> byTime = s.versions(s.first);
    std::sort(byTime.begin(), byTime.end(), [](const Version& a, const Version& b) { return a.saved < b.saved; });
    QList<int> ids;
    for (const Version& v : byTime)
        ids << v.id;

    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    typeInto(m->RichEdit1, "!");
    m->Save1->trigger();

    const QList<Version> kept = s.versions(s.first);
    const int expected = qMin(before + 1, History::MaxVersionsPerDocument);
    QCOMPARE(kept.size(), expected);
    // The oldest go; the newest is the body just replaced.
    QList<int> keptIds;
    for (const Version& v : kept.first(kept.size() - 1))
        keptIds << v.id;
    std::sort(ids.begin() + (before + 1 - expected), ids.end());
    QCOMPARE(keptIds, ids.mid(before + 1 - expected));
    QCOMPARE(kept.last().text, QString("First body"));
    QCOMPARE(s.versions(s.second).size(), 1);
}

void TestHistory::failedCommitKeepsTheEarlierBody_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("central database") << false;
    QTest::newRow("shared folder") << true;
}

void TestHistory::failedCommitKeepsTheEarlierBody()
{
    QFETCH(bool, asFiles);
    Site s(asFiles);
    const QDateTime bobSaved(QDate(2024, 5, 6), QTime(7, 8, 9));
    s.f.db.exec("update requirements set BodySavedBy = 'BOB', BodySaved = :t where RequirementID = :id",
                {{"t", bobSaved}, {"id", s.first}});
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    typeInto(m->RichEdit1, " by Admin");
    // The server refuses the commit, as a cluster refuses a conflicting one.
    const QString refusal = "Deadlock found when trying to get lock; try restarting transaction";
    m->mySQLDatabase1.failCommits(Database::MaxReplays + 1, refusal); // the first run and every replay
    m->Save1->trigger();
    QCOMPARE(s.f.dialogs.takeErrors(),
             QStringList{refusal + "\nYour changes are still in the editor and will be saved at the next try."});
    QVERIFY(m->RichEdit1->isModified());
    QCOMPARE(s.storedBody(s.first), bodyWithText("First body"));
    QCOMPARE(s.versions(s.first).size(), 0);
    if (asFiles) { // nothing left beside the bodies, and no version's file
        QCOMPARE(QDir(s.documentsDir).entryList(QDir::Files | QDir::Hidden).size(), 2);
        QCOMPARE(s.versionFiles(), QStringList());
    }

    m->Save1->trigger();
    QCOMPARE(s.f.dialogs.errors, QStringList());
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body by Admin"));
    const QList<Version> kept = s.versions(s.first);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].text, QString("First body"));
    QCOMPARE(kept[0].savedBy, QString("BOB"));
    QCOMPARE(kept[0].saved, bobSaved);
}

void TestHistory::refusedCommitReplayedOnce_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("central database") << false;
    QTest::newRow("shared folder") << true;
}

// A conflict refused at the commit runs the whole save again: the user sees nothing of it, and the
// runs that were refused leave no version, log line or file behind.
void TestHistory::refusedCommitReplayedOnce()
{
    QFETCH(bool, asFiles);
    Site s(asFiles);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    typeInto(m->RichEdit1, " by Admin");
    m->mySQLDatabase1.failCommits(2, "Deadlock found when trying to get lock; try restarting transaction");
    m->Save1->trigger();
    QCOMPARE(s.f.dialogs.errors, QStringList());
    QCOMPARE(m->mySQLDatabase1.replays(), 2);
    QVERIFY(!m->RichEdit1->isModified());
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body by Admin"));
    QCOMPARE(s.versionTexts(s.first), QStringList{"First body"});
    QCOMPARE(s.f.db.scalar("select count(*) from activity_log where Note = 'UPD_DOC'").toInt(), 1);
    if (asFiles) {
        QCOMPARE(QDir(s.documentsDir).entryList(QDir::Files | QDir::Hidden).size(), 2);
        const int kept = s.versions(s.first).first().id;
        QCOMPARE(s.versionFiles(), QStringList{QString("%1-%2.rvf").arg(s.first).arg(kept)});
    }
}

void TestHistory::bodyStampIgnoresTopicSaves()
{
    Site s;
    TVellumark* admin = s.open("ADMIN"); // the owner
    QVERIFY(admin);
    TVellumark* bob = s.openAnother("BOB");
    QVERIFY(bob);
    s.select(admin, "First");
    s.select(bob, "First");

    // Bob saves the body, then Admin only renames it.
    typeInto(bob->RichEdit1, " by Bob");
    bob->Save1->trigger();
    admin->Edit_RequireMentName->selectAll();
    QTest::keyClicks(admin->Edit_RequireMentName, "Renamed");
    admin->Save1->trigger();
    QVERIFY(!admin->Pan_SaveNotice->isVisibleTo(admin));

    // Admin's body save replaces Bob's body: the version kept is Bob's, and Admin is told.
    typeInto(admin->RichEdit1, " by Admin");
    admin->Save1->trigger();
    QList<Version> kept = s.versions(s.first);
    QCOMPARE(s.versionTexts(s.first), QStringList({"First body", "First body by Bob"}));
    QCOMPARE(kept[1].savedBy, QString("BOB"));
    QVERIFY(admin->Pan_SaveNotice->isVisibleTo(admin));
    QCOMPARE(admin->Label_SaveNotice->text(), expectedNotice("BOB", kept[1].saved));

    // Carol loads Admin's body; the owner's later rename is no new body.
    TVellumark* carol = s.openAnother("CAROL");
    QVERIFY(carol);
    s.select(carol, "Renamed");
    QTest::keyClicks(admin->Edit_RequireMentName, " again");
    admin->Save1->trigger();
    typeInto(carol->RichEdit1, " by Carol");
    carol->Save1->trigger();
    QVERIFY(!carol->Pan_SaveNotice->isVisibleTo(carol));
    kept = s.versions(s.first);
    QCOMPARE(kept.last().text, QString("First body by Admin"));
    QCOMPARE(kept.last().savedBy, QString("ADMIN"));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestHistory::largeBodies_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("byColleague"); // saved by another user after this one loaded it
    QTest::newRow("central database, at the statement limit") << false << qint64(15'900'000) << false;
    QTest::newRow("shared folder, at the statement limit") << true << qint64(15'900'000) << false;
    // A version in the shared folder is a file: no statement carries it, so any size is kept.
    QTest::newRow("shared folder, beyond what a statement carries") << true << qint64(16'500'000) << false;
    QTest::newRow("shared folder, a colleague's beyond what a statement carries") << true << qint64(16'500'000) << true;
}

void TestHistory::largeBodies()
{
    QFETCH(bool, asFiles);
    QFETCH(qint64, bytes);
    QFETCH(bool, byColleague);
    Site s(asFiles);
    const QByteArray large = bodyOfSize(bytes);
    QVERIFY(large.size() <= bytes && large.size() > bytes - 1000);
    s.storeBody(s.first, large);
    TVellumark* m = s.open();
    QVERIFY(m);
    m->Console1Click();
    s.select(m, "First");
    const QDateTime colleagueSaved(QDate(2030, 1, 2), QTime(3, 4, 5));
    if (byColleague)
        s.f.db.exec("update requirements set BodySavedBy = 'BOB', BodySaved = :t where RequirementID = :id",
                    {{"t", colleagueSaved}, {"id", s.first}});
    QTextCursor(m->RichEdit1->document()).insertText("x"); // at the start: no layout of the whole body
    m->Save1->trigger();
    QVERIFY2(s.f.dialogs.errors.isEmpty(), qPrintable(s.f.dialogs.errors.join('\n')));
    QVERIFY(!m->RichEdit1->isModified());
    const QList<Version> kept = s.versions(s.first);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].size, qint64(large.size()));
    QCOMPARE(kept[0].text, bodyText(large));
    if (asFiles)
        QVERIFY(readFile(s.versionFile(s.first, kept[0].id)) == large);
    else
        QVERIFY(s.f.db.scalar("select Document from req_history").toByteArray() == large);
    if (byColleague) {
        QCOMPARE(m->Label_SaveNotice->text(), expectedNotice("BOB", colleagueSaved));
        QVERIFY(m->But_NoticeCompare->isVisibleTo(m));
    }
    else {
        QVERIFY(!m->Pan_SaveNotice->isVisibleTo(m));
    }
    QVERIFY(s.storedBody(s.first).size() > large.size() - 1000);
}

void TestHistory::alsoOpenBy()
{
    Site s;
    TVellumark* admin = s.open("ADMIN");
    QVERIFY(admin);
    TVellumark* bob = s.openAnother("BOB");
    QVERIFY(bob);
    TVellumark* carol = s.openAnother("CAROL");
    QVERIFY(carol);
    auto shown = [](TVellumark* m) { return m->Label_AlsoOpenBy->isVisibleTo(m) ? m->Label_AlsoOpenBy->text() : ""; };

    s.select(admin, "First");
    QCOMPARE(shown(admin), QString());
    QVERIFY(QTest::qWaitForWindowExposed(admin));
    const QSize helpSize = admin->Memo2->size();
    s.select(bob, "First");
    s.select(carol, "First");
    QCOMPARE(shown(carol), QString("Also open by: ADMIN, BOB")); // at once on loading
    QCOMPARE(shown(admin), QString());                           // until the next tick
    admin->Timer1Timer();
    QCOMPARE(shown(admin), QString("Also open by: BOB, CAROL"));
    QCoreApplication::processEvents();        // the layout makes room for the names
    QCOMPARE(admin->Memo2->size(), helpSize); // not at the cost of the help text

    // Bob moves on to another document, Carol's client stops refreshing (as when it is ended).
    s.select(bob, "Second");
    s.f.db.exec("update open_documents set Seen = now() - interval 2 minute where UserName = 'CAROL'");
    admin->Timer1Timer();
    QCOMPARE(shown(admin), QString());
    bob->Timer1Timer();
    QCOMPARE(shown(bob), QString());

    // A record just under two minutes old still counts; a user showing a category is on no document.
    s.select(bob, "First");
    s.f.db.exec("update open_documents set Seen = now() - interval 110 second where UserName = 'BOB'");
    admin->Timer1Timer();
    QCOMPARE(shown(admin), QString("Also open by: BOB"));
    s.select(bob, "  ...Chapters");
    bob->Timer1Timer();
    admin->Timer1Timer();
    QCOMPARE(shown(admin), QString());

    // Logging off takes the record away at once.
    s.select(bob, "First");
    admin->Timer1Timer();
    QCOMPARE(shown(admin), QString("Also open by: BOB"));
    bob->Loggoff1->trigger();
    admin->Timer1Timer();
    QCOMPARE(shown(admin), QString());

    // The same user on another workstation is nobody else.
    TVellumark* adminAgain = s.openAnother("ADMIN");
    QVERIFY(adminAgain);
    s.select(adminAgain, "First");
    admin->Timer1Timer();
    QCOMPARE(shown(admin), QString());
    QCOMPARE(s.f.db
                 .scalar("select count(*) from open_documents where UserName = 'ADMIN' and RequirementID = :id",
                         {{"id", s.first}})
                 .toInt(),
             2);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestHistory::deletedWithTheDocument()
{
    Site s;
    const int sub = s.data.document(s.first, 3, "First.1");
    const int deep = s.data.document(sub, 4, "First.1.1");
    for (int id : {s.first, sub, deep, s.second})
        s.f.db.exec("insert into req_history (RequirementID, BodySize, Document) values (:id, 1, 'x'), (:id, 1, 'y')",
                    {{"id", id}});
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    s.f.dialogs.yesNoAnswers = {true};
    m->Delete1->trigger();
    QVERIFY(s.f.dialogs.errors.isEmpty());
    for (int id : {s.first, sub, deep})
        QCOMPARE(s.versions(id).size(), 0);
    QCOMPARE(s.versions(s.second).size(), 2);
}

// In the shared folder each version is a file beside the bodies: written by the save that keeps it,
// shown and restored from there, gone with its document or as the oldest beyond the cap. A version
// whose file is missing says so wherever it is asked for.
void TestHistory::versionFilesInTheSharedFolder()
{
    Site s(true);
    const int sub = s.data.document(s.first, 3, "First.1");
    s.storeBody(sub, bodyWithText("Sub body"));
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < History::MaxVersionsPerDocument; ++i)
        s.f.db.exec("insert into req_history (RequirementID, Saved, BodySize, AsFile) values (:id, :t, 1, 1)",
                    {{"id", s.second}, {"t", start.addSecs(60 * i)}});
    const QList<Version> secondBefore = s.versions(s.second);
    for (const Version& v : secondBefore) {
        QFile file(s.versionFile(s.second, v.id));
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()) && file.open(QIODevice::WriteOnly));
        file.write(bodyWithText("Second before"));
    }
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First.1");
    typeInto(m->RichEdit1, "!");
    m->Save1->trigger();
    s.select(m, "First");
    typeInto(m->RichEdit1, " v2");
    m->Save1->trigger();
    typeInto(m->RichEdit1, " v3");
    m->Save1->trigger();
    const QList<Version> first = s.versions(s.first);
    QCOMPARE(s.versionTexts(s.first), QStringList({"First body", "First body v2"}));
    QCOMPARE(s.versionTexts(sub), QStringList{"Sub body"});

    // At the cap the oldest version goes, and its file with it.
    s.select(m, "Second");
    typeInto(m->RichEdit1, "!");
    m->Save1->trigger();
    const QList<Version> second = s.versions(s.second);
    QCOMPARE(second.size(), History::MaxVersionsPerDocument);
    QCOMPARE(second.last().text, QString("Second body"));
    QVERIFY(!QFile::exists(s.versionFile(s.second, secondBefore.first().id)));
    QVERIFY(QFile::exists(s.versionFile(s.second, secondBefore.last().id)));
    QCOMPARE(s.versionFiles().size(), 2 + 1 + History::MaxVersionsPerDocument);

    // The oldest version of First loses its file.
    const QString lost = s.versionFile(s.first, first[0].id);
    QVERIFY(QFile::remove(lost));
    s.select(m, "First");
    m->Tab_Control->setCurrentWidget(m->Tab_History);
    QCOMPARE(m->HistoryList->topLevelItemCount(), 2);
    const QString missing =
        "This version could not be read: its file is missing from the shared folder: " + QDir::toNativeSeparators(lost);
    selectHistoryRows(m, {1}); // newest first
    QCOMPARE(m->HistoryViewer->toPlainText(), missing);
    m->But_HistoryRestore->click();
    QCOMPARE(m->Label_HistoryInfo->text(), missing);
    QCOMPARE(m->RichEdit1->toPlainText(), QString("First body v2 v3"));
    QVERIFY(!m->RichEdit1->isModified());
    m->But_HistoryCompare->click();
    QCOMPARE(m->HistoryViewer->toPlainText(), missing);
    selectHistoryRows(m, {0}); // the other still reads
    QCOMPARE(m->HistoryViewer->toPlainText(), QString("First body v2"));
    QVERIFY(s.f.dialogs.messages.isEmpty());

    // Deleting First takes its versions' files and its sub-document's; Second's stay.
    m->Tab_Control->setCurrentWidget(m->Tab_Details);
    s.f.dialogs.yesNoAnswers = {true};
    m->Delete1->trigger();
    QVERIFY(s.f.dialogs.errors.isEmpty());
    QCOMPARE(s.versionFiles().size(), History::MaxVersionsPerDocument);
    for (const QString& name : s.versionFiles())
        QVERIFY2(name.startsWith(QString::number(s.second) + "-"), qPrintable(name));
}

void TestHistory::olderDatabaseUpgradedAtLogin()
{
    const TestDatabase reference;
    Site s;
    s.f.db.exec("drop table req_history");
    s.f.db.exec("drop table open_documents");
    s.f.db.exec("alter table requirements drop column BodySaved, drop column BodySavedBy");
    // A save made before the stamp existed: the best it tells of the body is the row's last save.
    s.f.db.exec(
        "update requirements set modifiedBy = 'BOB', modified = '2024-05-06 07:08:09' where RequirementID = :id",
        {{"id", s.first}});
    TVellumark* m = s.open();
    QVERIFY(m);
    for (const char* table : {"req_history", "open_documents", "requirements"})
        QCOMPARE(showCreateTable(s.f.db, table), showCreateTable(reference, table));

    // The upgraded database works as a new one; the next login leaves the tables as they are.
    s.select(m, "First");
    typeInto(m->RichEdit1, "!");
    m->Save1->trigger();
    QCOMPARE(s.versionTexts(s.first), QStringList({"First body"}));
    QCOMPARE(s.versions(s.first)[0].savedBy, QString("BOB"));
    m->Loggoff1->trigger();
    QVERIFY(s.f.login("ADMIN", "ADMIN"));
    QCOMPARE(s.versions(s.first).size(), 1);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

// A database whose history kept every version in its rows gains the column that says a version is a
// file; its earlier versions still read from their rows.
void TestHistory::historyBeforeVersionFilesUpgradedAtLogin()
{
    const TestDatabase reference;
    Site s(true);
    s.f.db.exec("alter table req_history drop column AsFile");
    s.f.db.exec("insert into req_history (RequirementID, RequirementName, SavedBy, Saved, BodySize, Document) "
                "values (:id, 'First', 'BOB', '2020-01-01 00:00:00', 1, :d)",
                {{"id", s.first}, {"d", bodyWithText("Kept in its row")}});
    TVellumark* m = s.open();
    QVERIFY(m);
    QCOMPARE(showCreateTable(s.f.db, "req_history"), showCreateTable(reference, "req_history"));
    s.select(m, "First");
    typeInto(m->RichEdit1, "!");
    m->Save1->trigger();
    m->Tab_Control->setCurrentWidget(m->Tab_History);
    QCOMPARE(m->HistoryList->topLevelItemCount(), 2);
    selectHistoryRows(m, {1});
    QCOMPARE(m->HistoryViewer->toPlainText(), QString("Kept in its row"));
    selectHistoryRows(m, {0});
    QCOMPARE(m->HistoryViewer->toPlainText(), QString("First body"));
    QCOMPARE(s.versionFiles().size(), 1);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

QTEST_MAIN(TestHistory)
#include "test_history.moc"
