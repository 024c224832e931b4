// Reports > "Formatted Project Document": the open project's outline as one HTML page in WorkDir,
// each document's body converted by the hidden viewer, opened in the desktop's browser.
#include "activity/ProjectReport.h"

#include "activity/ReportFragments.h"
#include "app/TVellumark.h"
#include "db/Errors.h"
#include "db/Query.h"
#include "platform/Dialogs.h"
#include "platform/HourglassCursor.h"
#include "platform/Shell.h"
#include "richview/BodyDocument.h"
#include "richview/BodyFormat.h"
#include "richview/HtmlWriter.h"
#include "richview/RichEditor.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>

using namespace ReportFragments;

namespace {
const char ReportName[] = "vmarkTemp.html";
const char PicturePrefix[] = "vm_";

// The report is written as UTF-8 throughout, as its head declares.
void WriteString(QIODevice& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size())
        throw FileError(QStringLiteral("Cannot write the report: %1").arg(out.errorString()));
}

// Picture files of an earlier report: this run numbers its own from 1 again.
void removeOldPictures(const QString& dir)
{
    static const QRegularExpression name(QStringLiteral("^vm_[0-9]+\\.(png|jpg|gif|bmp)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QDir folder(dir);
    for (const QString& file : folder.entryList({"vm_*"}, QDir::Files))
        if (name.match(file).hasMatch())
            folder.remove(file);
}

// Status bar text while the report runs; "Ready" again however the run ends.
class Progress {
public:
    Progress(QLabel* label, int total) : m_label(label), m_total(total) { show(0); }
    ~Progress() { m_label->setText("Ready"); }
    void show(int done)
    {
        m_label->setText(QStringLiteral("Writing the report: %1 of %2 documents").arg(done).arg(m_total));
        // Repaint without taking input: the outline must not change under the walk.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    QLabel* m_label;
    int m_total;
};
} // namespace

void buildReportViewer(TVellumark& m)
{
    m.RVS2 = StyleSheet::createDefault();
    m.RichEdit2 = new RichEditor(&m.RVS2, &m);
    m.RichEdit2->setObjectName("RichEdit2");
    m.RichEdit2->setReadOnly(true);
    m.RichEdit2->hide();
}

void TVellumark::StructuredProjectDocument1Click()
{
    HourglassCursor hourglass;
    ProjectTree->setFocus();
    const QString path = WorkDir + ReportName;
    removeOldPictures(WorkDir);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, file.errorString()));

        int total = 0;
        for (OutlineNode* node = ProjectTree->rootNode(); node; node = OutlineTree::nextNode(node))
            total += node->level() >= 2;
        Progress progress(StatusPanel0, total);

        WriteReportHeader(file);
        int done = 0;
        for (OutlineNode* node = ProjectTree->rootNode(); node; node = OutlineTree::nextNode(node)) {
            const int level = node->level();
            if (level == 0) {
                WriteProjectBlock(file, node->text(0));
            }
            else if (level == 1) {
                WriteCategoryBlock(file, node);
            }
            else {
                WriteDocumentBlock(file, node);
                progress.show(++done);
            }
        }
        WriteReportFooter(file);
        if (!file.flush())
            throw FileError(QStringLiteral("Cannot write the report: %1").arg(file.errorString()));
    }
    if (!QFile::exists(path)) {
        Dialogs::instance().showMessage("Can't open file: " + path);
        return;
    }
    // Without a browser the page is still there: say where.
    Shell::instance().open(path, [shown = QDir::toNativeSeparators(path)] {
        Dialogs::instance().showMessage("The report was written to " + shown + ".");
    });
}

void TVellumark::WriteReportHeader(QIODevice& out)
{
    WriteString(out, header());
}

void TVellumark::WriteProjectBlock(QIODevice& out, const QString& projectName)
{
    WriteString(out, projectBlock(projectName, QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat)));
}

void TVellumark::WriteCategoryBlock(QIODevice& out, OutlineNode* node)
{
    const TProjRec* rec = node->projRec();
    WriteString(out, categoryBlock(rec ? rec->CatagoryName : QString()));
}

void TVellumark::WriteDocumentBlock(QIODevice& out, OutlineNode* node)
{
    const TReqRec* rec = node->reqRec();
    if (!rec)
        return;
    WriteString(out, documentBlockStart(node->level(), rec->RequirementName));

    const int id = rec->RequirementID;
    QByteArray bytes;
    QString bodyFile;
    if (DocumentsAsFiles) {
        bodyFile = DocumentFilePath(id);
        if (!QFile::exists(bodyFile)) {
            WriteString(out, "Document Not Found: " + HtmlWriter::escaped(bodyFile));
            WriteString(out, documentBlockEnd());
            return;
        }
    }
    else {
        // The select itself tells whether the document has a body.
        SelectRTFQuery.bindInteger("RequirementID", id);
        SelectRTFQuery.open();
        if (SelectRTFQuery.eof()) {
            SelectRTFQuery.close();
            WriteString(out, "Document Unavailable");
            WriteString(out, documentBlockEnd());
            return;
        }
        bytes = SelectRTFQuery.bytes("Document");
        SelectRTFQuery.close();
    }

    QString error;
    Body body;
    bool loaded = false;
    if (bodyFile.isEmpty()) {
        loaded = BodyReader::read(bytes, body, &error);
    }
    else {
        QFile file(bodyFile);
        if (file.open(QIODevice::ReadOnly))
            loaded = BodyReader::read(file.readAll(), body, &error);
        else
            error = file.errorString();
    }
    bytes.clear();
    if (!loaded) {
        WriteString(out, "Document could not be read: " + HtmlWriter::escaped(error));
        WriteString(out, documentBlockEnd());
        return;
    }
    // Every body starts from the program's own styles: a body without style tables refers to
    // those, and what earlier bodies brought in must not restyle it.
    RichEdit2->clear();
    RVS2 = StyleSheet::createDefault();
    // Straight into the viewer's document: the export reads its structure and needs no layout, and
    // the editor's own loading lays out for showing, which doubles the report's time.
    BodyDocument::load(body, RVS2, RichEdit2->document());
    body = Body();
    // The writer escapes the body's text and cleans its font names.
    HtmlWriter::Options options;
    options.imageFolder = WorkDir;
    options.imagePrefix = PicturePrefix;
    options.classPrefix = QStringLiteral("d%1_").arg(id); // one body's styles never restyle another's
    if (!HtmlWriter::write(*RichEdit2, &out, options, &error))
        throw FileError(error);
    WriteString(out, documentBlockEnd());
}

void TVellumark::WriteReportFooter(QIODevice& out)
{
    WriteString(out, footer());
}
