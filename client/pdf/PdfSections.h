#pragma once
// What the PDF puts around a body: a heading sized by the node's depth in the outline, a line of
// small print under it, and the line that stands in for a body that could not be read.

#include <QString>

class QTextDocument;
struct StoredBody;

namespace PdfSections {

// Why a document shows no body: the central database holds none, or its file in the shared folder
// (path as shown to the user) is not there.
inline const QString NoBodyText = QStringLiteral("No body is stored for it.");
inline QString noFileText(const QString& path)
{
    return QStringLiteral("Its file %1 does not exist.").arg(path);
}

// Puts the heading, and under it `note` when it is not empty, before the document's content.
// Depth 1 is a category, 2 a document, 3 and more its sub-documents.
void insertHeading(QTextDocument* doc, int depth, const QString& title, const QString& note);

// Makes the content the line "Document could not be read: <reason>".
void setUnreadable(QTextDocument* doc, const QString& reason);

// Makes the content a body as the document store answered it: the body in the program's own styles,
// or the line above with the reason it is missing or unreadable.
void setStoredBody(QTextDocument* doc, const StoredBody& stored);

} // namespace PdfSections
