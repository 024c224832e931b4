// The Attachments tab: web addresses and file paths attached to the document in the panel, added
// through the attachment window, deleted from the list's menu and opened by a double click.
#include "activity/Attachments.h"

#include "activity/AttachmentOpening.h"
#include "activity/TDialog_attach.h"
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"
#include "platform/Shell.h"

#include <QDate>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

namespace {
// The order must match the header labels in buildAttachmentsTab and the text lists passed to
// addItem, since both fill the columns by position.
enum Column { Reference, Description, Created, Owner, AttachID };
// Both roles are stored on the Reference column, so they must be read back with that column. The
// kind decides how a double click opens the line, and the document number tells Delete2Click whose
// flag to update.
constexpr int KindRole = Qt::UserRole;
constexpr int DocumentRole = Qt::UserRole + 1;

// Passing the list to the constructor appends the line and gives the list ownership, so the
// returned pointer is valid only until the list is cleared or the line is deleted.
QTreeWidgetItem* addItem(TVellumark& m, int kind, int documentID, const QStringList& texts)
{
    auto* item = new QTreeWidgetItem(m.ListView1, texts);
    item->setIcon(Reference, m.ImageList1.icon(kind == 0 ? OutlineImage::AttachmentUrl : OutlineImage::AttachmentFile));
    item->setData(Reference, KindRole, kind);
    item->setData(Reference, DocumentRole, documentID);
    return item;
}

// The list allows a single selection, so the first entry is the only one. Callers must handle
// null, which means nothing is selected.
QTreeWidgetItem* selectedItem(const QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}
} // namespace

void buildAttachmentsTab(TVellumark& m)
{
    m.Tab_Attachments->layout()->setContentsMargins(12, 12, 12, 12);
    QTreeWidget* list = m.ListView1;
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels({"Reference:", "Description:", "Created:", "Owner:", "AttachID"});
    list->header()->setStretchLastSection(false);
    // Only the first four columns get a width; AttachID keeps the default one.
    const int widths[] = {250, 150, 70, 130};
    for (int c = 0; c < 4; ++c)
        list->setColumnWidth(c, widths[c]);
    list->setStyleSheet("QTreeView::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }");

    QObject::connect(list, &QTreeWidget::itemDoubleClicked, &m, guarded([&m] { m.ListView1DblClick(); }));
    // Rows are read each time the user switches to this tab. The signal fires only when the
    // current tab changes, so it does not reload a tab that is already in front.
    QObject::connect(m.Tab_Control, &QTabWidget::currentChanged, &m, guarded([&m] {
                         if (m.Tab_Control->currentWidget() == m.Tab_Attachments)
                             m.AttachmentsShow();
                     }));
}

// Rebuilds the list from the database for the current document. The repaint shows the emptied list
// at once, before the query runs. AttachmentsListDocumentID records whose rows are shown, and
// AddAttachment compares against it before adding a line, so it has to be set whenever the list is
// refilled.
void TVellumark::AttachmentsShow()
{
    HourglassCursor hourglass;
    ListView1->clear();
    ListView1->repaint();
    AttachmentsListDocumentID = CurrentDocumentID;
    Query q(mySQLDatabase1, "select * from attachments where requirementID = " + QString::number(CurrentDocumentID));
    q.open();
    for (; !q.eof(); q.next())
        addItem(*this, int(q.integer("FileType")), int(q.integer("RequirementID")),
                {q.text("Link"), q.text("Description"), q.text("Created"), q.text("Owner"), q.text("AttachID")});
}

// Both add commands share one window, which keeps whatever state its last use left. Each command
// therefore sets the kind, the captions, the fields and the visibility of Browse; a setting made
// in only one of them would carry over into the other. The kind set here is the one later stored
// with the row.
void TVellumark::AddReference1Click()
{
    TDialog_attach* d = w.Dialog_attach;
    d->show();
    d->raise();
    d->Button3->hide();
    d->AttachKind = 0;
    d->Button1->setText("Add Site");
    d->Label2->setText("Website URL:");
    d->Edit1->setText("http://");
    d->Edit2->setText("Website");
}

// The counterpart of AddReference1Click for files: kind 1, with Browse shown and an empty path
// field.
void TVellumark::AddFile1Click()
{
    TDialog_attach* d = w.Dialog_attach;
    d->show();
    d->raise();
    d->Button3->show();
    d->AttachKind = 1;
    d->Button1->setText("Add File");
    d->Label2->setText("Document: (path\\filename.ext)");
    d->Edit1->clear();
    d->Edit2->setText("Document");
}

// Greyed in the menu; nothing to do.
void TVellumark::AddText1Click() {}
void TVellumark::Rename1Click() {}

// Stores one attachment and returns true once the transaction has run. False means that no
// document was shown and nothing was written, which the add window takes as a signal to stay open.
// The reference is not checked here; planAttachmentOpening judges it when the line is opened.
bool TVellumark::AddAttachment(int kind, const QString& reference, const QString& description)
{
    // The window stays open while the user moves about the outline: the row goes to the document
    // the panel shows at this moment, or nowhere. The panel is hidden also when only the content
    // area around it is.
    if (CurrentDocumentID <= 0 || !Pan_Req_Panel->isVisibleTo(this)) {
        Dialogs::instance().showMessage("Select a document first.");
        return false;
    }
    // One copy serves the insert, the flag and the later comparison with the list, so all three
    // refer to the same document.
    const int document = CurrentDocumentID;
    QString link = reference;
    // File paths are stored with forward slashes, which Qt accepts as separators on every
    // platform: "C:\docs\a.pdf" is kept as "C:/docs/a.pdf". Web addresses stay as typed.
    if (kind == 1)
        link.replace('\\', '/');
    const QDate today = QDate::currentDate();
    {
        // The row and the document's attachments flag change in one transaction, so the flag
        // cannot be left behind by a failed second statement. Typed text is bound; only integers
        // are joined into the SQL.
        runInTransaction(mySQLDatabase1, [&] {
            Query q(mySQLDatabase1,
                    "insert into Attachments (RequirementID, Link, Description, Owner, Created, FileType) "
                    "values (" +
                        QString::number(document) + ", :Link, :Description, :Owner, :Created, " +
                        QString::number(kind) + ")");
            q.bindText("Link", link);
            q.bindText("Description", description);
            q.bindText("Owner", CurrentUser);
            q.bind("Created", today);
            q.exec();
            q.setSql("Update Requirements set attachments = 1 where RequirementID=" + QString::number(document));
            q.exec();
        });
    }
    // Only a stored row gets its line, and only in the list of its own document.
    if (AttachmentsListDocumentID == document)
        addItem(*this, kind, document,
                {link, description, QLocale::system().toString(today, QLocale::ShortFormat), CurrentUser, "NEW"});
    return true;
}

// Deletes the selected attachment after a question, then recomputes the document's flag. Nothing
// selected, a line without a usable number or a "No" ends it before the database is touched.
void TVellumark::Delete2Click()
{
    QTreeWidgetItem* item = selectedItem(ListView1);
    if (!item)
        return;
    const QString id = item->text(AttachID);
    // A line added in this session has no number until the list is read again.
    if (id.toUpper() == QLatin1String("NEW") || id.isEmpty())
        return;
    bool numeric = false;
    const int attachID = id.toInt(&numeric);
    if (!numeric)
        return;
    if (!Dialogs::instance().confirmYesNo("Are you sure you want to delete this Attachment?", "Confirm"))
        return;
    // The document comes from the line, not from CurrentDocumentID, because the list may still
    // show the rows of a document selected earlier.
    const QString document = QString::number(item->data(Reference, DocumentRole).toInt());
    {
        runInTransaction(mySQLDatabase1, [&] {
            // The delete must come before the update, whose subquery counts what remains: with two
            // rows the flag stays 1, and after the last one it becomes 0.
            Query q(mySQLDatabase1, "Delete from Attachments where AttachID=" + QString::number(attachID));
            q.exec();
            // What the server holds decides, not this list: another workstation may have added one.
            q.setSql("Update Requirements set attachments = exists (select 1 from Attachments where RequirementID = " +
                     document + ") where RequirementID=" + document);
            q.exec();
        });
    }
    // Deleting the item also takes it out of the list. It comes after the transaction, so an
    // exception there leaves the line in place.
    delete item;
}

// Works on the selected line, not on the item the signal reports. Relative file paths are resolved
// against the process's working directory. An Open plan and a confirmed one both reach the call at
// the end, while a refusal or a "No" returns first.
void TVellumark::ListView1DblClick()
{
    const QTreeWidgetItem* item = selectedItem(ListView1);
    if (!item)
        return;
    const AttachmentOpening plan =
        planAttachmentOpening(item->data(Reference, KindRole).toInt(), item->text(Reference), QDir::currentPath());
    switch (plan.action) {
    case AttachmentOpening::Action::Refuse:
        Dialogs::instance().showMessage(plan.text);
        return;
    case AttachmentOpening::Action::Confirm:
        if (!Dialogs::instance().confirmYesNo(plan.text, "Confirm"))
            return;
        break;
    case AttachmentOpening::Action::Open:
        break;
    }
    Shell::instance().open(plan.target);
}
