// The projects' part of the main window: the Members tab's controls and the handlers of the
// project and category panels.
#include "app/TVellumark.h"
#include "platform/Guard.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QFont bold(QFont f)
{
    f.setBold(true);
    return f;
}

// A bold group box holding a list in the normal font.
QListWidget* listIn(QGroupBox* box, const char* name)
{
    box->setFont(bold(box->font()));
    auto* list = new QListWidget(box);
    list->setObjectName(name);
    QFont plain = box->font();
    plain.setBold(false);
    list->setFont(plain);
    (new QVBoxLayout(box))->addWidget(list);
    return list;
}

QPushButton* boldButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFont(bold(b->font()));
    b->setEnabled(false);
    return b;
}
} // namespace

void TVellumark::buildProjects()
{
    QWidget* tab = Tab_members;
    GroupBox3 = new QGroupBox("Non Members", tab);
    GroupBox3->setObjectName("GroupBox3");
    non_list = listIn(GroupBox3, "non_list");
    GroupBox4 = new QGroupBox("Project Members", tab);
    GroupBox4->setObjectName("GroupBox4");
    member_list = listIn(GroupBox4, "member_list");
    But_AddMember = boldButton(tab, "But_AddMember", "Add >");
    But_removeMember = boldButton(tab, "But_removeMember", "< Remove");
    Memo1 = new QPlainTextEdit(tab);
    Memo1->setObjectName("Memo1");
    Memo1->setPlainText("Use this panel to Add and Remove members from your projects.\n"
                        "Non-Members will not be able to see or access the project.");
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setFixedHeight(48);

    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(But_AddMember);
    buttons->addWidget(But_removeMember);
    buttons->addStretch(1);
    auto* grid = new QGridLayout(tab);
    grid->addWidget(GroupBox3, 0, 0);
    grid->addLayout(buttons, 0, 1);
    grid->addWidget(GroupBox4, 0, 2);
    grid->addWidget(Memo1, 1, 0, 1, 3);
    grid->setRowStretch(0, 1);

    connect(PageControl_Project, &QTabWidget::currentChanged, this, guarded([this] {
                if (PageControl_Project->currentWidget() == Tab_members)
                    Tab_membersShow();
            }));
    connect(non_list, &QListWidget::itemClicked, this, guarded([this] { non_listClick(); }));
    connect(member_list, &QListWidget::itemClicked, this, guarded([this] { member_listClick(); }));
    connect(But_AddMember, &QPushButton::clicked, this, guarded([this] { But_AddMemberClick(); }));
    connect(But_removeMember, &QPushButton::clicked, this, guarded([this] { But_removeMemberClick(); }));

    // A pick from the list (nor the panel's own filling) changes the manager; a typed name is taken
    // when it names a member, and refused when it does not.
    connect(ProjectManager, &QComboBox::activated, this, guarded([this] { ProjectManagerChange(); }));
    connect(ProjectManager->lineEdit(), &QLineEdit::editingFinished, this,
            guarded([this] { ProjectManagerTyped(); }));
    connect(CatagoryName, &QLineEdit::textChanged, this, guarded([this] { CatagoryNameChange(); }));
}
