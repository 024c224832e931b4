// The Discussion tab: the thread tree of the document in the panel with the user's read state, the
// read-out of the selected message, and marking a message read when it is opened.
#include "activity/Attachments.h"
#include "activity/TDialog_attach.h"
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "discussions/MessageThreads.h"
#include "discussions/TDisc_Entry_Form.h"
#include "discussions/TDisc_entry_Child_Form.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"
#include "workspace/NodeRecords.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Caption of the bar's single section, laid out as nodeText() builds each node: the subject, then
// sender and date in parentheses.
const char HeaderText[] = "Subject:                ( From    ....Date )";

// Only family and weight change; the size stays that of the font passed in.
QFont boldArial(const QFont& base)
{
    QFont f = base;
    f.setFamily("Arial");
    f.setBold(true);
    return f;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFixedSize(73, 17);
    return b;
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText); // subjects and names come from other users
    return l;
}

// Draws at twice the final size and scales down smoothly, so diameter and rimWidth are in pixels
// of the 16-pixel icon. For the unread dot 12.5 becomes a 25-pixel circle placed 3.5 pixels from
// each edge. Its rim of 1.5 becomes a pen 3 wide, centred on the outline, so the dot covers 28 of
// 32 pixels, or 14 in the icon. A rimWidth of 0 draws no outline.
QPixmap dot(const QColor& fill, const QColor& rim, qreal diameter, qreal rimWidth)
{
    QPixmap pix(32, 32);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(rimWidth > 0 ? QPen(rim, rimWidth * 2) : Qt::NoPen);
    p.setBrush(fill);
    const qreal d = diameter * 2;
    p.drawEllipse(QRectF((32 - d) / 2, (32 - d) / 2, d, d));
    // The painter must let go of the pixmap before it is read for scaling.
    p.end();
    return pix.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The position in the list is the value of msg_state.state, which the tree passes straight to
// icon(). The blank picture at 0 keeps 1 and 2 in step with the database, so the order of the
// add() calls must not change.
ImageList makeStateImages()
{
    ImageList list(16, 16);
    QPixmap none(16, 16);
    none.fill(Qt::transparent);
    list.add(none);                                                               // 0: not used
    list.add(dot(QColor(0x00, 0xff, 0x00), QColor(0xff, 0xff, 0x00), 12.5, 1.5)); // 1: unread
    list.add(dot(QColor(0x90, 0x90, 0x90), QColor(0x60, 0x60, 0x60), 6, 0.5));    // 2: read
    return list;
}

// Creates the tab's widgets, stores them in the window's members and connects them. The tab page
// and ListBox1 are used but not created here, so both must exist before this runs.
void buildDiscussionTab(TVellumark& m)
{
    QWidget* tab = m.Tab_Req_Discussions;
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* strip = new QWidget(tab);
    strip->setObjectName("Pan_Disc_Buttons");
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 2, 2, 2);
    m.Button4 = button(strip, "Button4", "Post New...");
    m.But_disc_reply = button(strip, "But_disc_reply", "Reply...");
    // Stays off until DiscTreeChange() has opened a message to reply to.
    m.But_disc_reply->setEnabled(false);
    m.But_Disc_Refresh = button(strip, "But_Disc_Refresh", "Refresh");
    row->addWidget(m.Button4);
    row->addWidget(m.But_disc_reply);
    row->addWidget(m.But_Disc_Refresh);
    row->addStretch(1);
    col->addWidget(strip);

    m.HeaderControl1 = new QHeaderView(Qt::Horizontal, tab);
    m.HeaderControl1->setObjectName("HeaderControl1");
    // A header view takes its sections from a model: no rows and one column give the one section.
    // The model must be set before that section can be sized below.
    auto* headerModel = new QStandardItemModel(0, 1, m.HeaderControl1);
    headerModel->setHorizontalHeaderLabels({QString::fromLatin1(HeaderText)});
    m.HeaderControl1->setModel(headerModel);
    m.HeaderControl1->setFont(boldArial(m.HeaderControl1->font()));
    m.HeaderControl1->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m.HeaderControl1->setStretchLastSection(false);
    m.HeaderControl1->resizeSection(0, 300);
    // A bar, not a pane: a header without a view would take all the height it is offered.
    m.HeaderControl1->setFixedHeight(QFontMetrics(m.HeaderControl1->font()).height() + 8);
    col->addWidget(m.HeaderControl1);

    m.Splitter_Disc = new QSplitter(Qt::Vertical, tab);
    m.Splitter_Disc->setObjectName("Splitter_Disc");
    m.Splitter_Disc->setChildrenCollapsible(false);
    col->addWidget(m.Splitter_Disc, 1);

    m.StateImagesList = makeStateImages();
    // A widget created with the splitter as its parent joins it in order of creation: the tree is
    // pane 0 and the read-out pane 1, which the stretch factors below rely on.
    m.DiscTree = new QTreeWidget(m.Splitter_Disc);
    m.DiscTree->setObjectName("DiscTree");
    m.DiscTree->setFrameShape(QFrame::NoFrame);
    m.DiscTree->setHeaderHidden(true);
    m.DiscTree->setIndentation(19);
    m.DiscTree->setIconSize(m.StateImagesList.size());
    // The document panel keeps its tabs 250 pixels high: the tab's parts may shrink to a line or two.
    m.DiscTree->setMinimumHeight(24);

    auto* readout = new QWidget(m.Splitter_Disc);
    readout->setObjectName("Pan_Disc_Readout");
    auto* readCol = new QVBoxLayout(readout);
    readCol->setContentsMargins(0, 0, 0, 0);
    auto* header = new QWidget(readout);
    header->setObjectName("Pan_Disc_Header");
    auto* grid = new QGridLayout(header);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setVerticalSpacing(0);
    const char* const captions[] = {"From:", "Subject:", "Date:"};
    m.Lab_Disc_From = valueLabel(header, "Lab_Disc_From");
    m.Lab_Disc_Subject = valueLabel(header, "Lab_Disc_Subject");
    m.Lab_Disc_Date = valueLabel(header, "Lab_Disc_Date");
    // Pairs with captions by index; a further row needs an entry in both arrays and a higher loop
    // bound.
    QLabel* values[] = {m.Lab_Disc_From, m.Lab_Disc_Subject, m.Lab_Disc_Date};
    for (int i = 0; i < 3; ++i) {
        auto* caption = new QLabel(captions[i], header);
        caption->setFont(boldArial(caption->font()));
        grid->addWidget(caption, i, 0);
        grid->addWidget(values[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    readCol->addWidget(header);
    m.Discussion_Text = new QPlainTextEdit(readout);
    m.Discussion_Text->setObjectName("Discussion_Text");
    m.Discussion_Text->setMinimumHeight(24);
    readCol->addWidget(m.Discussion_Text, 1);
    m.Splitter_Disc->setStretchFactor(0, 3);
    m.Splitter_Disc->setStretchFactor(1, 2);

    QObject::connect(m.Button4, &QPushButton::clicked, &m, guarded([&m] { m.Button4Click(); }));
    QObject::connect(m.But_disc_reply, &QPushButton::clicked, &m, guarded([&m] { m.But_disc_replyClick(); }));
    QObject::connect(m.But_Disc_Refresh, &QPushButton::clicked, &m, guarded([&m] { m.But_Disc_RefreshClick(); }));
    // The signal also carries the previous item, which the lambda leaves out. The new one is null
    // when the tree no longer has a current item.
    QObject::connect(m.DiscTree, &QTreeWidget::currentItemChanged, &m,
                     [&m](QTreeWidgetItem* current) { runGuarded([&m, current] { m.DiscTreeChange(current); }); });
    QObject::connect(m.ListBox1, &QListWidget::itemClicked, &m, guarded([&m] { m.ListBox1Click(); }));
}

QString nodeText(const TMyRec& rec)
{
    return rec.Subject + "     (" + rec.Name + "  ..." + rec.Created + " )";
}
} // namespace

void TVellumark::buildDiscussionsAndAttachments()
{
    buildDiscussionTab(*this);
    buildAttachmentsTab(*this);
}

// Rebuilds the tree from the database; PostDiscussionMessage() also calls it after a post. The
// join shows only messages that have a msg_state row for the current user, and a reply appears
// only if its parent does, since nodes are reached from their parents.
void TVellumark::But_Disc_RefreshClick()
{
    HourglassCursor hourglass;
    {
        // Emptying the tree is no change of message.
        const QSignalBlocker block(DiscTree);
        DiscTree->clear();
    }

    // One statement for the whole document; the threads are put together here.
    Query q(mySQLDatabase1,
            "select req_messages.msgID, req_messages.ParentID, req_messages.Name, req_messages.Subject, "
            "req_messages.Created, req_messages.msg, msg_state.state "
            "from req_messages join msg_state on msg_state.msgID = req_messages.msgID "
            "where req_messages.RequirementID = " +
                QString::number(CurrentDocumentID) +
                " and msg_state.username = :username "
                "order by req_messages.msgID, msg_state.StateID");
    q.bindText("username", CurrentUser);
    q.open();
    MessageThreads threads;
    for (; !q.eof(); q.next()) {
        // The typed readers throw on NULL, which would end the refresh with the tree already
        // emptied.
        TMyRec rec;
        rec.msgID = int(q.integer("msgID"));
        rec.ParentID = int(q.integer("ParentID"));
        rec.Name = q.text("Name");
        rec.Subject = q.text("Subject");
        rec.Created = q.text("Created");
        rec.msg = q.text("msg");
        rec.state = int(q.integer("state"));
        threads.add(rec);
    }
    // The records hold their values by now, so the rows with all message bodies need not stay
    // while the nodes are built.
    q.close();

    // Blocks until the function returns: a change of current item during the rebuild would open a
    // message and mark it read.
    const QSignalBlocker block(DiscTree);
    // Messages with ParentID 0 start the threads; all others are hung below them by the walk that
    // follows.
    for (const TMyRec& rec : threads.replies(0)) {
        auto* node = new DiscNode(rec);
        node->setText(0, nodeText(rec));
        node->setIcon(0, StateImagesList.icon(rec.state));
        DiscTree->addTopLevelItem(node);
    }
    // Replies are added below the node being visited, so the walk in tree order meets them next.
    for (QTreeWidgetItemIterator it(DiscTree); *it; ++it) {
        // The cast holds because the tree is filled with DiscNode items only; DiscTreeChange()
        // relies on the same.
        auto* node = static_cast<DiscNode*>(*it);
        // With messages 1 and 4 at the top, 2 replying to 1 and 3 to 2, visiting 1 adds 2,
        // visiting 2 adds 3, and only then does the walk reach 4.
        LoadMessageReplies(node, node->rec.msgID, threads);
    }
    // Comes last because it expands only the nodes that are already there.
    DiscTree->expandAll();
}

// Adds the direct replies only; the caller's walk brings deeper levels, so a long thread needs no
// recursion. The node owns the children added.
void TVellumark::LoadMessageReplies(DiscNode* node, int msgID, const MessageThreads& threads)
{
    for (const TMyRec& rec : threads.replies(msgID)) {
        auto* child = new DiscNode(rec);
        child->setText(0, nodeText(rec));
        child->setIcon(0, StateImagesList.icon(rec.state));
        node->addChild(child);
    }
}

void TVellumark::DiscTreeChange(QTreeWidgetItem* node)
{
    if (!node)
        return;
    // Opening comes first: if marking the message read throws, the Reply button stays as it was.
    OpenDiscussionMessage(static_cast<DiscNode*>(node));
    But_disc_reply->setEnabled(true);
}

// Fills the read-out before the update, so the text is shown even if the write fails.
void TVellumark::OpenDiscussionMessage(DiscNode* node)
{
    const TMyRec& rec = node->rec;
    Lab_Disc_Subject->setText(rec.Subject);
    Lab_Disc_From->setText(rec.Name);
    Lab_Disc_Date->setText(rec.Created);
    Discussion_Text->setPlainText(shownMessageText(rec.msg));
    // The node keeps its unread picture until the tree is read again.
    if (rec.state == 1) {
        // Changes the current user's mark only, from 1 to 2. The node's record keeps state 1, so
        // selecting it again before a refresh repeats the update, with the same result.
        Query q(mySQLDatabase1, "Update msg_state set state = 2 where msgID = " + QString::number(rec.msgID) +
                                    " and username = :username");
        q.bindText("username", CurrentUser);
        q.exec();
    }
}

void TVellumark::ClearDiscussionReadout()
{
    Lab_Disc_From->clear();
    Lab_Disc_Subject->clear();
    Lab_Disc_Date->clear();
    Discussion_Text->clear();
}

// Empties what the tab shows and hides the windows that belong to it. The Reply button is not
// touched here; But_disc_replyClick() returns by itself when the tree has no current item.
void TVellumark::ClearDiscussions()
{
    {
        // Without the block, clearing could report another node as current while items are being
        // removed, and that message would be opened and marked read.
        const QSignalBlocker block(DiscTree);
        DiscTree->clear();
    }
    ClearDiscussionReadout();
    ListBox1->clear();
    GroupBox_Unread->hide();
    ListView1->clear();
    w.Disc_Entry_Form->hide();
    w.Disc_entry_Child_Form->hide();
    w.Dialog_attach->hide();
}
