/*
 * Turns a project into one PDF. readProjectForPdf() decides whether the user may have it,
 * nodesOf() flattens the outline, and write() does the export. write() lays out the content first,
 * because the table of contents needs the page of each heading and the page total; only then are
 * the title page and the other marks made, and everything is assembled into the output device.
 */
#include "pdf/ProjectPdf.h"

#include "db/Query.h"
#include "pdf/PdfAssembly.h"
#include "pdf/PdfMarks.h"
#include "pdf/PdfParts.h"
#include "projects/Rights.h"

#include <QLocale>
#include <QThread>

// `refusal` must point to a string: it is set whenever nullopt is returned. An administrator
// passes whatever the member count is.
std::optional<ProjectPdfInfo> readProjectForPdf(Database& db, const Session& session, int projectID, QString* refusal)
{
    // The rights are read with the row, so the project cannot be exported on an old answer.
    Query q(db, QStringLiteral("select ProjectName, Description, ProjectManager, "
                               "(select count(*) from projectmembers m where m.ProjectID = p.ProjectID "
                               "and ucase(m.UserName) = :user) as Member "
                               "from projects p where p.ProjectID = %1")
                    .arg(projectID));
    // Upper case here matches the ucase() in the statement, so the case of the user name does not
    // matter.
    q.bindText("user", session.user.toUpper());
    q.open();
    if (q.eof()) {
        *refusal = ProjectGoneText;
        return std::nullopt;
    }
    ProjectPdfInfo info{projectID, q.text("ProjectName"), q.text("Description"), q.text("ProjectManager")};
    if (!Rights::isAdministrator(session) && q.integer("Member") == 0) {
        *refusal = QStringLiteral("You are not a member of the project %1, so you cannot export it.").arg(info.name);
        return std::nullopt;
    }
    return info;
}

namespace {
// A missing owner or date drops out together with its separator, so the note may be empty, and
// insertHeading() then adds no line for it.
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
} // namespace

QList<ProjectPdf::Node> ProjectPdf::nodesOf(const ProjectOutline& outline)
{
    QList<Node> nodes;
    nodes.reserve(outline.items.size());
    for (const OutlineItem& item : outline.items) {
        if (item.level == 1) {
            const TProjRec* rec = item.projRec();
            nodes.append(Node{1, rec ? rec->CatagoryName : QString(), 0});
        }
        else if (const TReqRec* rec = item.reqRec(); rec && item.level >= 2) {
            // Unlike a category, an item of level 2 or more without its record is left out, as it
            // has no requirement to fetch.
            nodes.append(Node{item.level, rec->RequirementName, rec->RequirementID});
        }
    }
    return nodes;
}

ProjectPdf::Result ProjectPdf::write(const ProjectPdfInfo& project, const QList<Node>& outline, const Options& options,
                                     QIODevice* out, const Progress& progress)
{
    // The position in `ids` is the document number that PdfParts asks for: with a category, A, B,
    // a category and C, document 2 is C. So the test on depth must stay the same as in PdfParts.
    QList<int> ids;
    QList<PdfParts::Node> nodes;
    for (const Node& n : outline) {
        nodes.append(PdfParts::Node{n.depth, n.title});
        if (n.depth >= 2)
            ids << n.requirementID;
    }
    if (progress && !progress(0, int(ids.size())))
        return Result{true, 0};
    PdfBodies bodies(m_db, m_site, ids);

    const PdfPage::Geometry geometry = PdfPage::a4();
    // Without a given number, 16 processors give 4 threads and a single one gives 1.
    const int threads = options.threads > 0 ? options.threads : std::clamp(QThread::idealThreadCount(), 1, 4);
    PdfParts::Output content = PdfParts::layOut(
        nodes, geometry, project.name, threads,
        [&](int document) {
            // Called on this thread, and layOut() joins its threads before it returns, so
            // capturing local variables by reference is enough.
            PdfParts::Body body;
            body.bytes = bodies.take(document, &body.reason);
            body.note = noteFor(bodies.facts(ids[document]));
            return body;
        },
        progress);
    if (content.cancelled)
        return Result{true, 0};

    PdfMarks::Layout layout;
    layout.title = PdfMarks::TitlePage{
        project.name, project.description,
        project.manager.isEmpty() ? QString() : QStringLiteral("Manager: %1").arg(project.manager),
        QStringLiteral("Made on %1 by %2")
            .arg(QLocale::system().toString(options.madeAt.date(), QLocale::LongFormat), options.madeBy)};
    layout.contents = true;
    layout.headings = content.headings;
    layout.header = project.name;
    layout.contentPages = content.pages;
    PdfAssembly::Parts parts;
    parts.title = project.name;
    parts.content = std::move(content.contents);
    parts.marks = PdfMarks::write(layout, geometry, project.name);
    parts.unnumberedTitlePage = true;
    parts.bookmarks.append(PdfAssembly::Bookmark{0, project.name, 0, 0});
    // Heading pages count from the start of the content: with 3 front pages, content page 5
    // becomes page 8 of the whole.
    for (const PdfMarks::Heading& h : std::as_const(layout.headings))
        parts.bookmarks.append(PdfAssembly::Bookmark{h.depth, h.title, parts.marks.frontPages + h.contentPage, h.y});
    PdfAssembly::write(parts, out);
    return Result{false, parts.marks.frontPages + layout.contentPages};
}
