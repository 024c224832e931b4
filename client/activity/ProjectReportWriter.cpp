#include "activity/ProjectReportWriter.h"

#include "activity/ReportBodies.h"
#include "activity/ReportFragments.h"
#include "db/Errors.h"
#include "documents/DocumentStore.h"
#include "richview/BodyDocument.h"
#include "richview/HtmlWriter.h"

#include <QIODevice>
#include <QTextDocument>

using namespace ReportFragments;

namespace {
// The page is UTF-8 throughout, as its head declares.
void writeText(QIODevice& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (out.write(bytes) != bytes.size())
        throw FileError(QStringLiteral("Cannot write the report: %1").arg(out.errorString()));
}
} // namespace

void ProjectReportWriter::write(const ProjectOutline& outline, QIODevice& out, const Progress& progress)
{
    int total = 0;
    QList<int> documents; // whose bodies are read, in the order they are written
    for (const OutlineItem& item : outline.items) {
        total += item.level >= 2;
        if (item.level >= 2 && item.reqRec())
            documents << item.reqRec()->RequirementID;
    }
    ReportBodies bodies(m_store.database(), m_store.site(), std::move(documents));
    if (progress)
        progress(0, total);

    writeText(out, header());
    int done = 0;
    for (const OutlineItem& item : outline.items) {
        if (item.level == 0) {
            writeText(out, projectBlock(outline.projectName, m_options.date));
        }
        else if (item.level == 1) {
            const TProjRec* rec = item.projRec();
            writeText(out, categoryBlock(rec ? rec->CatagoryName : QString()));
        }
        else {
            writeDocument(out, item, bodies);
            if (progress)
                progress(++done, total);
        }
    }
    writeText(out, footer());
}

void ProjectReportWriter::writeDocument(QIODevice& out, const OutlineItem& item, ReportBodies& bodies)
{
    const TReqRec* rec = item.reqRec();
    if (!rec)
        return;
    writeText(out, documentBlockStart(item.level, rec->RequirementName));

    const int id = rec->RequirementID;
    StoredBody stored = bodies.take(id);
    if (stored.state == StoredBody::State::Missing) {
        writeText(out, stored.path.isEmpty() ? QStringLiteral("Document Unavailable")
                                             : "Document Not Found: " + HtmlWriter::escaped(stored.path));
        writeText(out, documentBlockEnd());
        return;
    }
    if (stored.state == StoredBody::State::Unreadable) {
        writeText(out, "Document could not be read: " + HtmlWriter::escaped(stored.error));
        writeText(out, documentBlockEnd());
        return;
    }
    // Every body starts from the program's own styles: a body without style tables refers to
    // those, and what earlier bodies brought in must not restyle it. The document is never shown,
    // so it is never laid out: the HTML writer reads its structure only.
    StyleSheet sheet = StyleSheet::createDefault();
    QTextDocument doc;
    BodyDocument::keepUnlaidOut(&doc);
    BodyDocument::load(stored.body, sheet, &doc);
    stored.body = Body();
    // The writer escapes the body's text and cleans its font names.
    HtmlWriter::Options options;
    options.imageFolder = m_options.pictureFolder;
    options.imagePrefix = m_options.picturePrefix;
    options.classPrefix = QStringLiteral("d%1_").arg(id); // one body's styles never restyle another's
    QString error;
    if (!HtmlWriter::write(&doc, sheet, &out, options, &error))
        throw FileError(error);
    writeText(out, documentBlockEnd());
}
