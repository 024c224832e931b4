/*
 * Lets the user answer the message selected in the main window's discussion tree. Each show that
 * the program itself causes runs FormShow, which starts an empty reply and copies the message's
 * author, subject and body into the widgets. Button1Click reads the selection again, posts through
 * the main window and, once that succeeds, empties the form and closes it. The form keeps no
 * message of its own between the two: both go through selectedMessage and must cope with null.
 */
#include "discussions/TDisc_entry_Child_Form.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "discussions/MessageThreads.h"
#include "platform/Guard.h"
#include "workspace/NodeRecords.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QFont boldFont(QFont f)
{
    f.setBold(true);
    return f;
}

QLabel* boldLabel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setFont(boldFont(l->font()));
    return l;
}

void entryLook(QWidget* w)
{
    // Only the family changes; the size stays the one the widget already had.
    w->setFont(QFont("Arial", w->font().pointSize()));
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    w->setPalette(pal);
}

// The selected message of the main window's discussion tree, or null.
const DiscNode* selectedMessage(TVellumark* m)
{
    // The cast is unchecked, so the tree's items must all be DiscNode; a null current item stays
    // null. The tree owns the node, so callers fetch it afresh and do not store it.
    return static_cast<const DiscNode*>(m->DiscTree->currentItem());
}
} // namespace

TDisc_entry_Child_Form::TDisc_entry_Child_Form(AppWindows& windows) : w(windows)
{
    setObjectName("Disc_entry_Child_Form");
    setWindowTitle("Discussion Item Reply Entry Form");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(504, 431);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName("Panel1");
    auto* grid = new QGridLayout(top);
    grid->setContentsMargins(4, 4, 4, 4);
    Button1 = new QPushButton("Post Reply", top);
    Button1->setObjectName("Button1");
    Button1->setFont(boldFont(Button1->font()));
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->setAutoDefault(false);
    Lab_Requirement = boldLabel(top, QString());
    Lab_Requirement->setObjectName("Lab_Requirement");
    // A QLabel guesses the format by default, and a topic containing tags would be rendered as
    // markup instead of shown as typed.
    Lab_Requirement->setTextFormat(Qt::PlainText);
    Lab_Subject = new QLineEdit(top);
    Lab_Subject->setObjectName("Lab_Subject");
    entryLook(Lab_Subject);
    grid->addWidget(Button1, 0, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(boldLabel(top, "Topic:"), 1, 0);
    grid->addWidget(Lab_Requirement, 1, 1);
    grid->addWidget(boldLabel(top, "Subject:"), 2, 0);
    grid->addWidget(Lab_Subject, 2, 1);
    grid->setColumnStretch(1, 1);
    col->addWidget(top);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    entryLook(Memo1);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    col->addWidget(Memo1, 1);

    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName("Memo2");
    Memo2->setFixedHeight(148);
    // Without keyboard focus the quoted message cannot be typed into, and Tab passes over it.
    Memo2->setFocusPolicy(Qt::NoFocus);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette pal = Memo2->palette();
    // Tooltip colours set the quoted message apart from the white reply field above it.
    pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
    Memo2->setPalette(pal);
    col->addWidget(Memo2);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
}

void TDisc_entry_Child_Form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous()) // restoring a minimised window keeps what was typed
        runGuardedEvent([this] { FormShow(); });
}

// A reply left unposted when the window was closed is dropped here at the next show. With nothing
// selected only the reply is emptied, and the other widgets keep what they held.
void TDisc_entry_Child_Form::FormShow()
{
    Memo1->clear();
    const DiscNode* node = selectedMessage(w.Vellumark);
    if (!node)
        return;
    Button1->setText("Post Reply to " + node->rec.Name);
    // The subject is offered unchanged, with no reply prefix, and can be edited before posting.
    Lab_Subject->setText(node->rec.Subject);
    Memo2->setPlainText(shownMessageText(node->rec.msg));
    Lab_Requirement->setText(w.Vellumark->Edit_RequireMentName->text());
}

void TDisc_entry_Child_Form::Button1Click()
{
    // The window is not modal: the parent is the message selected now, not when it opened.
    const DiscNode* node = selectedMessage(w.Vellumark);
    if (!node)
        return;
    // The selected message's key becomes the parent: answering message 57 passes 57 where a new
    // discussion passes 0. A refused post returns before anything is cleared, so the reply can be
    // tried again.
    if (!w.Vellumark->PostDiscussionMessage(Lab_Subject->text(), *Memo1, node->rec.msgID))
        return;
    // Back to neutral wording, since FormShow sets no name when it finds no selection.
    Button1->setText("Post Reply to ...");
    Lab_Requirement->clear();
    Lab_Subject->clear();
    Memo1->clear();
    Memo2->clear();
    close();
}
