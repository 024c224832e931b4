#include "pdf/ProjectPdf.h"

#include "db/Query.h"
#include "pdf/PdfAssembly.h"
#include "pdf/PdfFlow.h"
#include "pdf/PdfMarks.h"
#include "pdf/PdfSections.h"
#include "richview/BodyDocument.h"
#include "richview/BodyFormat.h"

#include <QBuffer>
#include <QLocale>
#include <QTextDocument>

std::optional<ProjectPdfInfo> readProjectForPdf(Database& db, int projectID, const QString& user, bool administrator,
                                                QString* refusal)
{
    // The rights are read with the row, so the project cannot be exported on an old answer.
    Query q(db, QStringLiteral("select ProjectName, Description, ProjectManager, "
                               "(select count(*) from projectmembers m where m.ProjectID = p.ProjectID "
                               "and ucase(m.UserName) = :user) as Member "
                               "from projects p where p.ProjectID = %1")
                    .arg(projectID));
    q.bindText("user", user.toUpper());
    q.open();
    if (q.eof()) {
        *refusal = QStringLiteral("The project no longer exists.");
        return std::nullopt;
    }
    ProjectPdfInfo info{projectID, q.text("ProjectName"), q.text("Description"), q.text("ProjectManager")};
    if (!administrator && q.integer("Member") == 0) {
        *refusal = QStringLiteral("You are not a member of the project %1, so you cannot export it.").arg(info.name);
        return std::nullopt;
    }
    return info;
}

namespace {
QString noteFor(const PdfBodies::Facts& facts)
{
    if (!facts.exists)
        return {};
    QStringList parts;
    if (!facts.owner.isEmpty())
        parts << QStringLiteral("Owner: %1").arg(facts.owner);
    if (facts.saved.isValid())
        parts << QStringLiteral("Last saved: %1").arg(QLocale::system().toString(facts.saved, QLocale::ShortFormat));
    return parts.join(QStringLiteral("   \u00b7   "));
}

// The body of a document, or the line that says why it cannot be shown.
void fill(QTextDocument* doc, std::optional<QByteArray> bytes, const QString& reason)
{
    QString why = reason;
    Body body;
    if (bytes && BodyReader::read(*bytes, body, &why)) {
        bytes.reset();
        // Every body starts from the program's own styles: one body's must not restyle the next.
        StyleSheet sheet = StyleSheet::createDefault();
        BodyDocument::load(body, sheet, doc);
        return;
    }
    PdfSections::setUnreadable(doc, why);
}
} // namespace

ProjectPdf::Result ProjectPdf::write(const ProjectPdfInfo& project, const QList<Node>& outline, const Options& options,
                                     QIODevice* out, const Progress& progress)
{
    QList<int> ids;
    for (const Node& n : outline)
        if (n.depth >= 2)
            ids << n.requirementID;
    const int total = int(ids.size());
    if (progress && !progress(0, total))
        return Result{true, 0};
    PdfBodies bodies(m_db, m_store, ids);

    const PdfPage::Geometry geometry = PdfPage::a4();
    QByteArray content;
    PdfMarks::Spec spec;
    {
        QBuffer buffer(&content);
        buffer.open(QIODevice::WriteOnly);
        PdfFlow flow(&buffer, geometry, project.name);
        int done = 0;
        for (const Node& node : outline) {
            QTextDocument doc;
            PdfFlow::prepare(&doc, geometry);
            QString note;
            if (node.depth >= 2) {
                QString reason;
                std::optional<QByteArray> bytes = bodies.take(done, &reason);
                fill(&doc, std::move(bytes), reason);
                note = noteFor(bodies.facts(node.requirementID));
            }
            PdfSections::insertHeading(&doc, node.depth, node.title, note);
            const PdfFlow::Place place = flow.add(&doc, node.depth <= 1);
            spec.headings.append(PdfMarks::Heading{node.depth, node.title, place.page, place.y});
            if (node.depth >= 2) {
                ++done;
                if (progress && !progress(done, total))
                    return Result{true, 0};
            }
        }
        flow.finish();
        spec.contentPages = flow.pageCount();
    }

    spec.title = PdfMarks::TitlePage{
        project.name, project.description,
        project.manager.isEmpty() ? QString() : QStringLiteral("Manager: %1").arg(project.manager),
        QStringLiteral("Made on %1 by %2")
            .arg(QLocale::system().toString(options.madeAt.date(), QLocale::LongFormat), options.madeBy)};
    spec.contents = true;
    spec.header = project.name;
    PdfAssembly::Parts parts;
    parts.title = project.name;
    parts.content = std::move(content);
    parts.marks = PdfMarks::write(spec, geometry, project.name);
    parts.unnumberedTitlePage = true;
    parts.bookmarks.append(PdfAssembly::Bookmark{0, project.name, 0, 0});
    for (const PdfMarks::Heading& h : std::as_const(spec.headings))
        parts.bookmarks.append(PdfAssembly::Bookmark{h.depth, h.title, parts.marks.frontPages + h.contentPage, h.y});
    PdfAssembly::write(parts, out);
    return Result{false, parts.marks.frontPages + spec.contentPages};
}
