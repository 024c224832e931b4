/*
 * Builds the main window's widget tree, menus and signal connections, and handles its closing. The
 * constructor creates the frame and menus before connectHandlers runs, since connecting needs the
 * actions, buttons and lists to exist. Widgets are kept in member pointers shared by the handlers,
 * while their Qt parents own and free them. The project, category and document panels sit together
 * in the content area, which starts hidden like the navigator. Resetting the user state is left to
 * FormCreate, which AppWindows calls once all windows exist and Log Off calls again.
 */
#include "app/TVellumark.h"

#include "app/AppWindows.h"
#include "app/ToolbarIcons.h"
#include "platform/Guard.h"
#include "platform/MatchingComboBox.h"
#include "search/SearchCommands.h"
#include "workspace/WorkspacePanels.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QFrame* panel(QWidget* parent, const QString& name, const QColor& color)
{
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    // A plain child frame does not paint its own background; this makes it fill itself with the
    // palette's Window colour set below. That colour also passes to child widgets that set none of
    // their own.
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, color);
    p->setPalette(pal);
    return p;
}

QToolButton* toolButton(QWidget* parent, const QString& name, const QString& text, const QString& hint)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

QWidget* page(QTabWidget* tabs, const QString& name, const QString& caption)
{
    // Created without a parent: addTab puts it into the tab widget, which then owns it. Tabs
    // appear in the order of the calls.
    auto* p = new QWidget;
    p->setObjectName(name);
    tabs->addTab(p, caption);
    return p;
}

QAction* item(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}
} // namespace

// The insert statements are fixed here with named parameters, so values are bound before execution
// instead of being joined into the SQL text.
TVellumark::TVellumark(AppWindows& windows)
    : InsertProjectQuery(mySQLDatabase1,
                         "insert into Projects (ProjectName, Description, createdate, ProjectManager) \n"
                         "values (:Name, :Description, :created, :ProjectManager)"),
      InsertReqQuery(
          mySQLDatabase1,
          "insert into Requirements (hash,Level, ParentID, RequirementName, Created, Owner,modified,modifiedBy, "
          "BodySaved, BodySavedBy ) \n"
          "values (:hash,:Level, :ParentID, :RequirementName, :Created, :Owner,:Modified,:ModifiedBy, :BodySaved, "
          ":BodySavedBy)"),
      InsertRTFQuery(mySQLDatabase1,
                     "insert into Req_objects (RequirementID, Document) values (:RequirementID,:Document)"),
      w(windows)
{
    setObjectName("Vellumark");
    resize(990, 832);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, palette().color(QPalette::Dark)); // clBackground
    setPalette(pal);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // Thirty seconds between Timer1Timer calls. The timer is set up but not started here.
    Timer1->setInterval(30000);
    Timer1->setSingleShot(false);

    // buildFrame and buildMenus have to precede connectHandlers: QObject::connect with a null
    // sender just prints a warning, and the menu entry or button would stay dead.
    buildFrame();
    buildMenus();
    buildWorkspace(*this);
    buildDocumentEditor();
    buildDiscussionsAndAttachments();
    connectHandlers();
    connectStorage();
    connectFormatting();
    connectCreation();
    connectReorganisation();
    connectPrintExport();
    buildProjects();
    SearchUi = new SearchCommands(*this);
}

TVellumark::~TVellumark() = default;

void TVellumark::buildFrame()
{
    BackGround = panel(this, "BackGround", QColor(0xC0, 0xC0, 0xC0));
    setCentralWidget(BackGround);
    auto* outer = new QVBoxLayout(BackGround);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    speedPanel = panel(BackGround, "speedPanel", palette().color(QPalette::Button));
    speedPanel->setFixedHeight(46);
    outer->addWidget(speedPanel);
    buildToolbar();

    Splitter1 = new QSplitter(Qt::Horizontal, BackGround);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(7);
    // Dragging the handle stops at a pane's minimum width, 120 pixels for the navigator, instead
    // of folding it away.
    Splitter1->setChildrenCollapsible(false);
    outer->addWidget(Splitter1, 1);

    // A widget created with a splitter as its parent joins it at once, so the order of these two
    // calls makes the navigator pane 0 and the content pane 1. The stretch factors below rely on
    // that: extra window width goes to pane 1.
    buildNavigator();
    buildContent();
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({256, 700});

    StatusBar1 = statusBar();
    StatusBar1->setObjectName("StatusBar1");
    StatusPanel0 = new QLabel("Ready", StatusBar1);
    StatusPanel0->setFixedWidth(500);
    StatusPanel1 = new QLabel("Halcyra", StatusBar1);
    StatusPanel1->setFixedWidth(50);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1);
    // Which server this workstation talks to: in the tooltip, and for a cluster in the status log.
    mySQLDatabase1.setNodeChanged([this](const QString& node) {
        StatusPanel1->setToolTip("Database server: " + node);
        if (mySQLDatabase1.nodeCount() > 1)
            LogStatus("Connected to the database server " + node);
    });
}

void TVellumark::buildToolbar()
{
    auto* row = new QHBoxLayout(speedPanel);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    // Buttons show their icon; the hint is the tooltip (and the text where no icon can be shown).
    auto button = [this](const QString& name, const QString& hint, const QString& icon) {
        QToolButton* b = toolButton(speedPanel, name, hint, hint);
        b->setIcon(toolbarIcon(icon));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        return b;
    };
    // A toggle is a normal toolbar button that stays pressed. It captures button by reference,
    // which works because both lambdas are used inside this function alone.
    auto toggle = [&button](const QString& name, const QString& hint, const QString& icon) {
        QToolButton* b = button(name, hint, icon);
        b->setCheckable(true);
        return b;
    };
    btnNew = button("btnNew", "New", "document-new");
    btnOpen = button("btnOpen", "Open", "document-open");
    btnSave = button("btnSave", "Save", "document-save");
    btnSaveAs = button("btnSaveAs", "Save As", "document-save-as");
    // Overrides the icon-only style from button(); the label shown is the hint text "Save As".
    btnSaveAs->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnNew->hide();
    btnOpen->hide();

    // Stays empty here. FormCreate fills it with the screen fonts, at start and after each Log
    // Off.
    cmbFont = new QComboBox(speedPanel);
    cmbFont->setObjectName("cmbFont");
    cmbFont->setMinimumWidth(180);
    cmbFont->setMaxVisibleItems(20);
    cmbFontSize = new MatchingComboBox(speedPanel);
    cmbFontSize->setObjectName("cmbFontSize");
    cmbFontSize->setEditable(true);
    // A size typed by hand, such as 13, is accepted as text without being added to the list.
    cmbFontSize->setInsertPolicy(QComboBox::NoInsert);
    cmbFontSize->setCompleter(nullptr); // a typed "1" stays 1, not a completed "10"
    cmbFontSize->setMaxVisibleItems(20);
    cmbFontSize->setMinimumWidth(64);
    cmbFontSize->addItems(
        {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"});

    btnBold = toggle("btnBold", "Bold", "format-text-bold");
    btnItalic = toggle("btnItalic", "Italic", "format-text-italic");
    btnUnderline = toggle("btnUnderline", "Underline", "format-text-underline");
    btnFont = button("btnFont", "Apply Font", "preferences-desktop-font");
    btnFontColor = button("btnFontColor", "Text Color", "format-text-color");
    btnFontBackColor = button("btnFontBackColor", "Text Background Color", "format-text-highlight");
    btnLeft = toggle("btnLeft", "Left", "format-justify-left");
    btnCenter = toggle("btnCenter", "Center", "format-justify-center");
    btnRight = toggle("btnRight", "Right", "format-justify-right");
    btnJustify = toggle("btnJustify", "Justify", "format-justify-fill");
    // The exclusive group keeps one alignment pressed: checking btnCenter releases btnLeft, and
    // clicking the pressed button does not release it. Bold, italic and underline stay outside the
    // group so that they can be combined.
    AlignmentGroup = new QButtonGroup(this);
    AlignmentGroup->setExclusive(true);
    for (QToolButton* b : {btnLeft, btnCenter, btnRight, btnJustify})
        AlignmentGroup->addButton(b);
    // An exclusive group starts with nothing checked, so the initial choice has to be made
    // explicitly.
    btnLeft->setChecked(true);
    btnIdentDec = button("btnIdentDec", "Apply Font", "format-indent-less");
    btnIdentInc = button("btnIdentInc", "Apply Font", "format-indent-more");
    SpeedButton1 = button("SpeedButton1", "Paragraph Background Color", "format-fill-color");
    SpeedButton1->hide();

    // This list, not the order of creation above, decides the order on screen.
    const QList<QList<QWidget*>> groups{
        {btnNew, btnOpen, btnSave, btnSaveAs},      {cmbFont, cmbFontSize},
        {btnBold, btnItalic, btnUnderline},         {btnFont, btnFontColor, btnFontBackColor},
        {btnLeft, btnCenter, btnRight, btnJustify}, {btnIdentDec, btnIdentInc, SpeedButton1}};
    for (const QList<QWidget*>& group : groups) {
        // The count is 0 before the first group, so the row gets no gap at its left edge; the
        // second group finds 4 items and gets 10 extra pixels.
        if (row->count() > 0)
            row->addSpacing(10);
        for (QWidget* c : group)
            row->addWidget(c);
    }
    row->addStretch(1);
}

void TVellumark::buildNavigator()
{
    pan_Navigator = panel(Splitter1, "pan_Navigator", QColor(0x00, 0x00, 0x80));
    pan_Navigator->setMinimumWidth(120);
    pan_Navigator->resize(256, pan_Navigator->height());
    auto* col = new QVBoxLayout(pan_Navigator);
    col->setContentsMargins(4, 4, 4, 4);

    Combo_projects = new QComboBox(pan_Navigator);
    Combo_projects->setObjectName("Combo_projects");
    Combo_projects->setEditable(true);
    Combo_projects->setInsertPolicy(QComboBox::NoInsert);
    QFont bold = Combo_projects->font();
    bold.setBold(true);
    Combo_projects->setFont(bold);
    col->addWidget(Combo_projects);

    // Captions are white to be readable on the dark blue navigator. The layout pointer is not kept
    // because the group box owns it; the code below fetches it again with layout().
    auto groupBox = [this](const QString& name, const QString& title) {
        auto* g = new QGroupBox(title, pan_Navigator);
        g->setObjectName(name);
        QPalette p = g->palette();
        p.setColor(QPalette::WindowText, Qt::white);
        g->setPalette(p);
        new QVBoxLayout(g);
        return g;
    };

    GroupBox_Unread = groupBox("GroupBox_Unread", "Unread Messages");
    ListBox1 = new QListWidget(GroupBox_Unread);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setFixedHeight(160);
    GroupBox_Unread->layout()->addWidget(ListBox1);
    GroupBox_Unread->hide();
    col->addWidget(GroupBox_Unread);

    GroupBox_Outline = groupBox("GroupBox_Outline", "Project Outline:");
    ProjectTree = new OutlineTree(GroupBox_Outline);
    ProjectTree->setObjectName("ProjectTree");
    ProjectTree->setHeaderHidden(true);
    ProjectTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    ProjectTree->setContextMenuPolicy(Qt::CustomContextMenu);
    GroupBox_Outline->layout()->addWidget(ProjectTree);
    // Stretch 1 gives the outline all spare height; the lists above and below it have fixed
    // heights of 160 and 128 pixels.
    col->addWidget(GroupBox_Outline, 1);

    GroupBox_Online = groupBox("GroupBox_Online", "Who's Online");
    OnlineList = new QListWidget(GroupBox_Online);
    OnlineList->setObjectName("OnlineList");
    OnlineList->setFixedHeight(128);
    // The list itself puts new entries in alphabetical order, so an entry's row can change when
    // another is added.
    OnlineList->setSortingEnabled(true);
    OnlineList->setContextMenuPolicy(Qt::CustomContextMenu);
    GroupBox_Online->layout()->addWidget(OnlineList);
    col->addWidget(GroupBox_Online);

    pan_Navigator->hide();
}

void TVellumark::buildContent()
{
    // The content area's place stays when the area is hidden, so the navigator keeps its width.
    auto* holder = panel(Splitter1, "ContentHolder", QColor(0xC0, 0xC0, 0xC0));
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    Pan_Content = panel(holder, "Pan_Content", Qt::white);
    holderLayout->addWidget(Pan_Content);
    // A plain vertical layout, not a stacked one: the three panels below would share the height if
    // shown together, so code that shows one has to hide the others, as FormCreate does for the
    // overview.
    auto* stack = new QVBoxLayout(Pan_Content);
    stack->setContentsMargins(0, 0, 0, 0);

    Pan_Project_Overview = panel(Pan_Content, "Pan_Project_Overview", Qt::white);
    new QVBoxLayout(Pan_Project_Overview);
    PageControl_Project = new QTabWidget(Pan_Project_Overview);
    PageControl_Project->setObjectName("PageControl_Project");
    Tab_ProjectInfo = page(PageControl_Project, "Tab_ProjectInfo", "Project Info");
    Tab_members = page(PageControl_Project, "Tab_members", "Members");
    Pan_Project_Overview->layout()->addWidget(PageControl_Project);
    stack->addWidget(Pan_Project_Overview);

    Pan_Catagory = panel(Pan_Content, "Pan_Catagory", Qt::white);
    new QVBoxLayout(Pan_Catagory);
    stack->addWidget(Pan_Catagory);

    Pan_Req_Panel = panel(Pan_Content, "Pan_Req_Panel", Qt::white);
    auto* req = new QVBoxLayout(Pan_Req_Panel);
    req->setContentsMargins(0, 0, 0, 0);
    Splitter_Req = new QSplitter(Qt::Vertical, Pan_Req_Panel);
    Splitter_Req->setObjectName("Splitter_Req");
    Splitter_Req->setHandleWidth(8);
    // Pane 0 of Splitter_Req, with Pan_Editor following as pane 1. FormCreate's
    // keepFirstPaneHeight gives pane 0 its 250 pixels and leaves later growth to the editor, so
    // the two must be created in this order.
    Pan_tabContent = panel(Splitter_Req, "Pan_tabContent", Qt::white);
    new QVBoxLayout(Pan_tabContent);
    Tab_Control = new QTabWidget(Pan_tabContent);
    Tab_Control->setObjectName("Tab_Control");
    Tab_Details = page(Tab_Control, "Tab_Details", "Details");
    Tab_Req_Discussions = page(Tab_Control, "Tab_Req_Discussions", "Discussion");
    Tab_Attachments = page(Tab_Control, "Attachments", "Attachments");
    Pan_tabContent->layout()->addWidget(Tab_Control);
    ListView1 = new QTreeWidget(Tab_Attachments);
    ListView1->setObjectName("ListView1");
    // Without this policy the list would not emit customContextMenuRequested, which
    // connectHandlers uses to open AttachmentsPopup.
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    (new QVBoxLayout(Tab_Attachments))->addWidget(ListView1);
    Pan_Editor = panel(Splitter_Req, "Pan_Editor", Qt::white);
    new QVBoxLayout(Pan_Editor);
    req->addWidget(Splitter_Req);
    stack->addWidget(Pan_Req_Panel);

    Pan_Content->hide();
}

// Creates the menu bar and the popup menus without attaching behaviour; the connections follow in
// connectHandlers. The order of the calls is the order of the entries.
void TVellumark::buildMenus()
{
    QMenuBar* bar = menuBar();
    FileMenu = bar->addMenu("File");
    NewProject1 = FileMenu->addMenu("New Project");
    Blank1 = item(NewProject1, "Blank1", "Empty Project");
    BusPlan = item(NewProject1, "BusPlan", "Business Plan ");
    Concept1 = item(NewProject1, "Concept1", "Concept - Brainstorming");
    MarketingPlan1 = item(NewProject1, "MarketingPlan1", "Marketing Plan");
    SoftwareDevelopment2 = item(NewProject1, "SoftwareDevelopment2", "Software Project");
    // The main window shows a status tip in its status bar while the entry is highlighted; for
    // that time it covers the panels placed there with addWidget.
    SoftwareDevelopment2->setStatusTip("Use for Software, Website or Creative development Projects");
    SoftwareDevelopment2->setToolTip("Use for Software, Website or Creative development Projects");
    OpenProject1 = item(FileMenu, "OpenProject1", "Open Project");
    OpenProject1->setEnabled(false);
    FileMenu->addSeparator();
    Save1 = item(FileMenu, "Save1", "Save");
    SaveAs1 = item(FileMenu, "SaveAs1", "Save As");
    FileMenu->addSeparator();
    PrintSetup1 = item(FileMenu, "PrintSetup1", "Print Setup");
    Print1 = item(FileMenu, "Print1", "Print");
    FileMenu->addSeparator();
    Loggoff1 = item(FileMenu, "Loggoff1", "Log Off Identity");
    ExitMenu = item(FileMenu, "ExitMenu", "Exit");

    Reports1 = bar->addMenu("Reports");
    StructuredProjectDocument1 = item(Reports1, "StructuredProjectDocument1", "Formatted Project Document");

    Tools1 = bar->addMenu("Tools");
    LastModified1 = item(Tools1, "LastModified1", "Last Modified");
    Admin1 = Tools1->addMenu("Admin");
    CreateUser1 = item(Admin1, "CreateUser1", "User Management");
    DeleteProject1 = item(Admin1, "DeleteProject1", "Delete project");
    Tools1->addSeparator();
    Options1 = item(Tools1, "Options1", "Options");

    Help1 = bar->addMenu("Help");
    Console1 = item(Help1, "Console1", "Console");
    Help1->addSeparator();
    About1 = item(Help1, "About1", "About");

    // Popup menus belong to the window instead of the menu bar, so nothing opens them by itself:
    // connectHandlers opens this one over the outline, AttachmentsPopup over the attachment list
    // and OnlinePopup over the online list.
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    NewReq1 = item(PopupMenu1, "NewReq1", "New Document");
    NewSubRequirement1 = item(PopupMenu1, "NewSubRequirement1", "New Sub-Document");
    Delete1 = item(PopupMenu1, "Delete1", "Delete Document");
    PopupMenu1->addSeparator();
    AddCatagory1 = item(PopupMenu1, "AddCatagory1", "Add Catagory");
    DeleteCatagory1 = item(PopupMenu1, "DeleteCatagory1", "Delete Catagory");
    PopupMenu1->addSeparator();
    ExpandAll1 = item(PopupMenu1, "ExpandAll1", "Expand All");
    CollapseAll1 = item(PopupMenu1, "CollapseAll1", "Collapse All");
    refreshlist1 = item(PopupMenu1, "refreshlist1", "Refresh");

    AttachmentsPopup = new QMenu(this);
    AttachmentsPopup->setObjectName("AttachmentsPopup");
    AddReference1 = item(AttachmentsPopup, "AddReference1", "Add URL");
    AddFile1 = item(AttachmentsPopup, "AddFile1", "Add File");
    AddText1 = item(AttachmentsPopup, "AddText1", "Add Text");
    // Starts greyed, as does Rename1; a disabled action sends no triggered signal when clicked, so
    // its handler stays quiet unless code enables it.
    AddText1->setEnabled(false);
    Rename1 = item(AttachmentsPopup, "Rename1", "Edit");
    Rename1->setEnabled(false);
    AttachmentsPopup->addSeparator();
    Delete2 = item(AttachmentsPopup, "Delete2", "Delete");

    OnlinePopup = new QMenu(this);
    OnlinePopup->setObjectName("OnlinePopup");
    Refresh1 = item(OnlinePopup, "Refresh1", "Refresh");

    EditorPopup = new QMenu(this);
    EditorPopup->setObjectName("EditorPopup");
    Bold1 = item(EditorPopup, "Bold1", "Bold");
    Italic1 = item(EditorPopup, "Italic1", "Italic");
    Underline1 = item(EditorPopup, "Underline1", "Underline");
}

void TVellumark::connectHandlers()
{
    // Takes an action and a parameterless member function, and calls that function on this window
    // inside guarded. The handler pointer is captured by value because the inner lambda outlives
    // the call to on.
    auto on = [this](QAction* a, void (TVellumark::*handler)()) {
        connect(a, &QAction::triggered, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(Blank1, &TVellumark::Blank1Click);
    on(BusPlan, &TVellumark::BusPlanClick);
    on(Concept1, &TVellumark::Concept1Click);
    on(MarketingPlan1, &TVellumark::MarketingPlan1Click);
    on(SoftwareDevelopment2, &TVellumark::SoftwareDevelopment2Click);
    on(Save1, &TVellumark::Save1Click);
    on(SaveAs1, &TVellumark::SaveAs1Click);
    on(PrintSetup1, &TVellumark::PrintSetup1Click);
    on(Print1, &TVellumark::Print1Click);
    on(Loggoff1, &TVellumark::Loggoff1Click);
    on(ExitMenu, &TVellumark::ExitMenuClick);
    on(StructuredProjectDocument1, &TVellumark::StructuredProjectDocument1Click);
    on(LastModified1, &TVellumark::LastModified1Click);
    on(CreateUser1, &TVellumark::CreateUser1Click);
    on(DeleteProject1, &TVellumark::DeleteProject1Click);
    on(Options1, &TVellumark::Options1Click);
    on(Console1, &TVellumark::Console1Click);
    on(About1, &TVellumark::About1Click);
    on(NewReq1, &TVellumark::NewReq1Click);
    on(NewSubRequirement1, &TVellumark::NewSubRequirement1Click);
    on(Delete1, &TVellumark::Delete1Click);
    on(AddCatagory1, &TVellumark::AddCatagory1Click);
    on(DeleteCatagory1, &TVellumark::DeleteCatagory1Click);
    on(ExpandAll1, &TVellumark::ExpandAll1Click);
    on(CollapseAll1, &TVellumark::CollapseAll1Click);
    on(refreshlist1, &TVellumark::refreshlist1Click);
    on(AddReference1, &TVellumark::AddReference1Click);
    on(AddFile1, &TVellumark::AddFile1Click);
    on(AddText1, &TVellumark::AddText1Click);
    on(Rename1, &TVellumark::Rename1Click);
    on(Delete2, &TVellumark::Delete2Click);
    on(Refresh1, &TVellumark::Refresh1Click);
    on(Bold1, &TVellumark::Bold1Click);
    on(Italic1, &TVellumark::Italic1Click);
    on(Underline1, &TVellumark::Underline1Click);
    // The toolbar buttons have no QAction, so they are connected through clicked rather than
    // through on.
    connect(btnSave, &QToolButton::clicked, this, guarded([this] { btnSaveClick(); }));
    connect(btnSaveAs, &QToolButton::clicked, this, guarded([this] { btnSaveAsClick(); }));
    // aboutToShow comes before the menu is drawn, so PopupMenu1Popup can still change its entries
    // in time.
    connect(PopupMenu1, &QMenu::aboutToShow, this, guarded([this] { PopupMenu1Popup(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    connectProjectList();

    // The point is relative to the viewport, so it is mapped from there. For ListView1, mapping
    // from the widget itself would open the menu too high by the height of its header. popup()
    // returns at once, and the chosen entry arrives later through its triggered signal.
    connect(ProjectTree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(ProjectTree->viewport()->mapToGlobal(p)); });
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { AttachmentsPopup->popup(ListView1->viewport()->mapToGlobal(p)); });
    connect(OnlineList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { OnlinePopup->popup(OnlineList->viewport()->mapToGlobal(p)); });
}

void TVellumark::closeEvent(QCloseEvent* e)
{
    // When SaveBeforeLeaving returns false, the event is refused and the window stays open with
    // the user still logged in. The check comes first so that a refused close does not reach
    // ForgetPresence.
    if (!SaveBeforeLeaving()) {
        e->ignore();
        return;
    }
    ForgetPresence();
    e->accept();
    // Accepting the event closes just this window; exit(0) ends the event loop even while other
    // program windows are open. ExitMenuClick goes through the same save check, ForgetPresence and
    // exit without a close event.
    QCoreApplication::exit(0);
}
