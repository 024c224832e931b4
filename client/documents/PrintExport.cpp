// Printing the document in the editor, and exporting it as RTF.
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "documents/PdfCommands.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/HourglassCursor.h"
#include "richview/RichEditor.h"
#include "richview/RtfWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QSaveFile>

namespace {
QPrinter& printerOf(std::unique_ptr<QPrinter>& printer)
{
    if (!printer)
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer;
}

#ifdef Q_OS_WIN
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

// A path with links and "." or ".." resolved as far as it exists; a file not yet written is
// resolved through its folder.
QString resolved(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + '/' + info.fileName());
}

bool samePath(const QString& a, const QString& b)
{
    return QString::compare(a, b, PathCase) == 0;
}

bool inside(const QString& path, const QString& folder)
{
    return samePath(path, folder) || path.startsWith(folder.endsWith('/') ? folder : folder + '/', PathCase);
}
} // namespace

void TVellumark::connectPrintExport()
{
    Pdf = new PdfCommands(*this);
    RVPrint1 = new DocumentPrinter(this);
    RVPrint1->setObjectName("RVPrint1");
    RVPrint1->setMargins(QMarginsF(20, 20, 20, 20));
    connect(RVPrint1, &DocumentPrinter::formatting, this,
            [this](int pages, DocumentPrinter::Step step) { runGuarded([&] { RVPrint1Formatting(pages, step); }); });
    connect(RVPrint1, &DocumentPrinter::sendingToPrinter, this, [this](int pages, DocumentPrinter::Step step) {
        runGuarded([&] { RVPrint1SendingToPrinter(pages, step); });
    });
}

// --- printing

void TVellumark::PreparePrint()
{
    HourglassCursor hourglass;
    RVPrint1->setSource(RichEdit1);
    RVPrint1->formatPages(&printerOf(Printer));
}

void TVellumark::Print1Click()
{
    if (RichEdit1->itemCount() == 0) {
        Dialogs::instance().showMessage("Nothing to Print");
        return;
    }
    PreparePrint();
    QPrinter& printer = printerOf(Printer);
    const int pages = RVPrint1->pageCount();
    printer.setPrintRange(QPrinter::AllPages);
    printer.setFromTo(1, pages);
    if (!Dialogs::instance().printDialog(printer, 1, pages))
        return;

    const QString title = Edit_RequireMentName->text();
    const int copies = printer.copyCount();
    const bool collate = printer.collateCopies();
    bool printed = false;
    {
        HourglassCursor hourglass;
        switch (printer.printRange()) {
        case QPrinter::AllPages:
            printed = RVPrint1->print(&printer, title, copies, collate);
            break;
        case QPrinter::PageRange:
            printed = RVPrint1->printPages(&printer, printer.fromPage(), printer.toPage(), title, copies, collate);
            break;
        default: // a selection (or the current page) prints nothing
            return;
        }
    }
    if (!printed) {
        if (printer.outputFileName().isEmpty())
            throw AppError("The document could not be printed on " + printer.printerName() + ".");
        throw FileError("The document could not be printed to " + QDir::toNativeSeparators(printer.outputFileName()) +
                        ".");
    }
}

void TVellumark::PrintSetup1Click()
{
    // The chosen paper is kept in the printer for the next print.
    Dialogs::instance().printSetupDialog(printerOf(Printer));
}

// Shown in the first status panel; repainted at once, as the work runs without returning to the
// event loop.
void TVellumark::RVPrint1Formatting(int pagesDone, DocumentPrinter::Step step)
{
    switch (step) {
    case DocumentPrinter::Step::Starting:
        StatusPanel0->setText("Repaginating...");
        break;
    case DocumentPrinter::Step::PageDone:
        StatusPanel0->setText(QString("Repaginating (%1)").arg(pagesDone));
        break;
    case DocumentPrinter::Step::Finished:
        StatusPanel0->setText(QString());
        break;
    }
    StatusPanel0->repaint();
}

void TVellumark::RVPrint1SendingToPrinter(int pagesDone, DocumentPrinter::Step step)
{
    switch (step) {
    case DocumentPrinter::Step::Starting:
        StatusPanel0->setText("Starting...");
        break;
    case DocumentPrinter::Step::PageDone:
        StatusPanel0->setText(QString("Printing (%1)").arg(pagesDone));
        break;
    case DocumentPrinter::Step::Finished:
        StatusPanel0->setText(QString());
        break;
    }
    StatusPanel0->repaint();
}

// --- export

void TVellumark::SaveAs1Click()
{
    ExportDocumentAs();
}

void TVellumark::btnSaveAsClick()
{
    ExportDocumentAs();
}

QString TVellumark::ExportRefusal(const QString& path) const
{
    const QString target = resolved(path);
    const QString shown = QDir::toNativeSeparators(path);
    // The dialog's filter offers "*.rvf": one confirmed overwrite would put RTF in place of a body.
    if (!DocumentsDir.isEmpty() && inside(target, resolved(DocumentsDir)))
        return "The document cannot be exported to " + shown +
               ": that folder holds the stored documents of every project. Choose another folder.";
    for (const char* name : {"prmOut.rvf", "TempReq.rvf"})
        if (samePath(target, resolved(WorkDir + name)))
            return "The document cannot be exported to " + shown +
                   ": the program keeps a document of its own under that name. Choose another name.";
    return {};
}

bool TVellumark::ExportDocumentAs()
{
    Dialogs::SaveFileRequest request;
    request.caption = "Save As";
    request.dir = CommonDir;
    // RTF is written whatever the name; the second filter keeps .rvf names selectable.
    request.filter = "Rich Text Format (*.rtf);;RichView Format Files (*.rvf)";
    request.defaultSuffix = "rtf";
    request.confirmOverwrite = true;
    const QString path = Dialogs::instance().saveFileName(request);
    if (path.isEmpty())
        return false;
    const QString refusal = ExportRefusal(path);
    if (!refusal.isEmpty()) {
        Dialogs::instance().showMessage(refusal);
        return false;
    }
    ExportFileName = path;

    // RTF whatever the name's extension. Written beside the target and renamed over it, so a
    // failed write leaves an existing file as it was.
    QSaveFile file(ExportFileName);
    if (!file.open(QIODevice::WriteOnly) || !RtfWriter::write(*RichEdit1, &file) || !file.commit())
        throw FileError("The document could not be exported to " + QDir::toNativeSeparators(ExportFileName) + ": " +
                        file.errorString());

    // The editor stays modified: an export is no save, and the body's pending changes still go to
    // the central store.
    StatusPanel0->setText(QString());
    setWindowTitle(QFileInfo(ExportFileName).fileName());
    return true;
}
