// Renaming, re-owning, moving and deleting documents.
#include "app/TVellumark.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "history/History.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"
#include "richview/RichEditor.h"
#include "search/SearchIndex.h"

#include <QComboBox>
#include <QDropEvent>
#include <QMultiHash>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

namespace {
// Lets a handler see a widget's events first; the widget's own handling follows unless it answers true.
class EventHook : public QObject {
public:
    EventHook(QObject* target, std::function<bool(QEvent*)> handler) : QObject(target), m_handler(std::move(handler))
    {
        target->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override { return m_handler(e); }

private:
    std::function<bool(QEvent*)> m_handler;
};

// Keys per statement when a deletion names its rows: long enough to keep round trips few, short
// enough to stay far below the server's packet limit.
constexpr qsizetype KeysPerStatement = 1000;

// The rows of a document that go with it, in the order they are deleted (its earlier versions last).
const char* const DocumentTables[] = {"Requirements", "Req_Objects", "Req_Messages",
                                      "msg_state",    "Attachments", "req_history"};

QString keyList(const QList<int>& keys, qsizetype from, qsizetype count)
{
    QStringList parts;
    parts.reserve(count);
    for (qsizetype i = from; i < from + count; ++i)
        parts << QString::number(keys[i]);
    return parts.join(',');
}

// Calls f with each chunk of keys as a comma-separated list.
void forEachChunk(const QList<int>& keys, const std::function<void(const QString&)>& f)
{
    for (qsizetype i = 0; i < keys.size(); i += KeysPerStatement)
        f(keyList(keys, i, std::min(KeysPerStatement, keys.size() - i)));
}

bool isOwnPart(OutlineTree::Part part)
{
    return part == OutlineTree::Part::StateIcon || part == OutlineTree::Part::Icon || part == OutlineTree::Part::Label;
}
} // namespace

void TVellumark::connectReorganisation()
{
    // Every change of the topic renames the node. The owner is written on the user's own changes only,
    // picked or typed, never when the load fills the combo.
    connect(Edit_RequireMentName, &QLineEdit::textChanged, this, guarded([this] { Edit_RequireMentNameChange(); }));
    connect(Combo_Owner, &QComboBox::textActivated, this, guarded([this] { Combo_OwnerChange(); }));
    connect(Combo_Owner->lineEdit(), &QLineEdit::textEdited, this, guarded([this] { Combo_OwnerChange(); }));
    new EventHook(Tab_Details, [this](QEvent* e) {
        if (e->type() == QEvent::Show)
            runGuardedEvent([this] { Tab_DetailsShow(); });
        return false;
    });

    // The tree starts a drag of the selected node by itself; the drop is ours. The view never sees the
    // drag events (it would move or insert items itself), and the drop action it is told afterwards is
    // never a move, which would make it remove the selected rows.
    ProjectTree->setDragEnabled(true);
    ProjectTree->setDragDropMode(QAbstractItemView::DragDrop);
    ProjectTree->viewport()->setAcceptDrops(true);
    new EventHook(ProjectTree->viewport(), [this](QEvent* e) {
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* d = static_cast<QDragMoveEvent*>(e);
            bool accept = false;
            if (d->source() == ProjectTree) {
                if (e->type() == QEvent::DragEnter)
                    runGuardedEvent([this] { ProjectTreeStartDrag(); });
                runGuardedEvent([&] { accept = ProjectTreeDragOver(d->position().toPoint()); });
            }
            if (accept)
                d->acceptProposedAction();
            else
                d->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            bool moved = false;
            if (d->source() == ProjectTree)
                runGuardedEvent([&] { moved = ProjectTreeDragDrop(d->position().toPoint()); });
            if (moved) {
                d->setDropAction(Qt::CopyAction);
                d->accept();
            }
            else {
                d->ignore();
            }
            return true;
        }
        default:
            return false;
        }
    });
}

void TVellumark::Edit_RequireMentNameChange()
{
    // The field belongs to the document in the panel: only that document's node follows it (the
    // field also changes when another node is selected, or when the panel is emptied).
    OutlineNode* node = ProjectTree->currentNode();
    TReqRec* rec = node ? node->reqRec() : nullptr;
    if (!rec || node->level() < 2 || rec->RequirementID != CurrentDocumentID)
        return;
    const QString topic = Edit_RequireMentName->text();
    node->setText(0, topic);
    rec->RequirementName = topic;
}

void TVellumark::Combo_OwnerChange()
{
    if (CurrentDocumentID == 0)
        return;
    const QString owner = Combo_Owner->currentText();
    Query q(mySQLDatabase1,
            "update Requirements set Owner = :Owner where RequirementID = " + QString::number(CurrentDocumentID));
    q.bindText("Owner", owner);
    q.exec();
    OutlineNode* node = ProjectTree->currentNode();
    if (TReqRec* rec = node ? node->reqRec() : nullptr; rec && rec->RequirementID == CurrentDocumentID)
        rec->Owner = owner;
}

void TVellumark::Tab_DetailsShow()
{
    Combo_Owner->setEnabled(Combo_Owner->currentText().toUpper() == CurrentUser.toUpper());
}

bool TVellumark::ConfirmYesNo(const QString& question)
{
    return Dialogs::instance().confirmYesNo(question, "Confirm");
}

void TVellumark::Delete1Click()
{
    OutlineNode* node = ProjectTree->currentNode();
    const TReqRec* rec = node ? node->reqRec() : nullptr;
    // The owner test reads the panel, so the panel must show the selected document.
    if (!rec || node->level() < 2 || rec->RequirementID != CurrentDocumentID)
        return;
    if (Combo_Owner->currentText().toUpper() != CurrentUser.toUpper()) {
        Dialogs::instance().showMessage("Only the Document Owner can delete it");
        return;
    }
    if (!ConfirmYesNo("Are you sure you want to delete this Document and all subdocuments?"))
        return;

    {
        HourglassCursor hourglass;
        const QList<int> deleted = runInTransaction(mySQLDatabase1, [&] {
            // The document's own rows go in the same statements as its sub-documents'.
            QList<int> deleted = DeleteChildDocuments(2, CurrentDocumentID, true);
            searchIndex().documentsDeleted(deleted);
            return deleted;
        });
        RemoveVersionFiles(deleted);
    }

    ClearDocumentPanel();
    // Taken out of the outline while still whole: the view then selects a neighbour, whose panel is
    // shown, and the selection handler is told of a whole node left, not of one half destroyed.
    QTreeWidgetItem* parent = node->parent(); // a document always has one
    delete parent->takeChild(parent->indexOfChild(node));
}

void TVellumark::ClearDocumentPanel()
{
    // The panel's document is gone (deleted, or the user left): edits still pending have nowhere to
    // go, and nothing shown of it may be saved, restored or attached to.
    ClearLoadedDocument(); // a load enables the editor again
    HideSaveNotice();
    {
        const QSignalBlocker b1(Edit_RequireMentName), b2(Combo_Owner), b3(Edit_Version), b4(Combo_STATUS),
            b5(Combo_Priority);
        Edit_RequireMentName->setText(QString()); // clear() would mark it as edited
        Combo_Owner->clear();
        Combo_Owner->setEditText("Select....");
        Edit_Version->setText("1.0");
        Combo_STATUS->setCurrentIndex(0);
        Combo_Priority->setCurrentIndex(0);
    }
    Label_AlsoOpenBy->clear();
    ListView1->clear();
    AttachmentsListDocumentID = 0;
}

void TVellumark::RemoveVersionFiles(const QList<int>& documents)
{
    // A file left behind is only clutter: no row refers to it any more.
    for (const QString& path : History::removeVersionFiles(session.site.documentsDir, documents))
        LogStatus("An earlier version's file could not be removed: " + path);
}

QList<int> TVellumark::DeleteChildDocuments(int mode, int parentID, bool withParent)
{
    HourglassCursor hourglass;
    return runInTransaction(mySQLDatabase1, [&] {
        // The whole sub-tree in one statement, as (document, parent) pairs; the levels are found in
        // memory. Keys seen before are skipped, so rows whose parents run in a circle cannot keep the
        // walk going (nor take the parent document itself); the union stops the server's walk there.
        const QString parent = QString::number(parentID);
        struct Child {
            int id, level;
        };
        QMultiHash<int, Child> children; // parent key -> its documents
        {
            // A sub-document added a moment ago on another workstation goes too.
            Query q(mySQLDatabase1,
                    "with recursive tree (RequirementID, ParentID, Level) as (select RequirementID, ParentID, Level from "
                    "requirements where " +
                        QString(mode == 1 ? "level = 2" : "level > 2") + " and parentid=" + parent +
                        " union select r.RequirementID, r.ParentID, r.Level from requirements r join tree on "
                        "r.ParentID = tree.RequirementID where r.level > 2) select RequirementID, ParentID, Level "
                        "from tree");
            q.openLatest();
            const int idColumn = q.column("RequirementID"), parentColumn = q.column("ParentID"),
                      levelColumn = q.column("Level");
            for (; !q.eof(); q.next())
                children.insert(int(q.integer(parentColumn)),
                                Child{int(q.integer(idColumn)), int(q.integer(levelColumn))});
        }
        QList<QList<int>> levels;
        QSet<int> seen;
        if (mode == 2)
            seen.insert(parentID);
        QList<int> level{parentID};
        for (bool top = true;; top = false) {
            QList<int> below;
            for (const int id : level) {
                // Under a category only its own documents (level 2) are its children: a category and a
                // document may share a key number.
                QList<int> own;
                for (const Child& c : children.values(id))
                    if (top && mode == 1 ? c.level == 2 : c.level > 2)
                        own << c.id;
                // The server answers in no set order; each parent's documents go in key order.
                std::sort(own.begin(), own.end());
                for (const int child : own)
                    if (!seen.contains(child)) {
                        seen.insert(child);
                        below << child;
                    }
            }
            if (below.isEmpty())
                break;
            levels << below;
            level = below;
        }

        // Deepest first, as a walk of the tree would delete them; the parent document last.
        QList<int> keys;
        for (auto it = levels.crbegin(); it != levels.crend(); ++it)
            keys << *it;
        if (mode == 2 && withParent)
            keys << parentID;
        // Every table's rows of a chunk of keys together, sent with the transaction's next statement.
        forEachChunk(keys, [&](const QString& list) {
            QStringList statements;
            for (const char* table : DocumentTables)
                statements << QStringLiteral("delete from %1 where RequirementID in (%2)").arg(table, list);
            Query(mySQLDatabase1, statements.join(";\n")).execLater();
        });
        return keys;
    });
}

void TVellumark::ProjectTreeStartDrag()
{
    // Nothing to prepare: the dragged node is the selected one, read when it is dropped.
}

bool TVellumark::ProjectTreeDragOver(const QPoint&)
{
    return true;
}

bool TVellumark::ProjectTreeDragDrop(const QPoint& pos)
{
    OutlineNode* dragged = ProjectTree->currentNode();
    if (!dragged)
        return false;
    if (dragged->level() < 2) {
        Dialogs::instance().showMessage("Catagories cannot be moved.");
        return false;
    }
    const OutlineTree::Hit hit = ProjectTree->hitTest(pos);
    OutlineNode* target = hit.node;
    if (!target)
        return false;
    if (target->level() == 0) {
        Dialogs::instance().showMessage("You cannot drop documents into the Project root folder");
        return false;
    }
    if (!isOwnPart(hit.part))
        return false;
    // Onto itself or its own sub-tree the document would become its own ancestor.
    for (const OutlineNode* n = target; n; n = n->parentNode())
        if (n == dragged)
            return false;
    TReqRec* rec = dragged->reqRec();
    const TProjRec* targetCat = target->projRec();
    const TReqRec* targetDoc = target->reqRec();
    const int newLevel = target->level() + 1;
    if (!rec || (newLevel == 2 ? !targetCat : !targetDoc))
        return false;
    const int newParent = newLevel == 2 ? targetCat->CatagoryID : targetDoc->RequirementID;
    // The row first: a refused update leaves the outline as it is stored.
    Query(mySQLDatabase1, "Update Requirements set level=" + QString::number(newLevel) +
                              ", Parentid=" + QString::number(newParent) +
                              " where requirementID=" + QString::number(rec->RequirementID))
        .exec();
    rec->ParentID = newParent;
    {
        // The dragged node stays selected, so the panel keeps showing it and nothing is saved or loaded.
        const QSignalBlocker block(ProjectTree);
        QTreeWidgetItem* from = dragged->parent();
        from->takeChild(from->indexOfChild(dragged));
        target->addChild(dragged);
        target->setExpanded(true);
        ProjectTree->setCurrentItem(dragged);
    }
    ProjectTree->viewport()->update();
    return true;
}
