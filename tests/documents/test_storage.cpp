// Loading a document into the panel and saving it back: the row, the body in either store, the
// activity entry, the owner rule, and what happens when a write fails (history included).
#include "DocumentSite.h"
#include "StatementCount.h"

#include "login/TLog_Form.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace {
// A project with one category holding two documents, with bodies in the store the site uses.
struct Site : DocumentSite {
    int first = 0, second = 0;

    explicit Site(bool asFiles, const QString& secondOwner = "ADMIN") : DocumentSite(asFiles, {"BOB"})
    {
        first = data.document(chapters, 2, "First");
        second = data.document(chapters, 2, "Second", 0, 0, secondOwner);
        storeBody(first, bodyWithText("First body"));
        storeBody(second, bodyWithText("Second body"));
    }

    int updates() const { return f.db.scalar("select count(*) from activity_log where Note = 'UPD_DOC'").toInt(); }

    // The texts of the versions history keeps of a document, oldest first.
    QStringList versionTexts(int id) const
    {
        QSqlQuery q(f.db.connection());
        q.prepare("select Document, AsFile, HistoryID from req_history where RequirementID = :id order by HistoryID");
        q.bindValue(":id", id);
        if (!q.exec())
            return {"failed: " + q.lastError().text()};
        QStringList out;
        // In the shared folder a version's body is a file of its own.
        while (q.next())
            out << bodyText(q.value(1).toInt() == 0 ? q.value(0).toByteArray()
                                                    : readFile(documentsDir + "/versions/" + QString::number(id) + "-" +
                                                               q.value(2).toString() + ".rvf"));
        return out;
    }

    QString topic(int id) const
    {
        return f.db.scalar("select RequirementName from requirements where RequirementID = :id", {{"id", id}})
            .toString();
    }
};

// Clicks a node as the user does, on its picture (the narrow outline may cut its label).
void clickNode(TVellumark* m, const QString& caption)
{
    OutlineNode* n = findNode(m->ProjectTree, caption);
    QVERIFY2(n, qPrintable(caption));
    m->ProjectTree->expandAll();
    const QPoint point = m->ProjectTree->nodeRects(n).icon.center();
    QVERIFY2(m->ProjectTree->hitTest(point).node == n, qPrintable(caption));
    QTest::mouseClick(m->ProjectTree->viewport(), Qt::LeftButton, {}, point);
}

const QString DeletedElsewhere = "This document was deleted on another workstation. Discard your changes?";
} // namespace

class TestStorage : public QObject {
    Q_OBJECT
private slots:
    void loadEditAndSave_data();
    void loadEditAndSave();
    void topicOnlySavesRepeat();
    void ownerRule();
    void missingBody_data();
    void missingBody();
    void documentDeletedElsewhere();
    void failedLoadLeavesNothingEditable_data();
    void failedLoadLeavesNothingEditable();
    void savingADocumentDeletedElsewhere_data();
    void savingADocumentDeletedElsewhere();
    void emptyBodyIsAnEmptyDocument_data();
    void emptyBodyIsAnEmptyDocument();
    void failedSaveKeepsChanges_data();
    void failedSaveKeepsChanges();
    void unreadableBodyIsNotOverwritten();
    void pendingChangesSavedWhenLeaving();
    void failedSaveOnLeavingAsks();
    void failedSaveOnSelectionStaysOnThePanel();
    void bodyCopyIsOnlyACopy();
    void statementsOfSelectAndSave_data();
    void statementsOfSelectAndSave();
};

void TestStorage::loadEditAndSave_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("central database") << false;
    QTest::newRow("shared folder") << true;
}

void TestStorage::loadEditAndSave()
{
    QFETCH(bool, asFiles);
    Site s(asFiles);
    TVellumark* m = s.open();
    QVERIFY(m);
    const QByteArray secondBefore = s.storedBody(s.second);

    s.select(m, "First");
    QCOMPARE(m->CurrentDocumentID, s.first);
    QCOMPARE(m->Edit_RequireMentName->text(), QString("First"));
    QCOMPARE(m->Combo_Owner->currentText(), QString("ADMIN"));
    QCOMPARE(m->RichEdit1->toPlainText(), QString("First body"));
    QVERIFY(m->RichEdit1->isEnabled());
    QVERIFY(!m->RichEdit1->isModified());
    QVERIFY(!m->Edit_RequireMentName->isModified());

    // Looking without changing writes nothing.
    s.select(m, "Second");
    QCOMPARE(m->RichEdit1->toPlainText(), QString("Second body"));
    QCOMPARE(s.updates(), 0);
    QVERIFY(s.f.db.scalar("select ModifiedBy from requirements where RequirementID = :id", {{"id", s.first}})
                .toString()
                .isEmpty());

    typeInto(m->RichEdit1, " and more");
    QVERIFY(m->RichEdit1->isModified());
    s.select(m, "  ...Chapters"); // leaving the document saves it
    QCOMPARE(bodyText(s.storedBody(s.second)), QString("Second body and more"));
    QCOMPARE(s.storedBody(s.first), bodyWithText("First body"));
    QVERIFY(s.storedBody(s.second) != secondBefore);
    QCOMPARE(s.updates(), 1);
    QCOMPARE(
        s.f.db.scalar("select ModifiedBy from requirements where RequirementID = :id", {{"id", s.second}}).toString(),
        QString("ADMIN"));
    // The category is the one last shown in the category panel: none yet.
    QCOMPARE(s.f.db.scalar("select concat(ProjectID, '/', CatagoryID, '/', DocumentID, '/', msgID) from activity_log")
                 .toString(),
             QString("%1/0/%2/0").arg(s.project).arg(s.second));
    QVERIFY(!m->RichEdit1->isModified());

    // Back again: the saved text is what loads; the style of the typed text survived.
    s.select(m, "Second");
    QCOMPARE(m->RichEdit1->toPlainText(), QString("Second body and more"));
    QVERIFY(s.f.dialogs.messages.isEmpty());
    if (!asFiles)
        QVERIFY(QFile::exists(m->WorkDir + "prmOut.rvf"));
}

void TestStorage::topicOnlySavesRepeat()
{
    Site s(false);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    const QByteArray body = s.storedBody(s.first);
    m->Edit_RequireMentName->selectAll();
    QTest::keyClicks(m->Edit_RequireMentName, "Renamed");
    m->Save1->trigger();
    QCOMPARE(s.f.db.scalar("select RequirementName from requirements where RequirementID = :id", {{"id", s.first}})
                 .toString(),
             QString("Renamed"));
    QCOMPARE(s.storedBody(s.first), body);
    QCOMPARE(s.updates(), 1);
    // The topic stays marked as changed until another document loads, so each save logs again.
    m->btnSave->click();
    QCOMPARE(s.updates(), 2);
    s.select(m, "Second");
    QCOMPARE(s.updates(), 3);
    s.select(m, "  ...Chapters");
    QCOMPARE(s.updates(), 3);
}

void TestStorage::ownerRule()
{
    Site s(false, "bob");
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    QVERIFY(m->Edit_RequireMentName->isEnabled());
    QVERIFY(m->Combo_Owner->isEnabled());
    QStringList owners;
    for (int i = 0; i < m->Combo_Owner->count(); ++i)
        owners << m->Combo_Owner->itemText(i);
    QCOMPARE(owners, QStringList({"ADMIN", "BOB"}));
    QCOMPARE(m->Combo_Owner->currentText(), QString("ADMIN"));

    // Someone else's document: the topic and owner are theirs, the body anyone may edit.
    s.select(m, "Second");
    QCOMPARE(m->Combo_Owner->currentText(), QString("bob"));
    QVERIFY(!m->Edit_RequireMentName->isEnabled());
    QVERIFY(!m->Combo_Owner->isEnabled());
    QVERIFY(m->RichEdit1->isEnabled());
    typeInto(m->RichEdit1, "!");
    m->Save1->trigger();
    QCOMPARE(bodyText(s.storedBody(s.second)), QString("Second body!"));
    QCOMPARE(s.f.db.scalar("select owner from requirements where RequirementID = :id", {{"id", s.second}}).toString(),
             QString("bob"));
}

void TestStorage::missingBody_data()
{
    QTest::addColumn<bool>("storedAsFiles");
    QTest::addColumn<bool>("siteAsFiles");
    QTest::newRow("stored centrally, site uses files") << false << true;
    QTest::newRow("stored as file, site uses the database") << true << false;
}

void TestStorage::missingBody()
{
    QFETCH(bool, storedAsFiles);
    QFETCH(bool, siteAsFiles);
    Site s(storedAsFiles);
    s.f.db.exec("update global_settings set SaveAsFiles = " + QString(siteAsFiles ? "1" : "0"));
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    const QString expected = siteAsFiles ? "Document not found in shared folder:" + s.documentsDir + QDir::separator() +
                                               QString::number(s.first) + ".rvf"
                                         : QString("Document Not found in Central Database");
    QCOMPARE(m->RichEdit1->toPlainText(), expected);
    QVERIFY(!m->RichEdit1->isEnabled());
    QVERIFY(!m->RichEdit1->isModified());
    // The message line is never stored.
    m->Save1->trigger();
    s.select(m, "Second");
    QCOMPARE(s.updates(), 0);
    if (siteAsFiles)
        QVERIFY(!QFile::exists(s.documentsDir + "/" + QString::number(s.first) + ".rvf"));
    else
        QCOMPARE(s.f.db.scalar("select count(*) from req_objects").toInt(), 0);
}

void TestStorage::documentDeletedElsewhere()
{
    Site s(false);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    s.f.db.exec("delete from requirements where RequirementID = :id", {{"id", s.second}});
    s.f.db.exec("delete from req_objects where RequirementID = :id", {{"id", s.second}});
    s.select(m, "Second");
    QCOMPARE(m->CurrentDocumentID, s.second);
    QCOMPARE(m->RichEdit1->toPlainText(), QString("Document Not found in Central Database"));
    // Nothing of the document shown before stays in the fields, and what is gone has no owner to edit it.
    QCOMPARE(m->Edit_RequireMentName->text(), QString());
    QCOMPARE(m->Combo_Owner->currentText(), QString());
    QVERIFY(!m->Edit_RequireMentName->isEnabled());
    QVERIFY(!m->Combo_Owner->isEnabled());
    QCOMPARE(m->ProjectTree->currentNode()->text(0), QString("Second"));
    QVERIFY(s.f.dialogs.errors.isEmpty());
}

void TestStorage::failedLoadLeavesNothingEditable_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column"); // a NULL there stops the load with a conversion error
    QTest::addColumn<QString>("type");
    QTest::newRow("central database, body") << false << "req_objects"
                                            << "Document"
                                            << "longblob";
    QTest::newRow("central database, row") << false << "requirements"
                                           << "Owner"
                                           << "varchar(64)";
    QTest::newRow("shared folder, row") << true << "requirements"
                                        << "Owner"
                                        << "varchar(64)";
}

void TestStorage::failedLoadLeavesNothingEditable()
{
    QFETCH(bool, asFiles);
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, type);
    Site s(asFiles);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    typeInto(m->RichEdit1, " v2");
    m->Save1->trigger(); // First now has a version in History
    m->Edit_RequireMentName->selectAll();
    QTest::keyClicks(m->Edit_RequireMentName, "Renamed");
    typeInto(m->RichEdit1, " v3");
    m->Tab_Control->setCurrentWidget(m->Tab_History);
    QCOMPARE(m->HistoryList->topLevelItemCount(), 1);

    const QByteArray secondBody = s.storedBody(s.second);
    const QVariant value =
        s.f.db.scalar(QString("select %1 from %2 where RequirementID = :id").arg(column, table), {{"id", s.second}});
    s.f.db.exec(QString("alter table %1 modify %2 %3 null").arg(table, column, type));
    s.f.db.exec(QString("update %1 set %2 = null where RequirementID = :id").arg(table, column), {{"id", s.second}});
    s.select(m, "Second"); // saves First, then fails to load Second
    const QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(column), qPrintable(errors[0]));
    QVERIFY(!m->RichEdit1->isEnabled());
    QCOMPARE(m->RichEdit1->toPlainText(), QString());
    QVERIFY(!m->Edit_RequireMentName->isEnabled());
    QCOMPARE(m->HistoryList->topLevelItemCount(), 0); // First's versions are not Second's

    // Nothing typed now goes anywhere, and leaving writes nothing into Second.
    s.f.db.exec(QString("update %1 set %2 = :v where RequirementID = :id").arg(table, column),
                {{"v", value}, {"id", s.second}});
    typeInto(m->RichEdit1, " typed");
    QTest::keyClicks(m->Edit_RequireMentName, "typed");
    s.select(m, "  ...Chapters");
    QCOMPARE(s.f.dialogs.errors, QStringList());
    QCOMPARE(s.topic(s.second), QString("Second"));
    QCOMPARE(s.storedBody(s.second), secondBody);
    QCOMPARE(s.f.db.scalar("select count(*) from activity_log where DocumentID = :id", {{"id", s.second}}).toInt(), 0);
    QCOMPARE(s.topic(s.first), QString("Renamed"));
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body v2 v3"));
}

void TestStorage::savingADocumentDeletedElsewhere_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("central database") << false;
    QTest::newRow("shared folder") << true;
}

void TestStorage::savingADocumentDeletedElsewhere()
{
    QFETCH(bool, asFiles);
    Site s(asFiles);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    m->Edit_RequireMentName->selectAll();
    QTest::keyClicks(m->Edit_RequireMentName, "Renamed");
    typeInto(m->RichEdit1, " unsaved");
    // Another workstation deletes it, rows and body.
    s.f.db.exec("delete from requirements where RequirementID = :id", {{"id", s.first}});
    s.f.db.exec("delete from req_objects where RequirementID = :id", {{"id", s.first}});
    QFile::remove(s.bodyFile(s.first));

    // No: the panel and the edits stay, so the text can be copied out.
    s.f.dialogs.yesNoAnswers = {false};
    s.select(m, "Second");
    QCOMPARE(s.f.dialogs.messages, QStringList{DeletedElsewhere});
    QCOMPARE(s.f.dialogs.captions, QStringList{"Confirm"});
    QCOMPARE(m->CurrentDocumentID, s.first);
    QCOMPARE(m->ProjectTree->currentNode()->reqRec()->RequirementID, s.first);
    QCOMPARE(m->RichEdit1->toPlainText(), QString("First body unsaved"));
    QVERIFY(m->RichEdit1->isModified());
    QVERIFY(m->RichEdit1->isEnabled());

    // Yes: the changes are given up and the selection goes on.
    s.f.dialogs.yesNoAnswers = {true};
    s.select(m, "Second");
    QCOMPARE(s.f.dialogs.messages, QStringList({DeletedElsewhere, DeletedElsewhere}));
    QCOMPARE(m->CurrentDocumentID, s.second);
    QCOMPARE(m->RichEdit1->toPlainText(), QString("Second body"));

    // Nothing was written for the deleted document.
    QVERIFY(!QFile::exists(s.bodyFile(s.first)));
    QCOMPARE(s.f.db.scalar("select count(*) from activity_log").toInt(), 0);
    QCOMPARE(s.f.db.scalar("select count(*) from requirements where RequirementID = :id", {{"id", s.first}}).toInt(),
             0);
    QCOMPARE(s.f.db.scalar("select count(*) from req_objects where RequirementID = :id", {{"id", s.first}}).toInt(), 0);
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
}

void TestStorage::emptyBodyIsAnEmptyDocument_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::newRow("central database") << false;
    QTest::newRow("shared folder") << true;
}

void TestStorage::emptyBodyIsAnEmptyDocument()
{
    QFETCH(bool, asFiles);
    Site s(asFiles);
    // As other tools and imports leave it: a body of no bytes at all.
    if (asFiles)
        s.storeBody(s.first, QByteArray());
    else
        s.f.db.exec("update req_objects set Document = '' where RequirementID = :id", {{"id", s.first}});
    QCOMPARE(s.storedBody(s.first).size(), 0);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    QVERIFY(m->RichEdit1->isEnabled());
    QCOMPARE(m->RichEdit1->toPlainText(), QString());
    typeInto(m->RichEdit1, "Written at last");
    s.select(m, "Second");
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("Written at last"));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestStorage::failedSaveKeepsChanges_data()
{
    QTest::addColumn<bool>("asFiles");
    QTest::addColumn<QString>("fault");
    QTest::newRow("no body row") << false << "no row";
    QTest::newRow("body over the packet limit") << false << "too big";
    QTest::newRow("shared folder not writable") << true << "folder";
    QTest::newRow("history table unusable, central database") << false << "history";
    QTest::newRow("history table unusable, shared folder") << true << "history";
}

void TestStorage::failedSaveKeepsChanges()
{
    QFETCH(bool, asFiles);
    QFETCH(QString, fault);
    Site s(asFiles);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    const QByteArray before = s.storedBody(s.first);
    m->Edit_RequireMentName->selectAll();
    QTest::keyClicks(m->Edit_RequireMentName, "Renamed");

    if (fault == "too big") {
        // Noise does not compress: one picture larger than the packet limit.
        QImage noise(2400, 2000, QImage::Format_ARGB32);
        quint32 x = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int i = 0; i < noise.width(); ++i) {
                x = x * 1664525u + 1013904223u;
                line[i] = x;
            }
        }
        m->RichEdit1->insertPicture(noise);
    }
    else {
        typeInto(m->RichEdit1, "x");
    }
    if (fault == "no row")
        s.f.db.exec("delete from req_objects where RequirementID = :id", {{"id", s.first}});
    else if (fault == "folder")
        m->DocumentsDir = s.f.db.sharedDir() + "/no such folder";
    else if (fault == "history")
        s.f.db.exec("rename table req_history to req_history_away");
    QVERIFY(m->RichEdit1->isModified());

    m->Save1->trigger();
    const QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    // The box says the work is safe, after the reason.
    QVERIFY2(errors[0].endsWith("\nYour changes are still in the editor and will be saved at the next try."),
             qPrintable(errors[0]));
    if (fault == "history") {
        QVERIFY2(errors[0].contains("req_history"), qPrintable(errors[0]));
        s.f.db.exec("rename table req_history_away to req_history");
    }
    QVERIFY(m->RichEdit1->isModified());
    // Nothing of the save stays: the row, the activity entry, the body and the history are as they were.
    QCOMPARE(s.updates(), 0);
    QCOMPARE(s.f.db.scalar("select RequirementName from requirements where RequirementID = :id", {{"id", s.first}})
                 .toString(),
             QString("First"));
    if (fault != "no row")
        QCOMPARE(s.storedBody(s.first), before);
    QCOMPARE(s.versionTexts(s.first), QStringList());

    // The next save tries again and, with the fault gone, stores everything and keeps the version it
    // replaces.
    if (fault == "no row")
        s.storeBody(s.first, before);
    else if (fault == "folder")
        m->DocumentsDir = s.documentsDir;
    else if (fault == "too big")
        return; // nothing smaller to try: the picture stays too big
    m->Save1->trigger();
    QVERIFY2(s.f.dialogs.errors.isEmpty(), qPrintable(s.f.dialogs.errors.join('\n')));
    QVERIFY(!m->RichEdit1->isModified());
    QCOMPARE(s.updates(), 1);
    QCOMPARE(s.f.db.scalar("select RequirementName from requirements where RequirementID = :id", {{"id", s.first}})
                 .toString(),
             QString("Renamed"));
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First bodyx"));
    QCOMPARE(s.versionTexts(s.first), QStringList({"First body"}));
}

void TestStorage::unreadableBodyIsNotOverwritten()
{
    Site s(false);
    s.f.db.exec("update req_objects set Document = 'not a body' where RequirementID = :id", {{"id", s.first}});
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    QVERIFY(m->RichEdit1->toPlainText().startsWith("Document could not be read: "));
    QVERIFY(!m->RichEdit1->isEnabled());
    m->Save1->trigger();
    s.select(m, "Second");
    QCOMPARE(s.storedBody(s.first), QByteArray("not a body"));
}

void TestStorage::pendingChangesSavedWhenLeaving()
{
    Site s(false);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    typeInto(m->RichEdit1, " before log off");
    m->Loggoff1->trigger();
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body before log off"));
    QCOMPARE(m->RichEdit1->toPlainText(), QString());
    QCOMPARE(m->CurrentDocumentID, 0);

    // Closing the window saves too; with nothing pending it writes nothing more.
    QVERIFY(s.f.login("ADMIN", "ADMIN"));
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Plan"));
    s.select(m, "Second");
    typeInto(m->RichEdit1, " before exit");
    m->close();
    QCOMPARE(bodyText(s.storedBody(s.second)), QString("Second body before exit"));
    QCOMPARE(s.updates(), 2);
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

void TestStorage::failedSaveOnLeavingAsks()
{
    Site s(false);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    typeInto(m->RichEdit1, "x");
    s.f.db.exec("delete from req_objects where RequirementID = :id", {{"id", s.first}});

    // No: the user stays, with the changes.
    s.f.dialogs.yesNoAnswers = {false};
    m->Loggoff1->trigger();
    QCOMPARE(s.f.dialogs.messages.size(), 1);
    QVERIFY(s.f.dialogs.messages[0].contains("could not be saved"));
    QVERIFY(s.f.dialogs.messages[0].endsWith("Quit anyway?"));
    QVERIFY(m->pan_Navigator->isVisibleTo(m));
    QVERIFY(m->RichEdit1->isModified());
    QCOMPARE(m->CurrentDocumentID, s.first);

    // Yes: the changes are given up.
    s.f.dialogs.yesNoAnswers = {true};
    m->Loggoff1->trigger();
    QCOMPARE(m->CurrentDocumentID, 0);
    QVERIFY(!m->RichEdit1->isModified());
    QVERIFY(s.f.dialogs.unexpected.isEmpty());
}

void TestStorage::failedSaveOnSelectionStaysOnThePanel()
{
    Site s(false);
    TVellumark* m = s.open();
    QVERIFY(m);
    clickNode(m, "First");
    QCOMPARE(m->CurrentDocumentID, s.first);
    typeInto(m->RichEdit1, " typed");
    s.f.db.exec("rename table req_history to req_history_away"); // the save fails

    clickNode(m, "Second");
    const QStringList errors = s.f.dialogs.takeErrors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains("req_history"), qPrintable(errors[0]));
    // The highlight is on the node whose panel is shown, with the unsaved text.
    OutlineNode* first = findNode(m->ProjectTree, "First");
    OutlineNode* second = findNode(m->ProjectTree, "Second");
    QCOMPARE(m->ProjectTree->currentNode(), first);
    QCOMPARE(m->ProjectTree->selectedItems(), QList<QTreeWidgetItem*>{first});
    QCOMPARE(m->CurrentDocumentID, s.first);
    QCOMPARE(m->RichEdit1->toPlainText(), QString("First body typed"));
    QVERIFY(m->RichEdit1->isModified());

    // With the server's table back, a click on the same node tries again.
    s.f.db.exec("rename table req_history_away to req_history");
    clickNode(m, "Second");
    QCOMPARE(s.f.dialogs.errors, QStringList());
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body typed"));
    QCOMPARE(m->ProjectTree->selectedItems(), QList<QTreeWidgetItem*>{second});
    QCOMPARE(m->CurrentDocumentID, s.second);
    QCOMPARE(m->RichEdit1->toPlainText(), QString("Second body"));
}

void TestStorage::bodyCopyIsOnlyACopy()
{
    Site s(false);
    TVellumark* m = s.open();
    QVERIFY(m);
    m->Console1Click();
    s.select(m, "First");
    typeInto(m->RichEdit1, " saved");
    // Another workstation of the same program folder holds the copy's name (here: a folder there).
    QVERIFY(QDir().mkpath(m->WorkDir + "prmOut.rvf/blocked"));
    m->Save1->trigger();
    QVERIFY(s.f.dialogs.messages.isEmpty());
    QVERIFY(!m->RichEdit1->isModified());
    QCOMPARE(bodyText(s.storedBody(s.first)), QString("First body saved"));
    QCOMPARE(s.updates(), 1);
    // Said only in the status log.
    QVERIFY(m->windows().Log_Form->Memo1->toPlainText().contains("The copy of the document could not be written to"));
}

void TestStorage::statementsOfSelectAndSave_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<qint64>("select"); // the most a selection may send
    // The most a save of a few typed words may send (11 in most runs, 12 in some).
    QTest::addColumn<qint64>("save");
    QTest::newRow("Details") << "Tab_Details" << qint64(6) << qint64(12);
    QTest::newRow("Discussion") << "Tab_Req_Discussions" << qint64(6) << qint64(12);
    QTest::newRow("History") << "Tab_History" << qint64(7) << qint64(13);
}

// What a selection and a save send, whatever tab is open: a change that adds round trips fails here.
void TestStorage::statementsOfSelectAndSave()
{
    QFETCH(QString, tab);
    QFETCH(qint64, select);
    QFETCH(qint64, save);
    Site s(false);
    TVellumark* m = s.open();
    QVERIFY(m);
    s.select(m, "First");
    m->Tab_Control->setCurrentWidget(m->findChild<QWidget*>(tab));
    s.select(m, "  ...Chapters");
    const qint64 selected = statementsOf(m, [&] { s.select(m, "Second"); });
    QVERIFY2(selected <= select, qPrintable(QString("%1 statements").arg(selected)));
    QCOMPARE(m->RichEdit1->toPlainText(), QString("Second body"));

    typeInto(m->RichEdit1, " and more");
    const qint64 saved = statementsOf(m, [&] { m->Save1->trigger(); });
    QVERIFY2(saved <= save, qPrintable(QString("%1 statements").arg(saved)));
    QCOMPARE(bodyText(s.storedBody(s.second)), QString("Second body and more"));
    QVERIFY(s.f.dialogs.messages.isEmpty());
}

QTEST_MAIN(TestStorage)
#include "test_storage.moc"
