// The document panel's body editor, and loading and saving a document: its row in `requirements`
// and its body, kept in `req_objects` or as a file in the shared documents folder.
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "documents/DocumentStore.h"
#include "documents/FileWrite.h"
#include "platform/Dialogs.h"
#include "platform/HourglassCursor.h"
#include "richview/RichEditor.h"
#include "richview/Ruler.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QVBoxLayout>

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

void TVellumark::LoadDocument(OutlineNode* node)
{
    HourglassCursor hourglass;
    HideSaveNotice(); // it spoke of the save of the document shown before
    const TReqRec* rec = node->reqRec();
    if (!rec)
        return;
    const int id = rec->RequirementID;
    QDateTime modified;
    QString modifiedBy;
    {
        Query q(mySQLDatabase1, "Select * from Requirements where RequirementID = " + QString::number(id));
        q.open();
        CurrentDocumentID = id;
        if (!q.eof()) {
            const QString name = q.text("RequirementName");
            const QString version = q.text("Version");
            const QString status = q.text("Status");
            const QString priority = q.text("Priority");
            const QString owner = q.text("Owner");
            // For the history's notice only: an old row's NULL here must not stop the load.
            modified = q.value("Modified").toDateTime();
            modifiedBy = q.value("ModifiedBy").toString();
            Edit_RequireMentName->setText(name);
            Edit_Version->setText(version);
            Combo_STATUS->setEditText(status);
            Combo_Priority->setEditText(priority);
            const QSignalBlocker block(Combo_Owner);
            Combo_Owner->setEditText(owner);
        }
    }
    const QString ownerText = Combo_Owner->currentText();
    ClearDiscussionReadout();

    // A body that is not shown is never saved, so the editor starts clean in every case.
    TopicPendingSave = false;
    if (DocumentsAsFiles) {
        const QString path = DocumentFilePath(id);
        if (QFile::exists(path))
            showBody(path, {});
        else
            showMissingBody(RichEdit1, "Document not found in shared folder:" + path);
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
            showBody({}, body);
        }
    }
    RichEdit1->setModified(false);
    Edit_RequireMentName->setModified(false);

    if (ownerText.toUpper() == CurrentUser.toUpper()) {
        Edit_RequireMentName->setEnabled(true);
        Combo_Owner->setEnabled(true);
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
    }
    else {
        Edit_RequireMentName->setEnabled(false);
        Combo_Owner->setEnabled(false);
    }
    But_Disc_RefreshClick();
    DocumentLoaded(modified, modifiedBy);
}

// Puts a body (from a file when path is given, else from bytes) into the enabled editor. A body that
// cannot be read is shown as a line in the disabled editor instead: saving over it would destroy it.
void TVellumark::showBody(const QString& path, const QByteArray& bytes)
{
    RichEdit1->setEnabled(true);
    RichEdit1->clear();
    QString error;
    const bool ok = path.isEmpty() ? RichEdit1->loadBody(bytes, &error) : RichEdit1->loadBodyFile(path, &error);
    if (!ok) {
        showMissingBody(RichEdit1, "Document could not be read: " + error);
        return;
    }
    // No full layout here: the editor lays out the part in view first and the rest as needed, which
    // keeps a large body editable at once (laying out 16 MB of text takes seconds).
    RichEdit1CurTextStyleChanged();
    RichEdit1CurParaStyleChanged();
}

// Whatever stops it, a save that leaves the edits in the editor says that they are safe there.
void TVellumark::SaveDocument()
try {
    HourglassCursor hourglass;
    if (CurrentDocumentID == 0)
        return;
    const bool topicChanged = Edit_RequireMentName->isModified();
    // A disabled editor shows a message line, not a body.
    const bool bodyChanged = RichEdit1->isModified() && RichEdit1->isEnabled();
    if (!topicChanged && !bodyChanged)
        return;

    const QString id = QString::number(CurrentDocumentID);
    QByteArray body;
    if (bodyChanged)
        body = RichEdit1->saveBody();

    Transaction transaction(mySQLDatabase1);
    // The body being replaced goes to the history first, in this transaction: a failed save keeps
    // none, a failed history write fails the save.
    const QStringList notices = bodyChanged ? KeepEarlierVersion() : QStringList();
    {
        Query q(mySQLDatabase1, "update Requirements set RequirementName = :RequirementName, Modified = now(), "
                                "ModifiedBy = :ModifiedBy where RequirementID = " +
                                    id);
        q.bindText("RequirementName", Edit_RequireMentName->text());
        q.bindText("ModifiedBy", CurrentUser);
        q.exec();
    }
    LogActivity("UPD_DOC", CurrentUser, CurrentProjectID, CurrentCatagoryID, CurrentDocumentID, 0);

    if (bodyChanged) {
        if (DocumentsAsFiles) {
            writeFileOrThrow(DocumentFilePath(CurrentDocumentID), body, "The document");
        }
        else {
            // The bytes sent are the ones just made: the temporary file lives in a folder that other
            // workstations may share.
            const QString temp = WorkDir + "prmOut.rvf";
            QFile::remove(temp);
            writeFileOrThrow(temp, body, "The temporary file");
            // That the body row exists was checked with the history's select.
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
    }
    transaction.commit();
    TopicPendingSave = false;
    if (bodyChanged)
        RichEdit1->setModified(false);
    DocumentSaved(bodyChanged, notices);
}
catch (AppError& e) {
    if (HasPendingDocumentChanges())
        e.setConsequence(QStringLiteral("Your changes are still in the editor and will be saved at the next try."));
    throw;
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
        SaveDocument();
        return true;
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
