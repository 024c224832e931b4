/*
 * Builds a small window of fixed size with an icon, a title, a short description and a Close
 * button. The constructor leaves the title label empty; the show event fills it from the main
 * window's object. Close only hides the window, so the same object can be shown again.
 */
#include "admin/TAbout_Form.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "platform/Guard.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

TAbout_Form::TAbout_Form(AppWindows& windows) : w(windows)
{
    setObjectName("About_Form");
    setWindowTitle("");
    // No title-bar buttons: Close is the way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(false);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont title("Arial");
    title.setPixelSize(28);
    title.setBold(true);
    Label1->setFont(title);
    Label2 = new QLabel("TM", this);
    Label2->setObjectName("Label2");
    QFont small = Label2->font();
    small.setPointSize(7);
    Label2->setFont(small);
    Label2->setAlignment(Qt::AlignRight | Qt::AlignTop);

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setPlainText("Team oriented collaboration tool \n"
                        "providing centralized access to \n"
                        "shared documents and discussions.");
    // Each of the three lines is a text block of its own, so the alignment is merged over a
    // selection of the whole document; at a bare cursor it would reach one line only.
    QTextCursor all(Memo1->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignCenter);
    all.mergeBlockFormat(centred);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Read-only rather than disabled: a disabled text is drawn pale grey.
    Memo1->setReadOnly(true);
    // Must come after setReadOnly, which sets interaction flags itself and would leave the text
    // selectable by mouse.
    Memo1->setTextInteractionFlags(Qt::NoTextInteraction);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setFixedHeight(64);
    QPalette pal = Memo1->palette();
    // With the window's own colours and no frame, the text looks like part of the window, not like
    // an entry field.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    pal.setColor(QPalette::Text, pal.color(QPalette::WindowText));
    Memo1->setPalette(pal);

    Button1 = new QPushButton("Close", this);
    Button1->setObjectName("Button1");

    auto* grid = new QGridLayout(this);
    grid->addWidget(Image1, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(Label1, 0, 1);
    grid->addWidget(Label2, 0, 2);
    grid->addWidget(Memo1, 1, 0, 1, 3);
    grid->addWidget(Button1, 2, 0, 1, 3, Qt::AlignCenter);
    grid->setColumnStretch(1, 1);
    setFixedSize(340, 210);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
}

void TAbout_Form::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // This also runs when a minimised window is restored; setting the same title again changes
    // nothing.
    runGuardedEvent([this] { FormShow(); });
}

void TAbout_Form::FormShow()
{
    Label1->setText(w.Vellumark->ProductTitle);
}

void TAbout_Form::Button1Click()
{
    hide();
}
