#pragma once
// File > "Export as PDF..." and Reports > "Project Document as PDF...": they read the window, ask
// for the file and hand the work to the PDF writers (client/pdf), which need no window.

#include <QObject>
#include <QString>

class QAction;
class TVellumark;

class PdfCommands : public QObject {
    Q_OBJECT
public:
    // Puts its items into the main window's File and Reports menus.
    explicit PdfCommands(TVellumark& m);

    QAction* ExportPdf1 = nullptr;          // File > "Export as PDF..."
    QAction* ProjectDocumentPdf1 = nullptr; // Reports > "Project Document as PDF..."

    // The document in the panel, with the editor's changes not yet saved.
    void ExportPdf1Click();
    // The open project, read afresh, as its outline stands in the window.
    void ProjectDocumentPdf1Click();

private:
    // The file chosen in the save dialog (empty when cancelled or refused).
    QString askForFile(const QString& caption, const QString& suggestedName);

    TVellumark& m;
};
