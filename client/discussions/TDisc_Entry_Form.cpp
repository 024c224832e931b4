/*
 * Collects a subject and a body in a dialog that stays on top and hands both to the main window,
 * which does the posting. The constructor builds the widgets and ties the button to Button1Click
 * through guarded(). That handler passes 0 as the parent, the value MessageThreads uses for
 * top-level messages. The fields are emptied only after a successful post, so text left when the
 * window is closed another way is still there at the next show.
 */
#include "discussions/TDisc_Entry_Form.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "platform/Guard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QFont boldFont(QFont f)
{
    f.setBold(true);
    return f;
}

// White entry fields in Arial 10.
void entryLook(QWidget* w)
{
    QFont f("Arial");
    f.setPointSize(10);
    w->setFont(f);
    QPalette pal = w->palette();
    // Background and text colour are set together: with the white alone, a dark desktop theme
    // could leave light text on it.
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, Qt::black);
    w->setPalette(pal);
}
} // namespace

TDisc_Entry_Form::TDisc_Entry_Form(AppWindows& windows) : w(windows)
{
    setObjectName("Disc_Entry_Form");
    setWindowTitle("Create a New Discussion Item");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(477, 306);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(4, 4, 4, 4);
    Button1 = new QPushButton("Post", this);
    Button1->setObjectName("Button1");
    Button1->setFont(boldFont(Button1->font()));
    Button1->setFocusPolicy(Qt::NoFocus);
    // Without this, Enter in the subject line would press the button, as QDialog does with
    // auto-default buttons.
    Button1->setAutoDefault(false);
    top->addWidget(Button1);
    top->addStretch(1);
    col->addLayout(top);

    auto* subject = new QHBoxLayout;
    subject->setContentsMargins(4, 2, 4, 4);
    auto* label = new QLabel("Subject:", this);
    label->setFont(boldFont(label->font()));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    entryLook(Edit1);
    subject->addWidget(label);
    subject->addWidget(Edit1, 1);
    col->addLayout(subject);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    entryLook(Memo1);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    col->addWidget(Memo1, 1);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
}

void TDisc_Entry_Form::Button1Click()
{
    // A refused post keeps the text for the next try.
    if (!w.Vellumark->PostDiscussionMessage(Edit1->text(), *Memo1, 0))
        return;
    Edit1->clear();
    Memo1->clear();
    close();
}
