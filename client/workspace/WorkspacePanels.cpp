/*
 * Creates the controls of the project, category and document panels and stores each in a member of
 * the window, through which the code that loads and saves records reaches them. buildWorkspace
 * runs the steps: the image lists come first because the panel builders take their tab icons from
 * ImageList1, and the outline's selection signal is connected last. The pages, the outline and the
 * tab controls of the project and document panels must exist before it is called.
 */
#include "workspace/WorkspacePanels.h"

#include "app/TVellumark.h"
#include "platform/Guard.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QLineEdit* edit(QWidget* parent, const char* name, bool bold = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (bold) {
        QFont f = e->font();
        f.setBold(true);
        e->setFont(f);
    }
    return e;
}

QComboBox* combo(QWidget* parent, const char* name, bool editable)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    // By default an editable box adds typed text to its list on Enter. The lists here are filled
    // by code, so typed text stays in the edit field only.
    if (editable)
        c->setInsertPolicy(QComboBox::NoInsert);
    return c;
}

QPlainTextEdit* memo(QWidget* parent, const char* name)
{
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    return m;
}

// A read-only help text without a border on the given background.
QPlainTextEdit* helpText(QWidget* parent, const char* name, const QStringList& lines, QPalette::ColorRole background)
{
    QPlainTextEdit* m = memo(parent, name);
    m->setPlainText(lines.join('\n'));
    m->setReadOnly(true);
    m->setFrameShape(QFrame::NoFrame);
    m->setFocusPolicy(Qt::NoFocus);
    // A text edit paints its ground in the Base colour. Giving that role the colour of the
    // requested one lets the text blend into its surroundings: Window for Memo3, Button for Memo2.
    QPalette pal = m->palette();
    pal.setColor(QPalette::Base, pal.color(background));
    m->setPalette(pal);
    return m;
}

void buildProjectPanel(TVellumark& m)
{
    QWidget* tab = m.Tab_ProjectInfo;
    auto* col = new QVBoxLayout(tab);
    m.Label7 = label(tab, "Label7", "Project Manager:");
    // Editable because ShowProjectInfo sets the manager with setEditText, which needs no matching
    // list entry; the members are listed only when the current user is the manager.
    m.ProjectManager = combo(tab, "ProjectManager", true);
    m.ProjectManager->setMinimumWidth(200);
    m.Label8 = label(tab, "Label8", "Project Name:");
    m.ProjectName = edit(tab, "ProjectName", true);
    m.Label4 = label(tab, "Label4", "Description:");
    m.ProjectDescription = memo(tab, "ProjectDescription");
    m.Memo3 = helpText(tab, "Memo3",
                       {"Use this panel to manage your project overview.", "",
                        "Only the current Project manager has modify rights on this panel.",
                        "The project Manager can release management of the project to ",
                        "another user in the project Members list.", ""},
                       QPalette::Window);
    m.Memo3->setFixedHeight(100);
    col->addWidget(m.Label7);
    col->addWidget(m.ProjectManager, 0, Qt::AlignLeft);
    col->addWidget(m.Label8);
    col->addWidget(m.ProjectName);
    col->addWidget(m.Label4);
    // The only stretch in the column, so spare height goes to the description while the help text
    // keeps its 100 pixels.
    col->addWidget(m.ProjectDescription, 1);
    col->addWidget(m.Memo3);

    // Icons go by tab position, so both pages must already be in the tab control, project
    // information first and members second.
    m.PageControl_Project->setTabIcon(0, m.ImageList1.icon(OutlineImage::TabProjectInfo));
    m.PageControl_Project->setTabIcon(1, m.ImageList1.icon(OutlineImage::TabMembers));
}

void buildCatagoryPanel(TVellumark& m)
{
    QWidget* panel = m.Pan_Catagory;
    m.Label6 = label(panel, "Label6", "Catagory Name:");
    m.CatagoryName = edit(panel, "CatagoryName");
    m.PageControl_Catagory = new QTabWidget(panel);
    m.PageControl_Catagory->setObjectName("PageControl_Catagory");
    // Made without a parent; addTab below hands the page to the tab control, which then owns it.
    m.Tab_Descrip = new QWidget;
    m.Tab_Descrip->setObjectName("Tab_Descrip");
    m.PageControl_Catagory->addTab(m.Tab_Descrip, "Description:");
    m.CatagoryDescription = memo(m.Tab_Descrip, "CatagoryDescription");
    (new QVBoxLayout(m.Tab_Descrip))->addWidget(m.CatagoryDescription);
    // The panel must arrive with a QVBoxLayout already set, as the cast does not check the type
    // and the next lines use the result at once.
    auto* col = static_cast<QVBoxLayout*>(panel->layout());
    col->addWidget(m.Label6);
    col->addWidget(m.CatagoryName);
    col->addWidget(m.PageControl_Catagory, 1);
}

void buildDocumentPanel(TVellumark& m)
{
    QWidget* tab = m.Tab_Details;
    auto* grid = new QGridLayout(tab);
    m.Label_Topic = label(tab, "Label_Topic", "Document Topic:");
    m.Edit_RequireMentName = edit(tab, "Edit_RequireMentName", true);
    m.Label_Owner = label(tab, "Label_Owner", "Owner:");
    m.Combo_Owner = combo(tab, "Combo_Owner", true);
    m.Combo_Owner->setEditText("Select....");
    m.Combo_Owner->setEnabled(false);

    // Filled on load but never shown.
    m.Label_Version = label(tab, "Label_Version", "Version:");
    m.Edit_Version = edit(tab, "Edit_Version");
    m.Edit_Version->setText("1.0");
    m.Label_Status = label(tab, "Label_Status", "Status:");
    m.Combo_STATUS = combo(tab, "Combo_STATUS", true);
    m.Combo_STATUS->addItems({"Submitted", "In Progress", "Completed", "Closed"});
    m.Label_Priority = label(tab, "Label_Priority", "Priority:");
    m.Combo_Priority = combo(tab, "Combo_Priority", true);
    m.Combo_Priority->addItems({"Unassigned", "Very Critical", "Critical", "Not Critical"});
    // The list type is spelled out because the pointers are of different classes and no common
    // type would be deduced. Hidden widgets take no room in a layout, so grid rows 4 to 9 collapse
    // although they stay assigned.
    for (QWidget* hidden : std::initializer_list<QWidget*>{m.Label_Version, m.Edit_Version, m.Label_Status,
                                                           m.Combo_STATUS, m.Label_Priority, m.Combo_Priority}) {
        hidden->setEnabled(false);
        hidden->hide();
    }

    m.Memo2 = helpText(tab, "Memo2",
                       {"Use this panel to provide a Topic Name to your project Document.",
                        "Documents are ordered in Numerical/Alphabetical order in the main Project Tree.",
                        "Use numeric document Prefixes to arrange order. (ex. 1.0, 1.1, 1.1.2 etc)", "",
                        "The creator of the document becomes the initial owner. ",
                        "Document owners are notified when new messages are posted in the discussion forums.", "",
                        "Only the current owner can reassign the Document to a new owner.",
                        "Only the current owner of a document can delete the document from the project.", "", ""},
                       QPalette::Button);

    grid->addWidget(m.Label_Topic, 0, 0);
    grid->addWidget(m.Edit_RequireMentName, 1, 0);
    grid->addWidget(m.Label_Owner, 2, 0);
    grid->addWidget(m.Combo_Owner, 3, 0);
    grid->addWidget(m.Label_Version, 4, 0);
    grid->addWidget(m.Edit_Version, 5, 0);
    grid->addWidget(m.Label_Status, 6, 0);
    grid->addWidget(m.Combo_STATUS, 7, 0);
    grid->addWidget(m.Label_Priority, 8, 0);
    grid->addWidget(m.Combo_Priority, 9, 0);
    // Starts at row 0 and spans 11 rows, thus down to row 10, beside all the fields.
    grid->addWidget(m.Memo2, 0, 1, 11, 1);
    // The columns share the width 2 to 3: of 500 pixels, leaving spacing aside, the fields get 200
    // and the help text 300.
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 3);
    // Row 10 holds no field. Its stretch takes the spare height and keeps the fields together at
    // the top.
    grid->setRowStretch(10, 1);

    m.Tab_Control->setTabIcon(0, m.ImageList1.icon(OutlineImage::TabDetails));
    m.Tab_Control->setTabIcon(1, m.ImageList1.icon(OutlineImage::TabDiscussion));
    m.Tab_Control->setTabIcon(2, m.ImageList1.icon(OutlineImage::TabAttachments));
}
}  // namespace

void buildWorkspace(TVellumark& m)
{
    m.ImageList1 = makeImageList1();
    m.DocStates = makeDocStates();
    m.ProjectTree->setImageLists(&m.ImageList1, &m.DocStates);
    // The navigator's white caption colour would hide the expand buttons on the tree's white ground.
    QPalette pal = m.ProjectTree->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Text));
    m.ProjectTree->setPalette(pal);

    buildProjectPanel(m);
    buildCatagoryPanel(m);
    buildDocumentPanel(m);

    QObject::connect(m.ProjectTree, &QTreeWidget::currentItemChanged, &m,
                     [&m](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                         // Either item can be null, and from() passes that on; ProjectTreeChange
                         // returns at once without a current node. It rethrows when saving fails,
                         // and Qt does not support exceptions leaving a slot, hence the guard
                         // around the call.
                         runGuarded([&] { m.ProjectTreeChange(OutlineNode::from(current), OutlineNode::from(previous)); });
                     });
}
