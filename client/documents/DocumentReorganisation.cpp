// Renaming, re-owning, moving and deleting documents.
#include "app/TVellumark.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"
#include "richview/RichEditor.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QTabWidget>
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

// The rows of a document that go with it, in the order they are deleted.
const char* const DocumentTables[] = {"Requirements", "Req_Objects", "Req_Messages", "msg_state", "Attachments"};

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
            runGuarded([this] { Tab_DetailsShow(); });
        return false;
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
        Transaction transaction(mySQLDatabase1);
        DeleteChildDocuments(2, CurrentDocumentID);
        const QString id = QString::number(CurrentDocumentID);
        for (const char* sql :
             {"delete from Requirements where RequirementID = ", "delete from Req_Objects where RequirementID = ",
              "delete from Req_Messages where RequirementID = ", "delete from msg_state where RequirementID = ",
              "delete from Attachments where requirementID = "})
            Query(mySQLDatabase1, sql + id).exec();
        transaction.commit();
    }

    // The document is gone: edits still pending in the panel have nowhere to go.
    RichEdit1->setModified(false);
    Edit_RequireMentName->setModified(false);
    TopicPendingSave = false;
    // Selects a neighbour, whose panel is shown.
    delete node;
}

void TVellumark::DeleteChildDocuments(int mode, int parentID)
{
    HourglassCursor hourglass;
    Transaction transaction(mySQLDatabase1);

    // The sub-tree, one level per statement. Keys seen before are skipped, so rows whose parents
    // run in a circle cannot keep the walk going (nor take the parent document itself).
    QList<QList<int>> levels;
    QSet<int> seen;
    if (mode == 2)
        seen.insert(parentID);
    auto collect = [&](Query& q, QList<int>& into) {
        q.open();
        for (; !q.eof(); q.next()) {
            const int id = int(q.integer("RequirementID"));
            if (!seen.contains(id)) {
                seen.insert(id);
                into << id;
            }
        }
    };
    {
        const QString parent = QString::number(parentID);
        Query q(mySQLDatabase1, mode == 1 ? "select * from requirements where level = 2 and parentid=" + parent
                                          : "select * from requirements where level > 2 and parentid=" + parent);
        QList<int> top;
        collect(q, top);
        levels << top;
    }
    while (!levels.last().isEmpty()) {
        QList<int> below;
        forEachChunk(levels.last(), [&](const QString& keys) {
            Query q(mySQLDatabase1,
                    "select RequirementID from requirements where level > 2 and parentid in (" + keys + ")");
            collect(q, below);
        });
        levels << below;
    }

    // Deepest first, as a walk of the tree would delete them.
    QList<int> keys;
    for (auto it = levels.crbegin(); it != levels.crend(); ++it)
        keys << *it;
    for (const char* table : DocumentTables)
        forEachChunk(keys, [&](const QString& list) {
            Query(mySQLDatabase1, QStringLiteral("delete from %1 where RequirementID in (%2)").arg(table, list)).exec();
        });
    transaction.commit();
}
