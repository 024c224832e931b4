#pragma once
// A whole project as one paginated PDF: a title page (name, description, manager, when and by whom
// it was made), the contents with page numbers and links, then the categories, documents and
// sub-documents in outline order, each category on a new page, each document's heading followed
// by its owner and last save and then its body. Every page after the title page has the project's
// name at the top and "Page x of n" at the bottom; the bookmarks follow the outline.
//
// The content is laid out on several threads (PdfParts); the statements all run on the calling
// thread.

#include "login/Session.h"
#include "pdf/PdfBodies.h"
#include "workspace/OutlineReader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class Database;
class QIODevice;

struct ProjectPdfInfo {
    int id = 0;
    QString name;
    QString description;
    QString manager;
};

inline const QString ProjectGoneText = QStringLiteral("The project no longer exists.");

// The project's row when the session's user may open the project: an administrator any project,
// anyone else the projects they are a member of. Otherwise nullopt and the refusal to show (the text
// above when there is no such project). Throws DatabaseError.
std::optional<ProjectPdfInfo> readProjectForPdf(Database& db, const Session& session, int projectID, QString* refusal);

class ProjectPdf {
public:
    // A node of the outline below the project, in outline order: depth 1 a category, 2 a document,
    // 3 and more its sub-documents.
    struct Node {
        int depth = 1;
        QString title;
        int requirementID = 0; // documents only
    };
    // The outline's categories and documents below the project; a category item without its record
    // (as a window's node may be) keeps its place with an empty title.
    static QList<Node> nodesOf(const ProjectOutline& outline);

    struct Options {
        QString madeBy;
        QDateTime madeAt;
        int threads = 0; // that lay out the content; 0: as many as the processor runs at once, up to 4
    };
    // Documents done so far of all; answering false cancels the export.
    using Progress = std::function<bool(int done, int total)>;
    struct Result {
        bool cancelled = false;
        int pages = 0;
    };

    ProjectPdf(Database& db, const SiteSettings& site) : m_db(db), m_site(site) {}

    // Writes nothing to out when cancelled. Throws DatabaseError and FileError.
    Result write(const ProjectPdfInfo& project, const QList<Node>& outline, const Options& options, QIODevice* out,
                 const Progress& progress = {});

private:
    Database& m_db;
    SiteSettings m_site;
};
