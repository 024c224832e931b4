#include "documents/TForm_CreateRequirement.h"

#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "documents/DocumentPlace.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "richview/RichEditor.h"

#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TForm_CreateRequirement::TForm_CreateRequirement(AppWindows& windows) : w(windows)
{
    setObjectName("Form_CreateRequirement");
    setWindowTitle("Create Document");
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setModal(false);
    resize(680, 480);

    Label1 = new QLabel("Document Topic:", this);
    Label1->setObjectName("Label1");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setFont(QFont("Arial"));
    QPalette white = Edit1->palette();
    white.setColor(QPalette::Base, Qt::white);
    Edit1->setPalette(white);
    Label1->setBuddy(Edit1);

    Button1 = new QPushButton("Create", this);
    Button1->setObjectName("Button1");
    Button1->setFocusPolicy(Qt::ClickFocus);
    Button1->setAutoDefault(false);
    Button2 = new QPushButton("Create and Continue", this);
    Button2->setObjectName("Button2");
    Button2->setFocusPolicy(Qt::ClickFocus);
    Button2->setAutoDefault(false);
    Button2->setToolTip("Create new Document and keep Window Open");

    GroupBox1 = new QGroupBox("Description", this);
    GroupBox1->setObjectName("GroupBox1");
    // The first version of a body carries no style tables: its numbers refer to the shared sheet,
    // which the body editor reads them against.
    RichEdit1 = new RichEditor(&w.Vellumark->rvs, GroupBox1);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setSaveOptions(BodySaveOptions::withoutStyles());
    // Lines wrap at the window's width: the body's lines are laid out by the body editor anyway.
    RichEdit1->setPageLayout(BodyLayout{5, 5, 5, 5, 0, 0});
    (new QVBoxLayout(GroupBox1))->addWidget(RichEdit1);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(Edit1, 1);
    top->addWidget(Button1);
    top->addWidget(Button2);
    auto* col = new QVBoxLayout(this);
    col->addLayout(top);
    col->addWidget(GroupBox1, 1);

    connect(Button1, &QPushButton::clicked, this, guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { Button2Click(); }));
}

void TForm_CreateRequirement::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    if (!e->spontaneous())
        runGuardedEvent([this] { FormShow(); });
}

void TForm_CreateRequirement::hideEvent(QHideEvent* e)
{
    QDialog::hideEvent(e);
    if (!e->spontaneous())
        runGuardedEvent([this] { FormHide(); });
}

void TForm_CreateRequirement::FormShow()
{
    RichEdit1->clear();
    Edit1->clear();
    Edit1->setFocus();
}

void TForm_CreateRequirement::FormHide()
{
    RichEdit1->clear();
    Edit1->clear();
}

bool TForm_CreateRequirement::createDocument()
{
    TVellumark& m = *w.Vellumark;
    // The window stays open while the selection moves, so the project node or no node can be selected.
    if (!placeNewDocument(m.ProjectTree->currentNode(), m.NewIsSubDocument)) {
        Dialogs::instance().showMessage(NoPlaceForDocumentMessage);
        return false;
    }
    // The stored bytes are these, from memory: the program folder may be shared with other
    // workstations, whose creations rewrite the same temporary file. So the file is only a copy and
    // a failure to write it does not stop the creation.
    const QByteArray body = RichEdit1->saveBody();
    {
        QFile temp(m.WorkDir + "TempReq.rvf");
        if (temp.open(QIODevice::WriteOnly | QIODevice::Truncate))
            temp.write(body);
    }
    const int id = m.InsertDocument(Edit1->text(), body);
    m.AddDocumentNode(id);
    Edit1->clear();
    RichEdit1->clear();
    return true;
}

void TForm_CreateRequirement::Button1Click()
{
    if (createDocument())
        close();
}

void TForm_CreateRequirement::Button2Click()
{
    if (createDocument())
        Edit1->setFocus(); // ready for the next topic
}
