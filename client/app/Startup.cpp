// Start-up, Log Off Identity and Exit of the main window.
#include "app/AppWindows.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "search/SearchCommands.h"
#include "login/TLogin_Form.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/FramePlacement.h"
#include "platform/Paths.h"
#include "platform/Shell.h"
#include "richview/RichEditor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSplitter>
#include <QTreeWidget>

namespace {
const char CleanupBatchName[] = "vmcleanup.bat";
const char CleanupBatchBytes[] = "erase vm_*.*\r\nerase *.rvf\r\n";

// Carries out the batch's "erase pattern" lines in dir itself, where no command shell runs
// batch files. Only plain file-name patterns inside dir are honoured.
void eraseLikeBatch(const QString& dir, const QByteArray& batch)
{
    static const QRegularExpression eraseLine(QStringLiteral("^\\s*erase\\s+([^\\s/\\\\:]+)\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QDir folder(dir);
    for (const QString& line : QString::fromLatin1(batch).split('\n')) {
        const auto m = eraseLine.match(line.trimmed());
        if (!m.hasMatch() || m.captured(1).contains(".."))
            continue;
        QString pattern = m.captured(1);
        if (pattern.endsWith(".*")) // "name*.*" also matches names without an extension
            pattern.chop(2);
        const QStringList names =
            folder.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
        for (const QString& name : names)
            folder.remove(name);
    }
}
// Gives a vertical splitter's first pane its height once the splitter has room for both panes:
// before that, sizes given to a splitter count only as proportions. Later growth goes to the second pane.
void keepFirstPaneHeight(QSplitter* splitter, int height)
{
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    struct Sizer : QObject {
        QSplitter* splitter;
        int height;
        bool tryApply()
        {
            const int room = splitter->height() - splitter->handleWidth();
            if (room < height + splitter->widget(1)->minimumSizeHint().height())
                return false;
            splitter->setSizes({height, room - height});
            return true;
        }
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Resize && tryApply())
                deleteLater();
            return false;
        }
    };
    auto* sizer = new Sizer;
    sizer->splitter = splitter;
    sizer->height = height;
    if (sizer->tryApply()) {
        delete sizer;
        return;
    }
    sizer->setParent(splitter);
    splitter->installEventFilter(sizer);
}
} // namespace

void TVellumark::FormCreate()
{
    ProductTitle = "Vellumark";
    setWindowTitle(ProductTitle);

    CurrentUser.clear();
    CurrentRole = "USER";
    CurrentProjectID = 0;
    CurrentDocumentID = 0;
    CurrentCatagoryID = 0;
    IsProjectManager = false;

    {
        const QSignalBlocker block(Combo_projects);
        Combo_projects->clear();
        Combo_projects->setEditText(QString());
    }
    ListBox1->clear();

    WorkDir = Paths::workDir();

    // Measures of the frame, title bar included.
    placeFrame(this, QRect(100, 10, 964, 817));

    Pan_Project_Overview->show();
    Pan_Catagory->hide();
    Pan_Req_Panel->hide();
    keepFirstPaneHeight(Splitter_Req, 250);

    cmbFont->clear();
    cmbFont->addItems(Fonts::screenFonts());

    hide();

    CleanupBatch();
}

void TVellumark::CleanupBatch()
{
    const QString path = WorkDir + CleanupBatchName;
    if (QFile::exists(path)) {
#ifdef Q_OS_WIN
        Shell::instance().start(path, WorkDir, true);
#else
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            eraseLikeBatch(WorkDir, f.readAll());
#endif
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(CleanupBatchBytes, sizeof CleanupBatchBytes - 1) < 0 || !f.flush()) {
        // Reported, and start-up goes on.
        Dialogs::instance().showError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    }
}

void TVellumark::Loggoff1Click()
{
    if (!SaveBeforeLeaving())
        return;
    TLogin_Form* login = w.Login_Form;
    // The settings file first: when it cannot be read, Log Off stops here and the user stays
    // logged in with everything as it was.
    login->FormShow();
    ForgetPresence();
    ClearPreviousUser();
    FormCreate();
    login->show();
    login->raise();
    login->UserID->clear();
    login->Password->clear();
    ProjectTree->clear();
    const QSignalBlocker block(Combo_projects);
    Combo_projects->clear();
}

void TVellumark::ClearPreviousUser()
{
    // Windows opened with the previous user's rights close; the next user opens their own.
    w.hideSecondaryWindows();
    ClearAdministration();

    // The document panel with its discussion and attachments, the project and category panels.
    ClearDocumentPanel();
    ClearDiscussions();
    ClearProjectPanels();
    if (SearchUi)
        SearchUi->clear();

    // The navigator: the unread list; the outline and the project list follow the login window.
    GroupBox_Unread->hide();
    ListBox1->clear();
    pan_Navigator->hide();
    Pan_Content->hide();
}

void TVellumark::ExitMenuClick()
{
    if (!SaveBeforeLeaving())
        return;
    ForgetPresence();
    QCoreApplication::exit(0);
}
