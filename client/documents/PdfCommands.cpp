/*
 * Adds two PDF exports to the main window's menus and runs them. Each checks that there is
 * something to export, asks for a file, lets a writer fill a PdfFile and commits it at the end.
 * The status panel follows the work, and the project export also has a progress box through which
 * it can be cancelled. Errors leave the click methods as exceptions and reach the guard around the
 * menu connections, while the status line resets itself on the way out.
 */
#include "documents/PdfCommands.h"

#include "app/TVellumark.h"
#include "db/Errors.h"
#include "pdf/DocumentPdf.h"
#include "pdf/PdfFile.h"
#include "pdf/ProjectPdf.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"
#include "richview/RichEditor.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

namespace {
// The first status panel while the PDF is written; "Ready" again if the export stops on an error.
class StatusLine {
public:
    explicit StatusLine(QLabel* label) : m_label(label) {}
    // Runs on every way out of an export, an exception included. After finish() the final message
    // stays in the panel.
    ~StatusLine()
    {
        if (!m_done)
            show(QStringLiteral("Ready"));
    }
    // Repainted at once: the export runs without returning to the event loop.
    void show(const QString& text)
    {
        m_label->setText(text);
        m_label->repaint();
    }
    void finish(const QString& text)
    {
        show(text);
        m_done = true;
    }

private:
    QLabel* m_label;
    bool m_done = false;
};

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString pagesText(int pages)
{
    return pages == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(pages);
}
} // namespace

PdfCommands::PdfCommands(TVellumark& main) : QObject(&main), m(main)
{
    ExportPdf1 = new QAction(QStringLiteral("Export as PDF..."), this);
    ExportPdf1->setObjectName("ExportPdf1");
    const QList<QAction*> fileItems = m.FileMenu->actions();
    const qsizetype after = fileItems.indexOf(m.SaveAs1);
    // Placed right after SaveAs1. When that action is missing or is the last one, the null pointer
    // makes insertAction() append the item at the end of the menu.
    m.FileMenu->insertAction(after >= 0 && after + 1 < fileItems.size() ? fileItems[after + 1] : nullptr, ExportPdf1);

    ProjectDocumentPdf1 = new QAction(QStringLiteral("Project Document as PDF..."), this);
    ProjectDocumentPdf1->setObjectName("ProjectDocumentPdf1");
    m.Reports1->addAction(ProjectDocumentPdf1);

    connect(ExportPdf1, &QAction::triggered, this, guarded([this] { ExportPdf1Click(); }));
    connect(ProjectDocumentPdf1, &QAction::triggered, this, guarded([this] { ProjectDocumentPdf1Click(); }));
}

QString PdfCommands::askForFile(const QString& caption, const QString& suggestedName)
{
    const QString name = PdfFile::nameFor(suggestedName);
    Dialogs::SaveFileRequest request;
    request.caption = caption;
    // With no common folder set, the bare name is suggested and the dialog decides on the folder.
    request.dir = m.CommonDir.isEmpty() ? name : QDir(m.CommonDir).filePath(name);
    request.filter = QStringLiteral("PDF files (*.pdf)");
    request.defaultSuffix = QStringLiteral("pdf");
    request.confirmOverwrite = true;
    const QString path = Dialogs::instance().saveFileName(request);
    if (path.isEmpty())
        return {};
    // The same refusal as for the RTF export, so a PDF cannot take the place of a stored document
    // body. A refused path comes back empty, and the callers treat it like a cancelled dialog.
    const QString refusal = m.ExportRefusal(path);
    if (!refusal.isEmpty()) {
        Dialogs::instance().showMessage(refusal);
        return {};
    }
    return path;
}

void PdfCommands::ExportPdf1Click()
{
    const OutlineNode* node = m.ProjectTree->currentNode();
    // The outline's levels 0 and 1 are not documents, so the command does nothing there, nor when
    // no document is loaded.
    if (!node || node->level() < 2 || !m.CurrentDocumentID)
        return;
    const QString topic = m.Edit_RequireMentName->text();
    const QString path = askForFile(QStringLiteral("Export as PDF"), topic);
    if (path.isEmpty())
        return;

    HourglassCursor hourglass;
    // Made after the dialog, so a cancelled choice leaves the status panel as it was.
    StatusLine status(m.StatusPanel0);
    status.show(QStringLiteral("Writing the PDF..."));
    PdfFile file(path);
    // The editor's pending changes go into the PDF and stay pending: an export is no save.
    const int pages = file.write([&] {
        return DocumentPdf::write(*m.RichEdit1->document(), topic, file.device(), [&](int done) {
            status.show(QStringLiteral("Writing the PDF (page %1)").arg(done));
        });
    });
    file.commit();
    // Called only after the commit: if that throws, the panel goes back to "Ready" and does not
    // announce a file.
    status.finish(QStringLiteral("PDF written (%1): %2").arg(pagesText(pages), shown(path)));
}

void PdfCommands::ProjectDocumentPdf1Click()
{
    const OutlineNode* root = m.ProjectTree->rootNode();
    if (!m.CurrentProjectID || !root) {
        Dialogs::instance().showMessage(QStringLiteral("Open a project first."));
        return;
    }
    QString refusal;
    // Read before the file is asked for: the dialog suggests the project's name, and a project
    // that cannot be read is refused without a needless question.
    const std::optional<ProjectPdfInfo> project =
        readProjectForPdf(m.mySQLDatabase1, m.session, m.CurrentProjectID, &refusal);
    if (!project) {
        Dialogs::instance().showMessage(refusal);
        return;
    }
    const QString path = askForFile(QStringLiteral("Project Document as PDF"), project->name);
    if (path.isEmpty())
        return;

    // Taken from the tree in the window, so the PDF follows the order shown there, while the
    // project's own data was just read from the database.
    const QList<ProjectPdf::Node> outline = ProjectPdf::nodesOf(m.ProjectTree->outline());
    // The total for the progress box. Nodes above depth 2 are not counted: depths 0, 1, 2, 3, 2
    // give 3 documents.
    const int documents =
        int(std::count_if(outline.begin(), outline.end(), [](const ProjectPdf::Node& n) { return n.depth >= 2; }));

    StatusLine status(m.StatusPanel0);
    status.show(QStringLiteral("Writing the PDF..."));
    PdfFile file(path);
    std::unique_ptr<Dialogs::Progress> box =
        Dialogs::instance().progress(QStringLiteral("Project Document as PDF"),
                                     QStringLiteral("Writing %1 as PDF...").arg(project->name), documents);
    ProjectPdf writer(m.mySQLDatabase1, m.session.site);
    const ProjectPdf::Result result = file.write([&] {
        return writer.write(*project, outline, ProjectPdf::Options{m.CurrentUser, QDateTime::currentDateTime()},
                            file.device(), [&](int done, int) {
                                // Called by the writer as it advances. Answering false once the
                                // user has cancelled asks it to stop, and result.cancelled tells
                                // afterwards that it did.
                                box->setValue(done);
                                return !box->wasCanceled();
                            });
    });
    // Closes the progress box before the outcome is shown, for a cancelled export as well as a
    // complete one.
    box.reset();
    if (result.cancelled) {
        file.cancel();
        // finish() is used here too, so that this message stays and is not replaced by "Ready"
        // when the method returns.
        status.finish(QStringLiteral("The PDF was cancelled; no file was written."));
        return;
    }
    file.commit();
    status.finish(QStringLiteral("PDF written (%1): %2").arg(pagesText(result.pages), shown(path)));
}
