// The document panel's body editor, and loading and saving a document: its row in `requirements`
// and its body, kept in `req_objects` or as a file in the shared documents folder.
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "documents/DocumentStore.h"
#include "documents/FileWrite.h"
#include "history/History.h"
#include "platform/Dialogs.h"
#include "platform/HourglassCursor.h"
#include "richview/RichEditor.h"
#include "search/SearchCommands.h"
#include "search/SearchIndex.h"
#include "richview/Ruler.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <optional>

namespace {
void showMissingBody(RichEditor* editor, const QString& line)
{
    editor->setEnabled(true);
    editor->clear();
    editor->addLine(line, 0);
    editor->reformat();
    editor->setModified(false);
    editor->setEnabled(false);
}
} // namespace

void TVellumark::buildDocumentEditor()
{
    rvs = StyleSheet::createDefault();
    auto* col = static_cast<QVBoxLayout*>(Pan_Editor->layout());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    RVRuler1 = new Ruler(Pan_Editor);
    RVRuler1->setObjectName("RVRuler1");
    RichEdit1 = new RichEditor(&rvs, Pan_Editor);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setSaveOptions(BodySaveOptions::full());
    BodyLayout layout; // margins 72, fixed line width 672
    RichEdit1->setPageLayout(layout);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    RVRuler1->setEditor(RichEdit1);
    RVRuler1->setMarginInches(0.75);
    RVRuler1->setMarginColor(palette().color(QPalette::Window));
    col->addWidget(RVRuler1);
    col->addWidget(RichEdit1, 1);
    buildHistory(); // the History tab and "Also open by" belong to the document panel
}

void TVellumark::connectStorage()
{
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { EditorPopup->popup(RichEdit1->viewport()->mapToGlobal(p)); });
    connect(Edit_RequireMentName, &QLineEdit::textEdited, this, [this] { TopicPendingSave = true; });
}

QString TVellumark::DocumentFilePath(int requirementID) const
{
    return DocumentStore::filePath(session.site, requirementID);
}

void TVellumark::ClearLoadedDocument()
{
    // Nothing shown may be edited, saved, restored or replied to under the key of another document.
    CurrentDocumentID = 0;
    if (SearchUi)
        SearchUi->forgetDocument();
    RichEdit1->setEnabled(false);
    RichEdit1->clear();
    RichEdit1->setModified(false);
    Edit_RequireMentName->setModified(false);
    TopicPendingSave = false;
    Edit_RequireMentName->setEnabled(false);
    Combo_Owner->setEnabled(false);
    Label_AlsoOpenBy->hide();
    ClearHistoryList();
    {
        const QSignalBlocker block(DiscTree);
        DiscTree->clear();
    }
    ClearDiscussionReadout();
}

void TVellumark::LoadDocument(OutlineNode* node)
{
    HourglassCursor hourglass;
    HideSaveNotice(); // it spoke of the save of the document shown before
    const TReqRec* rec = node->reqRec();
    if (!rec)
        return;
    const int id = rec->RequirementID;
    // The previous document goes first: a read that fails below must leave nothing of it editable
    // under this document's key.
    ClearLoadedDocument();
    QDateTime bodySaved;
    QString bodySavedBy;
    {
        Query q(mySQLDatabase1, "Select * from Requirements where RequirementID = " + QString::number(id));
        q.open();
        if (!q.eof()) {
            const QString name = q.text("RequirementName");
            const QString version = q.text("Version");
            const QString status = q.text("Status");
            const QString priority = q.text("Priority");
            const QString owner = q.text("Owner");
            // For the history's notice only: an old row's NULL here must not stop the load.
            bodySaved = q.value("BodySaved").toDateTime();
            bodySavedBy = q.value("BodySavedBy").toString();
            CurrentDocumentID = id; // the topic's node follows the field
            Edit_RequireMentName->setText(name);
            Edit_RequireMentName->setModified(false);
            Edit_Version->setText(version);
            Combo_STATUS->setEditText(status);
            Combo_Priority->setEditText(priority);
            const QSignalBlocker block(Combo_Owner);
            Combo_Owner->setEditText(owner);
        }
    }
    // A document whose row is gone is still looked up by its key: its body may be there.
    CurrentDocumentID = id;
    const QString ownerText = Combo_Owner->currentText();

    if (DocumentsAsFiles) {
        const QString path = DocumentFilePath(id);
        QFile file(path);
        if (!file.exists())
            showMissingBody(RichEdit1, "Document not found in shared folder:" + path);
        else if (!file.open(QIODevice::ReadOnly))
            showMissingBody(RichEdit1, "Document could not be read: Cannot read " + path + ": " + file.errorString());
        else
            showBody(file.readAll());
    }
    else {
        Query q(mySQLDatabase1, "Select ObjectID from Req_Objects where RequirementID = " + QString::number(id));
        q.open();
        if (q.eof()) {
            showMissingBody(RichEdit1, "Document Not found in Central Database");
        }
        else {
            SelectRTFQuery.bindInteger("RequirementID", id);
            SelectRTFQuery.open();
            const QByteArray body = SelectRTFQuery.bytes("Document");
            SelectRTFQuery.close();
            showBody(body);
        }
    }
    RichEdit1->setModified(false);

    if (ownerText.toUpper() == CurrentUser.toUpper()) {
        Query q(mySQLDatabase1, "select * from ProjectMembers where projectID=" + QString::number(CurrentProjectID) +
                                    " order by username");
        q.open();
        const QSignalBlocker block(Combo_Owner);
        if (q.rowCount() > 0) {
            Combo_Owner->clear();
            for (; !q.eof(); q.next())
                Combo_Owner->addItem(q.text("username").toUpper());
        }
        Combo_Owner->setEditText(ownerText);
        Edit_RequireMentName->setEnabled(true);
        Combo_Owner->setEnabled(true);
    }
    But_Disc_RefreshClick();
    DocumentLoaded(bodySaved, bodySavedBy);
}

// Puts a stored body into the editor and enables it. A body that cannot be read is shown as a line
// in the disabled editor instead: saving over it would destroy it. An empty value (written by other
// tools or imports) is an empty document.
void TVellumark::showBody(const QByteArray& bytes)
{
    QString error;
    if (!bytes.isEmpty() && !RichEdit1->loadBody(bytes, &error)) {
        showMissingBody(RichEdit1, "Document could not be read: " + error);
        return;
    }
    if (bytes.isEmpty())
        RichEdit1->clear();
    // No full layout here: the editor lays out the part in view first and the rest as needed, which
    // keeps a large body editable at once (laying out 16 MB of text takes seconds).
    RichEdit1->setEnabled(true);
    RichEdit1CurTextStyleChanged();
    RichEdit1CurParaStyleChanged();
}

std::optional<History::DocumentRow> TVellumark::LockDocumentRow()
{
    const QString id = QString::number(CurrentDocumentID);
    // Locks the row and its body row until the save ends, so two saves of one document keep both
    // bodies. One statement answers whether the document and its body row exist, who saved the body
    // last and how many versions are kept.
    Query q(mySQLDatabase1, "select r.RequirementName, r.BodySaved, r.BodySavedBy, o.ObjectID, "
                            "(select count(*) from req_history where RequirementID = " +
                                id +
                                ") as Versions from Requirements r left join Req_Objects o on o.RequirementID = "
                                "r.RequirementID where r.RequirementID = " +
                                id + " order by o.ObjectID limit 1 for update");
    q.open();
    if (q.eof())
        return std::nullopt;
    History::DocumentRow row;
    row.topic = q.text("RequirementName");
    row.bodySaved = q.dateTime("BodySaved");
    row.bodySavedBy = q.text("BodySavedBy");
    row.objectID = q.isNull("ObjectID") ? 0 : int(q.integer("ObjectID"));
    row.versions = int(q.integer("Versions"));
    return row;
}

// Whatever stops it, a save that leaves the edits in the editor says that they are safe there.
bool TVellumark::SaveDocument()
try {
    HourglassCursor hourglass;
    if (CurrentDocumentID == 0)
        return true;
    const bool topicChanged = Edit_RequireMentName->isModified();
    // A disabled editor shows a message line, not a body.
    const bool bodyChanged = RichEdit1->isModified() && RichEdit1->isEnabled();
    if (!topicChanged && !bodyChanged)
        return true;

    const QString id = QString::number(CurrentDocumentID);
    QByteArray body;
    if (bodyChanged)
        body = RichEdit1->saveBody();

    // The shared folder's file takes its place only once the rows are committed: a failed commit
    // must leave it holding the body that History's rolled-back row would have kept.
    std::optional<StagedFile> bodyFile;
    QStringList notices;
    bool deleted = false;
    {
        Transaction transaction(mySQLDatabase1);
        const std::optional<History::DocumentRow> row = LockDocumentRow();
        deleted = !row;
        if (row) {
            // The body being replaced goes to the history first, in this transaction: a failed save
            // keeps none, a failed history write fails the save.
            if (bodyChanged)
                notices = KeepEarlierVersion(*row);
            {
                Query q(mySQLDatabase1,
                        "update Requirements set RequirementName = :RequirementName, Modified = now(), "
                        "ModifiedBy = :ModifiedBy" +
                            QString(bodyChanged ? ", BodySaved = now(), BodySavedBy = :BodySavedBy" : "") +
                            " where RequirementID = " + id);
                q.bindText("RequirementName", Edit_RequireMentName->text());
                q.bindText("ModifiedBy", CurrentUser);
                if (bodyChanged)
                    q.bindText("BodySavedBy", CurrentUser);
                q.exec();
            }
            LogActivity("UPD_DOC", CurrentUser, CurrentProjectID, CurrentCatagoryID, CurrentDocumentID, 0);
            if (bodyChanged) {
                if (DocumentsAsFiles) {
                    bodyFile.emplace(DocumentFilePath(CurrentDocumentID), "The document");
                    bodyFile->write(body);
                }
                else {
                    storeBodyRow(body);
                }
            }
            if (KeepsSearchIndex)
                searchIndex().documentSaved(CurrentDocumentID, CurrentProjectID, Edit_RequireMentName->text(),
                                            bodyChanged ? &body : nullptr);
            transaction.commit();
        }
    }
    if (deleted) // asked with no transaction open: nothing waits on the user's answer
        return DocumentDeletedElsewhere();
    TopicPendingSave = false;
    // The rows are in; a file that cannot take its place leaves the editor modified for another try.
    if (bodyFile)
        bodyFile->commit();
    if (bodyChanged)
        RichEdit1->setModified(false);
    DocumentSaved(bodyChanged, notices);
    return true;
}
catch (AppError& e) {
    if (HasPendingDocumentChanges())
        e.setConsequence(QStringLiteral("Your changes are still in the editor and will be saved at the next try."));
    throw;
}

void TVellumark::storeBodyRow(const QByteArray& body)
{
    WriteBodyCopy(body);
    // That the body row exists was checked with the select.
    mySQLQuery2.bindBlob("doc", body);
    mySQLQuery2.bindInteger("reqID", CurrentDocumentID);
    try {
        mySQLQuery2.exec();
    }
    catch (...) {
        mySQLQuery2.setSql(mySQLQuery2.sql()); // let go of the body
        throw;
    }
    mySQLQuery2.setSql(mySQLQuery2.sql());
}

void TVellumark::WriteBodyCopy(const QByteArray& body)
{
    // Only a copy: the statement sends the bytes from memory. Workstations sharing a program folder
    // share this file too, so one holding it must not stop another's save.
    const QString temp = WorkDir + "prmOut.rvf";
    QFile::remove(temp);
    try {
        writeFileOrThrow(temp, body, "The copy of the document");
    }
    catch (const FileError& e) {
        LogStatus(e.text());
    }
}

bool TVellumark::DocumentDeletedElsewhere()
{
    if (!Dialogs::instance().confirmYesNo("This document was deleted on another workstation. Discard your changes?",
                                          "Confirm"))
        return false;
    RichEdit1->setModified(false);
    Edit_RequireMentName->setModified(false);
    TopicPendingSave = false;
    return true;
}

bool TVellumark::HasPendingDocumentChanges() const
{
    return CurrentDocumentID != 0 && (TopicPendingSave || (RichEdit1->isModified() && RichEdit1->isEnabled()));
}

bool TVellumark::SaveBeforeLeaving()
{
    if (!HasPendingDocumentChanges())
        return true;
    try {
        return SaveDocument();
    }
    catch (const AppError& e) {
        return Dialogs::instance().confirmYesNo("Your changes to the document \"" + Edit_RequireMentName->text() +
                                                    "\" could not be saved:\n" + e.text() + "\n\nQuit anyway?",
                                                "Confirm");
    }
}

void TVellumark::Save1Click()
{
    SaveDocument();
}

void TVellumark::btnSaveClick()
{
    SaveDocument();
}
