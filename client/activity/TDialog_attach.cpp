/*
 * A small window that collects a reference and a description, for web addresses as well as files.
 * The constructor builds neutral captions; AddReference1Click and AddFile1Click then set
 * AttachKind, the texts and the visibility of Browse each time they show it. Submitting hands
 * everything to TVellumark::AddAttachment, which does the storing.
 */
#include "activity/TDialog_attach.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
QFont boldFont(QFont f)
{
    f.setBold(true);
    return f;
}
} // namespace

TDialog_attach::TDialog_attach(AppWindows& windows) : w(windows)
{
    setObjectName("Dialog_attach");
    setWindowTitle("Attachment Add/Edit");
    // CustomizeWindowHint switches off the default title bar controls, so only the title and the
    // close button named here are requested.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(405, 164);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button)); // the menu colour
    setPalette(pal);

    auto* grid = new QGridLayout(this);
    Label2 = new QLabel("Reference:", this);
    Label2->setObjectName("Label2");
    Label2->setFont(boldFont(Label2->font()));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setFixedWidth(321);
    Button3 = new QPushButton("Browse", this);
    Button3->setObjectName("Button3");
    // Buttons in a Qt dialog are auto-default unless told otherwise, and Enter in a text field
    // could press one. This is turned off for all three.
    Button3->setAutoDefault(false);
    Label1 = new QLabel("Description:", this);
    Label1->setObjectName("Label1");
    Label1->setFont(boldFont(Label1->font()));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Edit2->setFixedWidth(369);
    Button1 = new QPushButton("Submit", this);
    Button1->setObjectName("Button1");
    Button1->setFont(boldFont(Button1->font()));
    Button1->setAutoDefault(false);
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button2->setAutoDefault(false);

    grid->addWidget(Label2, 0, 0, 1, 2);
    grid->addWidget(Edit1, 1, 0);
    grid->addWidget(Button3, 1, 1);
    grid->addWidget(Label1, 2, 0, 1, 2);
    grid->addWidget(Edit2, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    grid->addLayout(buttons, 4, 0, 1, 2);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
    connect(Button3, &QPushButton::clicked, this, guarded([this] { Button3Click(); }));
}

void TDialog_attach::Button1Click()
{
    // Refused (no document shown): the window stays, with what was typed.
    if (w.Vellumark->AddAttachment(AttachKind, Edit1->text(), Edit2->text()))
        hide();
}

void TDialog_attach::Button2Click()
{
    // Closing only hides the window, as delete-on-close is not set here, so it can be shown again.
    close();
}

void TDialog_attach::Button3Click()
{
    // A cancelled file dialog returns an empty name, and the path already typed is kept.
    const QString file = Dialogs::instance().openFileName("Open", QString(), QString());
    if (!file.isEmpty())
        Edit1->setText(file);
}
