// Earlier versions of a document: kept by the save that replaces a body, listed on the History tab,
// shown read-only, compared word by word and restored into the editor.
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "documents/FileWrite.h"
#include "history/History.h"
#include "history/WordCompare.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"
#include "richview/BodyFormat.h"
#include "richview/RichEditor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTreeWidget>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace {
enum HistoryColumn { ColSaved, ColBy, ColTopic, ColSize };

QString sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

void showLine(RichEditor* viewer, const QString& line)
{
    viewer->clear();
    viewer->addLine(line, 0);
}

// The viewer is a preview beside the list: its text wraps at the pane's width, whatever page width
// the version was written for.
void fitToPane(RichEditor* viewer)
{
    BodyLayout layout;
    layout.leftMargin = layout.rightMargin = 8;
    layout.minTextWidth = 1;
    layout.maxTextWidth = 0; // as wide as the pane
    viewer->setPageLayout(layout);
}

// Shows a body in the viewer; the reading error when it cannot be read.
bool showBodyInViewer(RichEditor* viewer, const QByteArray& bytes, QString* error)
{
    // A version of a zero-length body is an empty document, as the body itself is.
    bool read = true;
    if (bytes.isEmpty())
        viewer->clear();
    else
        read = viewer->loadBody(bytes, error);
    fitToPane(viewer); // the body brought its own page
    return read;
}

QString unreadableLine(const QString& error)
{
    return QStringLiteral("This version could not be read: ") + error;
}

int historyID(const QTreeWidgetItem* item)
{
    return item->data(ColSaved, Qt::UserRole).toInt();
}

QString versionName(const QTreeWidgetItem* item)
{
    return QStringLiteral("the version of %1 by %2").arg(item->text(ColSaved), item->text(ColBy));
}
} // namespace

void TVellumark::buildHistory()
{
    ClientKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    HistoryStyles = StyleSheet::createDefault();

    // "Also open by" goes under the Details fields, in the free space of their column: across the tab
    // it would take its height from the help text beside them and cut off the help's last lines.
    Label_AlsoOpenBy = new QLabel(Tab_Details);
    Label_AlsoOpenBy->setObjectName("Label_AlsoOpenBy");
    Label_AlsoOpenBy->setTextFormat(Qt::PlainText); // other users' names, never markup
    Label_AlsoOpenBy->setWordWrap(true);
    QFont bold = Label_AlsoOpenBy->font();
    bold.setBold(true);
    Label_AlsoOpenBy->setFont(bold);
    Label_AlsoOpenBy->hide();
    auto* details = static_cast<QGridLayout*>(Tab_Details->layout());
    details->addWidget(Label_AlsoOpenBy, details->rowCount() - 1, 0, Qt::AlignTop);

    // The save notice: above the editor, wrapped rather than cut, until the next load or Dismiss.
    Pan_SaveNotice = new QFrame(Pan_Editor);
    Pan_SaveNotice->setObjectName("Pan_SaveNotice");
    Pan_SaveNotice->setFrameShape(QFrame::StyledPanel);
    Pan_SaveNotice->setAutoFillBackground(true);
    QPalette info = Pan_SaveNotice->palette();
    info.setColor(QPalette::Window, info.color(QPalette::ToolTipBase));
    info.setColor(QPalette::WindowText, info.color(QPalette::ToolTipText));
    Pan_SaveNotice->setPalette(info);
    auto* noticeRow = new QHBoxLayout(Pan_SaveNotice);
    Label_SaveNotice = new QLabel(Pan_SaveNotice);
    Label_SaveNotice->setObjectName("Label_SaveNotice");
    Label_SaveNotice->setTextFormat(Qt::PlainText);
    Label_SaveNotice->setWordWrap(true);
    Label_SaveNotice->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    But_NoticeCompare = new QPushButton("Compare", Pan_SaveNotice);
    But_NoticeCompare->setObjectName("But_NoticeCompare");
    But_NoticeCompare->setToolTip("Compare their version with the text in the editor");
    But_NoticeDismiss = new QPushButton("Dismiss", Pan_SaveNotice);
    But_NoticeDismiss->setObjectName("But_NoticeDismiss");
    noticeRow->addWidget(Label_SaveNotice, 1);
    noticeRow->addWidget(But_NoticeCompare);
    noticeRow->addWidget(But_NoticeDismiss);
    static_cast<QVBoxLayout*>(Pan_Editor->layout())->insertWidget(0, Pan_SaveNotice);
    Pan_SaveNotice->hide();
    connect(But_NoticeCompare, &QPushButton::clicked, this, guarded([this] { But_NoticeCompareClick(); }));
    connect(But_NoticeDismiss, &QPushButton::clicked, this, guarded([this] { HideSaveNotice(); }));

    Tab_History = new QWidget;
    Tab_History->setObjectName("Tab_History");
    Tab_Control->addTab(Tab_History, "History");
    auto* splitter = new QSplitter(Qt::Horizontal, Tab_History);
    (new QVBoxLayout(Tab_History))->addWidget(splitter);

    auto* left = new QWidget(splitter);
    auto* leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    HistoryList = new QTreeWidget(left);
    HistoryList->setObjectName("HistoryList");
    HistoryList->setHeaderLabels({"Saved", "By", "Topic", "Size"});
    HistoryList->setRootIsDecorated(false);
    HistoryList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Every column as wide as its texts; a long topic scrolls rather than being cut.
    HistoryList->header()->setStretchLastSection(false);
    HistoryList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    leftColumn->addWidget(HistoryList, 1);
    auto* buttons = new QHBoxLayout;
    But_HistoryRestore = new QPushButton("Restore", left);
    But_HistoryRestore->setObjectName("But_HistoryRestore");
    But_HistoryRestore->setToolTip("Put the selected version into the editor; saving stores it");
    But_HistoryCompare = new QPushButton("Compare", left);
    But_HistoryCompare->setObjectName("But_HistoryCompare");
    But_HistoryCompare->setToolTip("Compare two selected versions, or one with the text in the editor");
    buttons->addWidget(But_HistoryRestore);
    buttons->addWidget(But_HistoryCompare);
    buttons->addStretch(1);
    leftColumn->addLayout(buttons);

    auto* right = new QWidget(splitter);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    Label_HistoryInfo = new QLabel(right);
    Label_HistoryInfo->setObjectName("Label_HistoryInfo");
    Label_HistoryInfo->setTextFormat(Qt::PlainText);
    // A long line wraps rather than widening the whole window.
    Label_HistoryInfo->setWordWrap(true);
    Label_HistoryInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rightColumn->addWidget(Label_HistoryInfo);
    HistoryViewer = new RichEditor(&HistoryStyles, right);
    HistoryViewer->setObjectName("HistoryViewer");
    HistoryViewer->setReadOnly(true);
    fitToPane(HistoryViewer);
    rightColumn->addWidget(HistoryViewer, 1);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    But_HistoryRestore->setEnabled(false);
    But_HistoryCompare->setEnabled(false);

    connect(Tab_Control, &QTabWidget::currentChanged, this, guarded([this] {
                if (Tab_Control->currentWidget() == Tab_History)
                    Tab_HistoryShow();
            }));
    connect(HistoryList, &QTreeWidget::itemSelectionChanged, this, guarded([this] { HistoryListSelectionChanged(); }));
    connect(But_HistoryRestore, &QPushButton::clicked, this, guarded([this] { But_HistoryRestoreClick(); }));
    connect(But_HistoryCompare, &QPushButton::clicked, this, guarded([this] { But_HistoryCompareClick(); }));
}

History::KeptVersion TVellumark::KeepEarlierVersion(const History::DocumentRow& row)
{
    History::KeptVersion kept;
    const QString id = QString::number(CurrentDocumentID);
    const bool replacesAnother = !row.bodySavedBy.isEmpty() && row.bodySavedBy.toUpper() != CurrentUser.toUpper() &&
                                 (row.bodySavedBy != LoadedBodySavedBy || row.bodySaved != LoadedBodySaved);

    if (!KeepsVersions)
        return kept;

    auto makeRoom = [&] {
        if (row.versions < History::MaxVersionsPerDocument)
            return;
        // The oldest by time: a cluster's keys are not in the order of the saves. Their files, if
        // they have any, go once the save has committed.
        Query oldest(mySQLDatabase1, "select HistoryID, AsFile from req_history where RequirementID = " + id +
                                         " order by Saved, HistoryID limit " +
                                         QString::number(row.versions - History::MaxVersionsPerDocument + 1));
        oldest.open();
        QStringList keys;
        for (; !oldest.eof(); oldest.next()) {
            const int historyID = int(oldest.integer("HistoryID"));
            keys << QString::number(historyID);
            if (oldest.integer("AsFile") != 0)
                kept.dropped << History::versionFile(session.site.documentsDir, CurrentDocumentID, historyID);
        }
        if (keys.isEmpty())
            return;
        Query prune(mySQLDatabase1, "delete from req_history where HistoryID in (" + keys.join(',') + ")");
        prune.exec();
    };

    if (!DocumentsAsFiles) {
        // Copied on the server: the body does not travel, and any size the store holds fits.
        makeRoom();
        Query insert(mySQLDatabase1,
                     "insert into req_history (RequirementID, RequirementName, SavedBy, Saved, BodySize, Document) "
                     "select o.RequirementID, r.RequirementName, r.BodySavedBy, r.BodySaved, length(o.Document), "
                     "o.Document from Req_Objects o join Requirements r on r.RequirementID = o.RequirementID "
                     "where o.ObjectID = " +
                         QString::number(row.objectID));
        insert.exec();
        kept.historyID = int(insert.lastInsertId());
    }
    else {
        // The version's body stays a file beside the bodies; only its row goes to the database.
        const QString body = DocumentFilePath(CurrentDocumentID);
        const QFileInfo file(body);
        if (!file.exists())
            return kept; // no body yet: the first save writes it
        makeRoom();
        Query insert(mySQLDatabase1, "insert into req_history (RequirementID, RequirementName, SavedBy, Saved, "
                                     "BodySize, AsFile) values (" +
                                         id + ", :RequirementName, :SavedBy, :Saved, " + QString::number(file.size()) +
                                         ", 1)");
        insert.bindText("RequirementName", row.topic);
        insert.bindText("SavedBy", row.bodySavedBy);
        insert.bindDateTime("Saved", row.bodySaved);
        insert.exec();
        kept.historyID = int(insert.lastInsertId());
        kept.file = std::make_unique<StagedCopy>(
            body, History::versionFile(session.site.documentsDir, CurrentDocumentID, kept.historyID),
            QStringLiteral("The earlier version of the document"));
    }
    if (replacesAnother)
        kept.notices << History::conflictNotice(row.bodySavedBy, row.bodySaved);
    return kept;
}

void TVellumark::DocumentSaved(bool bodySaved, const QStringList& notices, int keptID)
{
    // From now on the last body save is ours; a later one by someone else shows in the row's stamp.
    // A topic-only save leaves the body as it was loaded, and so the baseline.
    if (bodySaved) {
        LoadedBodySaved = {};
        LoadedBodySavedBy = CurrentUser;
    }
    for (const QString& notice : notices)
        LogStatus(notice);
    if (!notices.isEmpty())
        ShowSaveNotice(notices, keptID);
    if (bodySaved && Tab_Control->currentWidget() == Tab_History)
        Tab_HistoryShow();
}

void TVellumark::DocumentLoaded(const QDateTime& bodySaved, const QString& bodySavedBy)
{
    LoadedBodySaved = bodySaved;
    LoadedBodySavedBy = bodySavedBy;
    RecordOpenDocument();
    if (Tab_Control->currentWidget() == Tab_History)
        Tab_HistoryShow();
}

void TVellumark::ClearHistoryList()
{
    {
        const QSignalBlocker block(HistoryList);
        HistoryList->clear();
    }
    HistoryViewer->clear();
    Label_HistoryInfo->clear();
    But_HistoryRestore->setEnabled(false);
    But_HistoryCompare->setEnabled(false);
}

void TVellumark::Tab_HistoryShow()
{
    HourglassCursor hourglass;
    ClearHistoryList();
    if (CurrentDocumentID == 0)
        return;
    // Everything but the bodies: a version's body is read when it is selected.
    Query q(mySQLDatabase1, "select HistoryID, RequirementName, SavedBy, Saved, BodySize from req_history "
                            "where RequirementID = " +
                                QString::number(CurrentDocumentID) + " order by Saved desc, HistoryID desc");
    q.open();
    QList<QTreeWidgetItem*> items;
    for (; !q.eof(); q.next()) {
        auto* item = new QTreeWidgetItem;
        item->setText(ColSaved, History::stampText(q.dateTime("Saved")));
        item->setData(ColSaved, Qt::UserRole, q.integer("HistoryID"));
        item->setText(ColBy, q.text("SavedBy"));
        item->setText(ColTopic, q.text("RequirementName"));
        item->setText(ColSize, sizeText(q.integer("BodySize")));
        item->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
        items << item;
    }
    const QSignalBlocker block(HistoryList);
    HistoryList->addTopLevelItems(items);
    Label_HistoryInfo->setText(items.isEmpty() ? QStringLiteral("No earlier versions of this document are kept.")
                                               : QStringLiteral("Select a version to see it, or two to compare them."));
}

namespace {
// A version's stored body, or why it cannot be had.
struct VersionBody {
    QByteArray bytes;
    QString error; // its file is missing or unreadable
};

// The stored body of a version of the document; nothing when the version is no longer kept (or is
// another document's: the list may be older than the panel).
std::optional<VersionBody> versionBody(Database& db, const QString& documentsDir, int historyID, int documentID)
{
    Query q(db, "select AsFile, Document from req_history where HistoryID = " + QString::number(historyID) +
                    " and RequirementID = " + QString::number(documentID));
    q.open();
    if (q.eof())
        return std::nullopt;
    VersionBody out;
    if (q.integer("AsFile") == 0) {
        out.bytes = q.bytes("Document");
        return out;
    }
    q.close();
    QFile file(History::versionFile(documentsDir, documentID, historyID));
    if (!file.exists())
        out.error = QStringLiteral("its file is missing from the shared folder: %1")
                        .arg(QDir::toNativeSeparators(file.fileName()));
    else if (!file.open(QIODevice::ReadOnly))
        out.error = QStringLiteral("its file %1 cannot be read: %2")
                        .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
    else
        out.bytes = file.readAll();
    return out;
}

// A version of a zero-length body is an empty document, as the body itself is.
bool loadVersion(RichEditor* editor, const QByteArray& bytes, QString* error)
{
    if (!bytes.isEmpty())
        return editor->loadBody(bytes, error);
    editor->clear();
    return true;
}

const QString NoLongerKept = QStringLiteral("This version is no longer kept; the list was refreshed.");
} // namespace

void TVellumark::HistoryListSelectionChanged()
{
    const QList<QTreeWidgetItem*> selected = HistoryList->selectedItems();
    But_HistoryRestore->setEnabled(selected.size() == 1);
    But_HistoryCompare->setEnabled(selected.size() == 1 || selected.size() == 2);
    HistoryViewer->clear();
    if (selected.size() != 1) {
        Label_HistoryInfo->setText(selected.size() == 2 ? QStringLiteral("Compare shows what changed between the two "
                                                                         "selected versions.")
                                                        : QString());
        return;
    }
    HourglassCursor hourglass;
    const QTreeWidgetItem* item = selected.first();
    const std::optional<VersionBody> body =
        versionBody(mySQLDatabase1, session.site.documentsDir, historyID(item), CurrentDocumentID);
    if (!body) {
        Tab_HistoryShow();
        Label_HistoryInfo->setText(NoLongerKept);
        return;
    }
    Label_HistoryInfo->setText("Showing " + versionName(item) + ".");
    QString error = body->error;
    if (!error.isEmpty() || !showBodyInViewer(HistoryViewer, body->bytes, &error))
        showLine(HistoryViewer, unreadableLine(error));
}

void TVellumark::But_HistoryRestoreClick()
{
    const QList<QTreeWidgetItem*> selected = HistoryList->selectedItems();
    if (selected.size() != 1)
        return;
    const QTreeWidgetItem* item = selected.first();
    const QString name = versionName(item);
    const std::optional<VersionBody> body =
        versionBody(mySQLDatabase1, session.site.documentsDir, historyID(item), CurrentDocumentID);
    if (!body) {
        Tab_HistoryShow();
        Label_HistoryInfo->setText(NoLongerKept);
        return;
    }
    if (!body->error.isEmpty()) {
        Label_HistoryInfo->setText(unreadableLine(body->error));
        return;
    }
    if (RichEdit1->isModified() && RichEdit1->isEnabled() &&
        !Dialogs::instance().confirmYesNo(
            "Your unsaved changes to this document will be replaced by " + name + ". Restore it?", "Confirm"))
        return;
    HourglassCursor hourglass;
    QString error;
    if (!loadVersion(RichEdit1, body->bytes, &error)) {
        Label_HistoryInfo->setText(unreadableLine(error));
        return;
    }
    // An ordinary edit: the next save stores it and keeps the body it replaces.
    RichEdit1->setEnabled(true);
    RichEdit1->setModified(true);
    RichEdit1CurTextStyleChanged();
    RichEdit1CurParaStyleChanged();
    Label_HistoryInfo->setText("Restored " + name + " into the editor; saving stores it.");
}

void TVellumark::But_HistoryCompareClick()
{
    QList<QTreeWidgetItem*> selected = HistoryList->selectedItems();
    if (selected.size() != 1 && selected.size() != 2)
        return;
    HourglassCursor hourglass;
    // Older first: the list's keys grow with time.
    std::sort(selected.begin(), selected.end(),
              [](const QTreeWidgetItem* a, const QTreeWidgetItem* b) { return historyID(a) < historyID(b); });
    QList<QStringList> texts;
    for (const QTreeWidgetItem* item : selected) {
        const std::optional<VersionBody> bytes =
            versionBody(mySQLDatabase1, session.site.documentsDir, historyID(item), CurrentDocumentID);
        if (!bytes) {
            Tab_HistoryShow();
            Label_HistoryInfo->setText(NoLongerKept);
            return;
        }
        Body body;
        QString error = bytes->error;
        if (!error.isEmpty() || (!bytes->bytes.isEmpty() && !BodyReader::read(bytes->bytes, body, &error))) {
            Label_HistoryInfo->clear();
            showLine(HistoryViewer, unreadableLine(error));
            return;
        }
        texts << WordCompare::paragraphsOf(body);
    }
    QString against;
    if (selected.size() == 1) {
        // The editor as it is now, saved or not.
        QStringList current;
        for (QTextBlock b = RichEdit1->document()->begin(); b.isValid(); b = b.next())
            current << b.text().replace(QChar::ObjectReplacementCharacter, QStringLiteral(" [picture] "));
        texts << current;
        against = QStringLiteral("the text in the editor");
    }
    else {
        against = versionName(selected[1]);
    }
    const WordCompare::Result result = WordCompare::compare(texts[0], texts[1]);
    QString error;
    if (!showBodyInViewer(HistoryViewer, BodyWriter::write(WordCompare::toBody(result)), &error))
        showLine(HistoryViewer, error);
    Label_HistoryInfo->setText(
        QStringLiteral("From %1 to %2: %3.").arg(versionName(selected[0]), against, WordCompare::countsText(result)));
}

void TVellumark::ShowSaveNotice(const QStringList& notices, int keptID)
{
    NoticeHistoryID = std::any_of(notices.begin(), notices.end(), History::noticeNamesKeptVersion) ? keptID : 0;
    Label_SaveNotice->setText(notices.join('\n'));
    But_NoticeCompare->setVisible(NoticeHistoryID != 0);
    Pan_SaveNotice->show();
}

void TVellumark::HideSaveNotice()
{
    Pan_SaveNotice->hide();
    Label_SaveNotice->clear();
    NoticeHistoryID = 0;
}

void TVellumark::But_NoticeCompareClick()
{
    if (NoticeHistoryID == 0)
        return;
    if (Tab_Control->currentWidget() == Tab_History)
        Tab_HistoryShow(); // the list as it is now
    else
        Tab_Control->setCurrentWidget(Tab_History); // its show handler reads the list
    for (int row = 0; row < HistoryList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = HistoryList->topLevelItem(row);
        if (historyID(item) != NoticeHistoryID)
            continue;
        {
            const QSignalBlocker block(HistoryList); // the compare replaces what selecting would show
            HistoryList->clearSelection();
            item->setSelected(true);
        }
        HistoryList->scrollToItem(item);
        But_HistoryRestore->setEnabled(true);
        But_HistoryCompare->setEnabled(true);
        But_HistoryCompareClick();
        return;
    }
    Label_HistoryInfo->setText(NoLongerKept);
}
