#pragma once
// What the PDF puts around a body: a heading sized by the node's depth in the outline, a line of
// small print under it, and the line that stands in for a body that could not be read.

#include <QString>

class QTextDocument;

namespace PdfSections {

// Puts the heading, and under it `note` when it is not empty, before the document's content.
// Depth 1 is a category, 2 a document, 3 and more its sub-documents.
void insertHeading(QTextDocument* doc, int depth, const QString& title, const QString& note);

// Makes the content the line "Document could not be read: <reason>".
void setUnreadable(QTextDocument* doc, const QString& reason);

} // namespace PdfSections
