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
#include "richview/Ruler.h"
#include "search/SearchCommands.h"
#include "search/SearchIndex.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSaveFile>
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
    DocumentStore store(mySQLDatabase1, session.site);
    const std::optional<StoredDocument> row = store.readDocument(id);
    if (row) {
        CurrentDocumentID = id; // the topic's node follows the field
        Edit_RequireMentName->setText(row->topic);
        Edit_RequireMentName->setModified(false);
        Edit_Version->setText(row->version);
        Combo_STATUS->setEditText(row->status);
        Combo_Priority->setEditText(row->priority);
        const QSignalBlocker block(Combo_Owner);
        Combo_Owner->setEditText(row->owner);
    }
    else {
        // Deleted on another workstation: the fields must not go on showing the document before,
        // and with no owner the topic and owner stay closed.
        Edit_RequireMentName->setText(QString());
        Edit_Version->setText(QString());
        Combo_STATUS->setEditText(QString());
        Combo_Priority->setEditText(QString());
        const QSignalBlocker block(Combo_Owner);
        Combo_Owner->setEditText(QString());
    }
    // A document whose row is gone is still looked up by its key: its body may be there.
    CurrentDocumentID = id;
    const QString ownerText = Combo_Owner->currentText();

    // Straight into the editor as it arrives: the body is never held whole besides the document.
    showBody(store.readBodySlices(id, [this](qint64 size, const BodyReader::Source& slices, QString* error) {
        return RichEdit1->loadBody(size, slices, error);
    }));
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
    DocumentLoaded(row ? row->bodySaved : QDateTime(), row ? row->bodySavedBy : QString());
}

// Enables the editor the stored body was loaded into. A body that is missing or cannot be read is
// shown as a line in the disabled editor instead: saving over it would destroy it.
void TVellumark::showBody(const StoredBody& stored)
{
    switch (stored.state) {
    case StoredBody::State::Missing:
        showMissingBody(RichEdit1, DocumentsAsFiles ? "Document not found in shared folder:" + stored.path
                                                    : QStringLiteral("Document Not found in Central Database"));
        return;
    case StoredBody::State::Unreadable:
        showMissingBody(RichEdit1, "Document could not be read: " + stored.error);
        return;
    case StoredBody::State::Found:
        break;
    }
    if (stored.size == 0)
        RichEdit1->clear();
    // No full layout here: the editor lays out the part in view first and the rest as needed, which
    // keeps a large body editable at once (laying out 16 MB of text takes seconds).
    RichEdit1->setEnabled(true);
    RichEdit1CurTextStyleChanged();
    RichEdit1CurParaStyleChanged();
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

    // A body of up to a megabyte is written whole, and the search index's share of the save is worked
    // out while the save's statements travel. A larger one is written from the editor a slice at a
    // time as it is stored, never held whole (the index takes its text from the editor).
    constexpr qsizetype WholeBodyBytes = 1 << 20;
    std::optional<RichEditor::BodySlices> slices;
    std::optional<BodyOutput> body;
    std::optional<Search::PreparedBody> indexing;
    bool copied = false;
    if (bodyChanged) {
        slices = RichEdit1->bodySlices();
        if (slices->size() <= WholeBodyBytes) {
            const QByteArray bytes = RichEdit1->saveBody();
            body.emplace(bytes);
            if (KeepsSearchIndex)
                indexing.emplace(mySQLDatabase1, CurrentDocumentID, CurrentProjectID, Edit_RequireMentName->text(),
                                 bytes);
            if (!DocumentsAsFiles)
                WriteBodyCopy(bytes);
        }
        else {
            body.emplace(
                slices->size(),
                [&](const Query::SliceSink& sink) {
                    // The copy goes along with the slices (runs again only when it did not get through).
                    std::optional<QSaveFile> copy;
                    const QString temp = WorkDir + "prmOut.rvf";
                    auto copyFailed = [&] {
                        LogStatus(QStringLiteral("The copy of the document could not be written to %1: %2")
                                      .arg(QDir::toNativeSeparators(temp), copy->errorString()));
                        copy.reset();
                    };
                    if (!DocumentsAsFiles && !copied) {
                        QFile::remove(temp);
                        copy.emplace(temp);
                        if (!copy->open(QIODevice::WriteOnly))
                            copyFailed();
                    }
                    const bool whole = slices->write(
                        [&](QByteArrayView slice) {
                            if (copy && copy->write(slice.data(), slice.size()) != slice.size())
                                copyFailed();
                            sink(slice);
                        },
                        DocumentStore::SliceBytes);
                    if (copy && whole) {
                        if (copy->commit())
                            copied = true;
                        else
                            copyFailed();
                    }
                    return whole;
                },
                [this] {
                    return BodyDocument::plainText(RichEdit1->document(), RichEdit1->saveOptions(),
                                                   Search::MaxIndexedChars);
                });
        }
    }

    DocumentStore store(mySQLDatabase1, session.site);
    // A body for the shared folder takes its file's place only once the rows are committed: a failed
    // commit must leave the file holding the body that History's rolled-back row would have kept.
    struct Saved {
        bool deleted = false;
        History::KeptVersion kept;
        DocumentStore::BodyWrite bodyWrite;
    };
    Saved saved = runInTransaction(mySQLDatabase1, [&] {
        Saved out;
        const std::optional<History::DocumentRow> row = store.lockDocument(CurrentDocumentID);
        out.deleted = !row;
        if (row) {
            // The body being replaced goes to the history first, in this transaction: a failed save
            // keeps none, a failed history write fails the save.
            if (bodyChanged)
                out.kept = KeepEarlierVersion(*row);
            LogActivity("UPD_DOC", CurrentUser, CurrentProjectID, CurrentCatagoryID, CurrentDocumentID, 0);
            store.setKeepsSearchIndex(KeepsSearchIndex);
            out.bodyWrite =
                store.saveDocument(CurrentDocumentID, *row, CurrentProjectID, Edit_RequireMentName->text(), CurrentUser,
                                   body ? &*body : nullptr, indexing ? &*indexing : nullptr);
        }
        return out;
    });
    if (saved.deleted) // asked with no transaction open: nothing waits on the user's answer
        return DocumentDeletedElsewhere();
    TopicPendingSave = false;
    // The rows are in: the version's file stays, and the files of versions dropped for room go (one
    // left behind is only clutter). A body file that cannot take its place leaves the editor
    // modified for another try.
    for (const QString& path : saved.kept.finish())
        LogStatus("An earlier version's file could not be removed: " + path);
    saved.bodyWrite.finish();
    if (bodyChanged)
        RichEdit1->setModified(false);
    DocumentSaved(bodyChanged, saved.kept.notices, saved.kept.historyID);
    return true;
}
catch (AppError& e) {
    if (HasPendingDocumentChanges())
        e.setConsequence(QStringLiteral("Your changes are still in the editor and will be saved at the next try."));
    throw;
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
