#include "documents/PdfCommands.h"

#include "app/TVellumark.h"
#include "db/Errors.h"
#include "pdf/DocumentPdf.h"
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
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace {
// The first status panel while the PDF is written; "Ready" again if the export stops on an error.
class StatusLine {
public:
    explicit StatusLine(QLabel* label) : m_label(label) {}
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

// Opened beside the target: the target is replaced only by a complete file, and a failed or
// cancelled export leaves it as it was.
void openOrThrow(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(
            QStringLiteral("The PDF could not be written to %1: %2").arg(shown(file.fileName()), file.errorString()));
}

void commitOrThrow(QSaveFile& file)
{
    if (!file.commit())
        throw FileError(
            QStringLiteral("The PDF could not be written to %1: %2").arg(shown(file.fileName()), file.errorString()));
}

// Runs a writer on the file; its failure names the file.
template <class Write> auto writeTo(QSaveFile& file, Write write)
{
    try {
        return write();
    }
    catch (const FileError& e) {
        QString reason = e.text();
        // A save file tells why a write failed only when asked to commit, which then discards it.
        if (file.error() != QFileDevice::NoError && !file.commit())
            reason = file.errorString();
        throw FileError(QStringLiteral("The PDF could not be written to %1: %2").arg(shown(file.fileName()), reason));
    }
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
    m.FileMenu->insertAction(after >= 0 && after + 1 < fileItems.size() ? fileItems[after + 1] : nullptr, ExportPdf1);

    ProjectDocumentPdf1 = new QAction(QStringLiteral("Project Document as PDF..."), this);
    ProjectDocumentPdf1->setObjectName("ProjectDocumentPdf1");
    m.Reports1->addAction(ProjectDocumentPdf1);

    connect(ExportPdf1, &QAction::triggered, this, guarded([this] { ExportPdf1Click(); }));
    connect(ProjectDocumentPdf1, &QAction::triggered, this, guarded([this] { ProjectDocumentPdf1Click(); }));
}

QString PdfCommands::askForFile(const QString& caption, const QString& suggestedName)
{
    QString name = suggestedName;
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    Dialogs::SaveFileRequest request;
    request.caption = caption;
    request.dir = m.CommonDir.isEmpty() ? name : QDir(m.CommonDir).filePath(name);
    request.filter = QStringLiteral("PDF files (*.pdf)");
    request.defaultSuffix = QStringLiteral("pdf");
    request.confirmOverwrite = true;
    const QString path = Dialogs::instance().saveFileName(request);
    if (path.isEmpty())
        return {};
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
    if (!node || node->level() < 2 || !m.CurrentDocumentID)
        return;
    const QString topic = m.Edit_RequireMentName->text();
    const QString path = askForFile(QStringLiteral("Export as PDF"), topic);
    if (path.isEmpty())
        return;

    HourglassCursor hourglass;
    StatusLine status(m.StatusPanel0);
    status.show(QStringLiteral("Writing the PDF..."));
    QSaveFile file(path);
    openOrThrow(file);
    // The editor's pending changes go into the PDF and stay pending: an export is no save.
    const int pages = writeTo(file, [&] {
        return DocumentPdf::write(*m.RichEdit1->document(), topic, &file, [&](int done) {
            status.show(QStringLiteral("Writing the PDF (page %1)").arg(done));
        });
    });
    commitOrThrow(file);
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
    const std::optional<ProjectPdfInfo> project =
        readProjectForPdf(m.mySQLDatabase1, m.CurrentProjectID, m.CurrentUser, m.CurrentRole == "ADMIN", &refusal);
    if (!project) {
        Dialogs::instance().showMessage(refusal);
        return;
    }
    const QString path = askForFile(QStringLiteral("Project Document as PDF"), project->name);
    if (path.isEmpty())
        return;

    const QList<ProjectPdf::Node> outline = ProjectPdf::nodesOf(m.ProjectTree->outline());
    const int documents =
        int(std::count_if(outline.begin(), outline.end(), [](const ProjectPdf::Node& n) { return n.depth >= 2; }));

    StatusLine status(m.StatusPanel0);
    status.show(QStringLiteral("Writing the PDF..."));
    QSaveFile file(path);
    openOrThrow(file);
    std::unique_ptr<Dialogs::Progress> box =
        Dialogs::instance().progress(QStringLiteral("Project Document as PDF"),
                                     QStringLiteral("Writing %1 as PDF...").arg(project->name), documents);
    ProjectPdf writer(m.mySQLDatabase1, BodyStore{m.DocumentsAsFiles, m.DocumentsDir});
    const ProjectPdf::Result result = writeTo(file, [&] {
        return writer.write(*project, outline, ProjectPdf::Options{m.CurrentUser, QDateTime::currentDateTime()}, &file,
                            [&](int done, int) {
                                box->setValue(done);
                                return !box->wasCanceled();
                            });
    });
    box.reset();
    if (result.cancelled) {
        file.cancelWriting();
        status.finish(QStringLiteral("The PDF was cancelled; no file was written."));
        return;
    }
    commitOrThrow(file);
    status.finish(QStringLiteral("PDF written (%1): %2").arg(pagesText(result.pages), shown(path)));
}
