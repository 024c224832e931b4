#pragma once
// The main window: the one connection, the state that all handlers share, the frame, menus and
// almost every handler. Member functions are defined in the folder of the subsystem that owns them.

#include "db/Database.h"
#include "db/Query.h"
#include "login/Session.h"
#include "richview/DocumentPrinter.h"
#include "richview/StyleSheet.h"
#include "workspace/ImageList.h"
#include "workspace/OutlineTree.h"

#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QButtonGroup;
class QComboBox;
class QKeyEvent;
class QFrame;
class QGroupBox;
class QHeaderView;
class QIODevice;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class RichEditor;
class Ruler;
struct AppWindows;
class DiscNode;
class MessageThreads;
class PdfCommands;
class SearchCommands;
struct StoredBody;
namespace History {
struct DocumentRow;
struct KeptVersion;
} // namespace History
namespace Search {
class IndexWriter;
}

class TVellumark : public QMainWindow {
    Q_OBJECT
public:
    explicit TVellumark(AppWindows& windows);
    ~TVellumark() override;

    AppWindows& windows() { return w; }

    // --- Shared state ---
    QString ProductTitle;
    Session session;                     // set by the login; the names below are its parts
    QString& CurrentUser = session.user; // upper case
    QString& CurrentRole = session.role; // "ADMIN" or "USER"
    int CurrentProjectID = 0;
    int CurrentDocumentID = 0;
    int CurrentCatagoryID = 0;
    bool IsProjectManager = false;
    QString WorkDir; // temporary files; ends with a separator
    QString &CommonDir = session.site.commonDir, &AttachmentsDir = session.site.attachmentsDir,
            &DocumentsDir = session.site.documentsDir;
    bool& DocumentsAsFiles = session.site.documentsAsFiles;
    bool NewIsSubDocument = false;

    // --- Database: the one connection and the design-time statements ---
    Database mySQLDatabase1;
    Query InsertProjectQuery;
    Query InsertReqQuery;
    Query InsertRTFQuery;

    // --- Frame (client/app) ---
    QFrame* BackGround = nullptr;
    QFrame* speedPanel = nullptr;
    QFrame* pan_Navigator = nullptr;
    QSplitter* Splitter1 = nullptr;
    QFrame* Pan_Content = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr; // "Ready"
    QLabel* StatusPanel1 = nullptr; // "Halcyra"

    // Toolbar
    QToolButton *btnNew = nullptr, *btnOpen = nullptr, *btnSave = nullptr, *btnSaveAs = nullptr;
    QComboBox *cmbFont = nullptr, *cmbFontSize = nullptr;
    QToolButton *btnBold = nullptr, *btnItalic = nullptr, *btnUnderline = nullptr, *btnFont = nullptr;
    QToolButton *btnFontColor = nullptr, *btnFontBackColor = nullptr;
    QToolButton *btnLeft = nullptr, *btnCenter = nullptr, *btnRight = nullptr, *btnJustify = nullptr;
    QToolButton *btnIdentDec = nullptr, *btnIdentInc = nullptr, *SpeedButton1 = nullptr;

    // Main menu
    QMenu *FileMenu = nullptr, *NewProject1 = nullptr, *Reports1 = nullptr, *Tools1 = nullptr, *Admin1 = nullptr,
          *Help1 = nullptr;
    QAction *Blank1 = nullptr, *BusPlan = nullptr, *Concept1 = nullptr, *MarketingPlan1 = nullptr,
            *SoftwareDevelopment2 = nullptr;
    QAction *OpenProject1 = nullptr, *Save1 = nullptr, *SaveAs1 = nullptr, *PrintSetup1 = nullptr, *Print1 = nullptr,
            *Loggoff1 = nullptr, *ExitMenu = nullptr;
    QAction* StructuredProjectDocument1 = nullptr;
    QAction *LastModified1 = nullptr, *CreateUser1 = nullptr, *DeleteProject1 = nullptr, *Options1 = nullptr;
    QAction *Console1 = nullptr, *About1 = nullptr;

    // Right-click menus
    QMenu* PopupMenu1 = nullptr; // outline
    QAction *NewReq1 = nullptr, *NewSubRequirement1 = nullptr, *Delete1 = nullptr, *AddCatagory1 = nullptr,
            *DeleteCatagory1 = nullptr, *ExpandAll1 = nullptr, *CollapseAll1 = nullptr, *refreshlist1 = nullptr;
    QMenu* AttachmentsPopup = nullptr; // attachments list
    QAction *AddReference1 = nullptr, *AddFile1 = nullptr, *AddText1 = nullptr, *Rename1 = nullptr, *Delete2 = nullptr;
    QMenu* OnlinePopup = nullptr; // who's online
    QAction* Refresh1 = nullptr;
    QMenu* EditorPopup = nullptr; // document editor
    QAction *Bold1 = nullptr, *Italic1 = nullptr, *Underline1 = nullptr;

    // Navigator
    QComboBox* Combo_projects = nullptr;
    QGroupBox* GroupBox_Unread = nullptr; // "Unread Messages"
    QListWidget* ListBox1 = nullptr;
    QGroupBox* GroupBox_Outline = nullptr; // "Project Outline:"
    OutlineTree* ProjectTree = nullptr;
    QGroupBox* GroupBox_Online = nullptr; // "Who's Online"
    QListWidget* OnlineList = nullptr;

    // Content panels (filled by their subsystems)
    QFrame* Pan_Project_Overview = nullptr;
    QTabWidget* PageControl_Project = nullptr;
    QWidget *Tab_ProjectInfo = nullptr, *Tab_members = nullptr;
    QFrame* Pan_Catagory = nullptr;
    QFrame* Pan_Req_Panel = nullptr;
    QFrame* Pan_tabContent = nullptr;
    QTabWidget* Tab_Control = nullptr;
    QWidget *Tab_Details = nullptr, *Tab_Req_Discussions = nullptr, *Tab_Attachments = nullptr;
    QSplitter* Splitter_Req = nullptr;
    QFrame* Pan_Editor = nullptr;     // holds the ruler and the document editor
    QTreeWidget* ListView1 = nullptr; // attachments

    // Images of the outline, the tabs and the attachment list (client/workspace)
    ImageList ImageList1{16, 16};
    ImageList DocStates{28, 16};

    // Project panel, "Project Info" tab (client/workspace)
    QLabel *Label7 = nullptr, *Label8 = nullptr, *Label4 = nullptr;
    QComboBox* ProjectManager = nullptr;
    QLineEdit* ProjectName = nullptr;
    QPlainTextEdit* ProjectDescription = nullptr;
    QPlainTextEdit* Memo3 = nullptr; // help text

    // Category panel (client/workspace)
    QLabel* Label6 = nullptr;
    QLineEdit* CatagoryName = nullptr;
    QTabWidget* PageControl_Catagory = nullptr;
    QWidget* Tab_Descrip = nullptr;
    QPlainTextEdit* CatagoryDescription = nullptr;

    // Document panel, "Details" tab (client/workspace)
    QLabel *Label_Topic = nullptr, *Label_Owner = nullptr, *Label_Version = nullptr, *Label_Status = nullptr,
           *Label_Priority = nullptr;
    QLineEdit* Edit_RequireMentName = nullptr;
    QComboBox* Combo_Owner = nullptr;
    QLineEdit* Edit_Version = nullptr;                            // hidden
    QComboBox *Combo_STATUS = nullptr, *Combo_Priority = nullptr; // hidden
    QPlainTextEdit* Memo2 = nullptr;                              // help text

    // --- Start-up, log off, exit (client/app) ---
    void FormCreate();
    void Loggoff1Click();
    // Log Off: empties what the previous user saw and hides the windows opened with their rights.
    void ClearPreviousUser();
    void ExitMenuClick();
    // Runs the clean-up batch of WorkDir, or writes it on the first start in that folder.
    void CleanupBatch();

    // --- Login (client/login) ---
    bool CheckLogin(const QString& userName, const QString& password);

    // --- Presence and status log (client/login) ---
    QTimer* Timer1 = nullptr;
    void RefreshPresence();
    // Leaving (log off, exit): the next refresh of the other workstations no longer lists this user
    // as online or in "Also open by". Best effort: a failure goes to the status log.
    void ForgetPresence();
    void Timer1Timer();
    void Refresh1Click();
    void LogStatus(const QString& text);
    void Console1Click();

    // --- Project list and outline (client/workspace) ---
    // The names the login read while the password was being checked: the next LoadProjectList shows
    // them instead of reading them again.
    std::optional<QStringList> ProjectListAtLogin;
    void LoadProjectList();
    int FindProjectID(const QString& projectName);
    void Combo_projectsChange();
    void BuildProjectTree(const QString& projectName);
    void refreshlist1Click();
    void ExpandAll1Click();
    void CollapseAll1Click();
    // Opens the project (by name) if it is not the one shown and selects the document's node.
    void GoToDocument(const QString& projectName, int requirementID);

    // --- Selection and content panels (client/workspace) ---
    // `previous` is the node whose panel is shown; the selection goes back to it when the panel's
    // changes could not be written.
    void ProjectTreeChange(OutlineNode* node, OutlineNode* previous = nullptr);
    void SwitchPanels(OutlineNode* node);
    void ShowProjectInfo(int projectID);
    void ShowCatagoryInfo(OutlineNode* node);

    // --- Activity log and Recent Updates (client/activity) ---
    void LogActivity(const QString& note, const QString& userName, int projectID, int catagoryID, int documentID,
                     int msgID);
    // A post's message flag on its document, and its activity row and unread mark for every member of
    // the project (as LogActivity writes them for one).
    void LogPostForMembers(int projectID, int catagoryID, int documentID, int msgID);
    void LastModified1Click();

    // --- Document storage (client/documents/DocumentStorage.cpp) ---
    StyleSheet rvs; // shared by the body editor and the Create Document window
    RichEditor* RichEdit1 = nullptr;
    Ruler* RVRuler1 = nullptr;
    void LoadDocument(OutlineNode* node);
    // Empties and disables the editor and forgets its document (the start of every load).
    void ClearLoadedDocument();
    // True when nothing is left to save; false when the user chose to keep changes that have nowhere
    // to go (the document was deleted elsewhere). Errors are thrown.
    bool SaveDocument();
    // The temporary copy "prmOut.rvf" in WorkDir; a failed write only goes to the status log.
    void WriteBodyCopy(const QByteArray& body);
    // Asks whether to give up changes to a document that no longer exists; true when given up.
    bool DocumentDeletedElsewhere();
    void Save1Click();
    void btnSaveClick();
    // The body file of a document in the shared documents folder.
    QString DocumentFilePath(int requirementID) const;
    // True when the topic or the body of the document in the panel has changes not yet stored.
    bool HasPendingDocumentChanges() const;
    // Saves pending changes before the user leaves (log off, exit); false when the user chose to
    // stay after a failed save.
    bool SaveBeforeLeaving();
    // Set by typing in the topic field, cleared by a load or a successful save (the field's own
    // modified state stays set after a save).
    bool TopicPendingSave = false;
    void showBody(const StoredBody& stored);

    // --- Editor formatting (client/documents/EditorFormatting.cpp) ---
    // Command codes handed to the editor's text-style conversion.
    enum TextCommand {
        TextBold = 1,
        TextItalic = 2,
        TextUnderline = 3,
        TextFontName = 4,
        TextFont = 5,
        TextFontSize = 6,
        TextColor = 7,
        TextBackColor = 8
    };
    // Command codes of the paragraph-style conversion.
    enum ParaCommand { ParaAlignment = 1, ParaIndentInc = 2, ParaIndentDec = 3, ParaBackColor = 4 };
    bool UpdatingToolbar = false;
    QString ChosenFontName;
    int ChosenFontSize = 10;
    QColor cd; // the colour dialog's colour; invalid: none (transparent)
    QFont fd;  // the font dialog's font
    // btnLeft, btnCenter, btnRight, btnJustify: one of them is down.
    QButtonGroup* AlignmentGroup = nullptr;
    int RichEdit1StyleConversion(int style, int command);
    int RichEdit1ParaStyleConversion(int style, int command);
    void RichEdit1CurTextStyleChanged();
    void RichEdit1CurParaStyleChanged();
    // True when the key was handled.
    bool RichEdit1KeyDown(QKeyEvent* event);
    void Bold1Click();
    void Italic1Click();
    void Underline1Click();
    void btnBoldClick();
    void btnItalicClick();
    void btnUnderlineClick();
    void cmbFontClick();
    void cmbFontSizeClick();
    // True when the key was handled (Enter, which the box then never sees).
    bool cmbFontSizeKeyPress(QKeyEvent* event);
    void btnFontClick();
    void btnFontColorClick();
    void btnFontBackColorClick();
    void SpeedButton1Click(); // paragraph background
    void btnAlignmentClick(); // any of the four alignment buttons
    void btnIdentIncClick();
    void btnIdentDecClick();
    Alignment SelectedAlignment() const;
    void ShowAlignment(Alignment alignment);
    // Hands a command to the editor's conversions; false (and the toolbar put back in step with
    // the caret) when no editable body is shown.
    bool ApplyTextCommand(int command);
    bool ApplyParaCommand(int command);
    bool FormattingAvailable() const;

    // --- Document creation (client/documents/DocumentCreation.cpp) ---
    // The `hash` of a new row, 0 to 99999; tests may fix it.
    static int DrawDocumentHash();
    std::function<int()> NewDocumentHash = &TVellumark::DrawDocumentHash;
    void NewReq1Click();
    void NewSubRequirement1Click();
    void PopupMenu1Popup();
    // Inserts the row of a new document placed by the selected node, and its body, both or neither.
    // Returns the key the server gave the row.
    int InsertDocument(const QString& topic, const QByteArray& body);
    int FindDocumentId(const QString& topic, int hash);
    void AddDocumentNode(int requirementID);

    // --- Document reorganisation (client/documents/DocumentReorganisation.cpp) ---
    void Edit_RequireMentNameChange();
    void Combo_OwnerChange();
    void Tab_DetailsShow();
    void Delete1Click();
    // Empties the document panel and forgets its document, pending edits included (the document
    // was deleted, or the user leaves).
    void ClearDocumentPanel();
    // mode 1: the documents of a category; mode 2: the sub-documents of a document, and the document
    // itself when withParent. All of them or none: inside a transaction it joins it. Returns the keys
    // of the documents deleted.
    QList<int> DeleteChildDocuments(int mode, int parentID, bool withParent = false);
    // After the commit that deleted these documents: the files of their earlier versions go.
    void RemoveVersionFiles(const QList<int>& documents);
    bool ConfirmYesNo(const QString& question);
    void ProjectTreeStartDrag();
    // Positions in the outline's viewport. Every position accepts a drag of a node; the drop decides.
    bool ProjectTreeDragOver(const QPoint& pos);
    // True when the dragged node moved.
    bool ProjectTreeDragDrop(const QPoint& pos);

    // --- Printing and export (client/documents/PrintExport.cpp) ---
    DocumentPrinter* RVPrint1 = nullptr;
    std::unique_ptr<QPrinter> Printer; // kept between prints, so the page set-up lasts
    QString ExportFileName;
    void Print1Click();
    void PrintSetup1Click();
    void SaveAs1Click();
    void btnSaveAsClick();
    void PreparePrint();
    bool ExportDocumentAs();
    void RVPrint1Formatting(int pagesDone, DocumentPrinter::Step step);
    void RVPrint1SendingToPrinter(int pagesDone, DocumentPrinter::Step step);
    // Why the program cannot export to path (one of its own stored or temporary bodies), or empty.
    QString ExportRefusal(const QString& path) const;
    PdfCommands* Pdf = nullptr; // File > "Export as PDF...", Reports > "Project Document as PDF..."

    // --- Projects: creation, overview, categories, deletion, members (client/projects) ---
    void Blank1Click();
    void BusPlanClick();
    void Concept1Click();
    void MarketingPlan1Click();
    void SoftwareDevelopment2Click();
    // Writes the project, its template's categories and the creator's membership, then opens it.
    // False when the name is refused (the refusal is shown).
    bool CreateProject(const QString& name, const QString& description, int projectTemplate);
    void SaveProjectInfo();
    void ProjectManagerChange();
    void ProjectManagerTyped(); // leaving the box, or Enter, after typing in it
    void SaveCatagoryInfo();
    void CatagoryNameChange();
    void AddCatagory1Click();
    void DeleteCatagory1Click();
    void DeleteProject1Click();
    // Empties the project and category panels with their member lists and forgets the project's
    // keys and rights: nothing shown of one project may be edited or written under another's key.
    void ClearProjectPanels();
    // Members tab
    QGroupBox *GroupBox3 = nullptr, *GroupBox4 = nullptr; // "Non Members", "Project Members"
    QListWidget *non_list = nullptr, *member_list = nullptr;
    QPushButton *But_AddMember = nullptr, *But_removeMember = nullptr;
    QPlainTextEdit* Memo1 = nullptr; // help text
    void Tab_membersShow();
    // The accounts and the members of a project, and the two lists filled from its rows.
    static QString memberListsStatement(int projectID);
    void fillMemberLists(Query& q);
    void non_listClick();
    void member_listClick();
    void But_AddMemberClick();
    void But_removeMemberClick();
    // An administrator, or the manager stored in the open project's row (not the flag of the last
    // panel fill: the manager may have been handed over since).
    bool hasProjectRights();

    // --- Administration: user accounts, Options, About (client/admin) ---
    void CreateUser1Click();
    void Options1Click();
    void About1Click();
    // Hides and empties the account windows and Options, so the next user finds nothing of them.
    void ClearAdministration();

    // --- History: earlier versions, compare, who else has a document open (client/history) ---
    QWidget* Tab_History = nullptr;
    QTreeWidget* HistoryList = nullptr; // the versions of the document, newest first
    QPushButton *But_HistoryRestore = nullptr, *But_HistoryCompare = nullptr;
    QLabel* Label_HistoryInfo = nullptr;
    StyleSheet HistoryStyles; // the viewer's own: versions shown add no styles to rvs
    RichEditor* HistoryViewer = nullptr;
    QLabel* Label_AlsoOpenBy = nullptr; // Details tab: "Also open by: ..."
    // The bar above the editor after a save replaced a colleague's newer version; gone at the next load.
    QFrame* Pan_SaveNotice = nullptr;
    QLabel* Label_SaveNotice = nullptr;
    QPushButton *But_NoticeCompare = nullptr, *But_NoticeDismiss = nullptr;
    int NoticeHistoryID = 0; // the colleague's version that Compare shows
    QString ClientKey;       // this program's row in open_documents
    // The document's last body save as this client knows it: from the load, or our own body save.
    QDateTime LoadedBodySaved;
    QString LoadedBodySavedBy;
    // Save hooks, in the save's transaction before the updates: keeps the body being replaced and
    // answers the status lines the save should show (another user's version replaced, ...), the
    // key of the version kept (0 when none was) and, in the shared folder, its file.
    History::KeptVersion KeepEarlierVersion(const History::DocumentRow& row);
    // Off, a save still locks and checks the document's rows but keeps no version: only the history
    // benchmark switches it off, to measure what keeping costs on the real save.
    bool KeepsVersions = true;
    void DocumentSaved(bool bodySaved, const QStringList& notices, int keptID);
    void DocumentLoaded(const QDateTime& bodySaved, const QString& bodySavedBy);
    // Records which document this client shows and refreshes "Also open by" (load, presence tick).
    void RecordOpenDocument();
    void ForgetOpenDocument(); // leaving: through ForgetPresence
    void Tab_HistoryShow();
    void ClearHistoryList(); // the list, the viewer and its buttons
    void HistoryListSelectionChanged();
    void But_HistoryRestoreClick();
    void But_HistoryCompareClick();
    void ShowSaveNotice(const QStringList& notices, int keptID);
    void HideSaveNotice();
    void But_NoticeCompareClick();

    // --- Discussions: posting, the thread tree with read state, the unread list (client/discussions) ---
    QPushButton *Button4 = nullptr, *But_disc_reply = nullptr, *But_Disc_Refresh = nullptr;
    QHeaderView* HeaderControl1 = nullptr;
    QTreeWidget* DiscTree = nullptr;
    ImageList StateImagesList{16, 16}; // 1 unread, 2 read
    QSplitter* Splitter_Disc = nullptr;
    QLabel *Lab_Disc_From = nullptr, *Lab_Disc_Subject = nullptr, *Lab_Disc_Date = nullptr;
    QPlainTextEdit* Discussion_Text = nullptr;
    void Button4Click();
    void But_disc_replyClick();
    // False when nothing was posted (no document shown, or the message replied to is gone).
    bool PostDiscussionMessage(const QString& subject, const QPlainTextEdit& memo, int parentID);
    int FindMessageByHash(const QString& subject, int hash);
    void But_Disc_RefreshClick();
    // Adds the replies to msgID below node, from the messages But_Disc_RefreshClick read.
    void LoadMessageReplies(DiscNode* node, int msgID, const MessageThreads& threads);
    void DiscTreeChange(QTreeWidgetItem* node);
    void OpenDiscussionMessage(DiscNode* node);
    void ClearDiscussionReadout(); // the "From:", "Subject:", "Date:" values and the message text
    void LoadUnreadMessages();     // the unread-messages list of CurrentProjectID for CurrentUser
    void ListBox1Click();
    // Log Off: empties the tree, read-out, unread list and attachment list, hides the entry windows.
    void ClearDiscussions();

    // --- Attachments and report (client/activity) ---
    int AttachmentsListDocumentID = 0; // the document whose attachments ListView1 shows
    void AttachmentsShow();
    void AddReference1Click();
    void AddFile1Click();
    void AddText1Click();
    void Rename1Click();
    // False when nothing was stored (no document shown).
    bool AddAttachment(int kind, const QString& reference, const QString& description);
    void Delete2Click();
    void ListView1DblClick();
    void StructuredProjectDocument1Click();

    // --- Search (client/search) ---
    // The index writer on the one connection: each write path calls it once, in its transaction.
    Search::IndexWriter searchIndex();
    // The search box, results and find bar.
    SearchCommands* SearchUi = nullptr;
    // Off, a body save leaves the index alone: only the search benchmark switches it off, to measure
    // what indexing adds to the real save.
    bool KeepsSearchIndex = true;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildFrame();
    void buildToolbar();
    void buildMenus();
    void buildNavigator();
    void buildContent();
    void connectHandlers();
    void connectProjectList(); // client/workspace
    // Each documents file builds and connects its own part (client/documents).
    void buildDocumentEditor();
    void connectStorage();
    void connectFormatting();
    void connectCreation();
    void connectReorganisation();
    void connectPrintExport();
    // Builds the Members tab and connects the project panels' handlers (client/projects).
    void buildProjects();
    void buildHistory();
    // The Discussion tab and the attachment list (client/discussions, client/activity).
    void buildDiscussionsAndAttachments();

    AppWindows& w;
};
