#pragma once
// Lays out the content of a project in parts, each on a thread of its own. A part runs from a
// category to the one before the next part's: categories start on a new page, so a part's pages
// do not depend on the parts before it, and putting the parts' pages one after another gives the
// pages of the whole. The bodies are read on the calling thread, which owns the connection, and
// handed to each part as it needs them.

#include "pdf/PdfMarks.h"
#include "pdf/PdfPage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace PdfParts {

// A node of the outline below the project: depth 1 a category, 2 and more a document.
struct Node {
    int depth = 1;
    QString title;
};

// A document's stored body (or why there is none) and the small print under its heading.
struct Body {
    std::optional<QByteArray> bytes;
    QString reason;
    QString note;
};

struct Output {
    QList<QByteArray> contents;        // a PDF per part, in order
    QList<PdfMarks::Heading> headings; // one per node; pages counted over all parts
    int pages = 0;
    bool cancelled = false;
};

// Splits the nodes into at most `parts` runs of about equal numbers of documents, each starting at
// a category (or at the first node); answers each run's first node.
QList<int> split(const QList<Node>& outline, int parts);

// Called on the calling thread with a document's number (0-based, in outline order); each part asks
// for its documents in order. May throw; the parts are stopped then.
using FetchBody = std::function<Body(int document)>;
// Called on the calling thread with the documents done so far; false cancels.
using Progress = std::function<bool(int done, int total)>;

// Throws what a part or `fetch` threw (DatabaseError, FileError).
Output layOut(const QList<Node>& outline, const PdfPage::Geometry& geometry, const QString& title, int threads,
              const FetchBody& fetch, const Progress& progress);

} // namespace PdfParts
