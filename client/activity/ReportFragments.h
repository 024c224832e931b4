#pragma once
// The fixed HTML pieces of the project report, in the order the report writes them, and the
// escaping of what comes from the database or from a body.

#include <QString>

namespace ReportFragments {
// Text as HTML text: less-than, greater-than, ampersand and double quote as character references.
QString escaped(const QString& text);

QString header();
QString projectBlock(const QString& projectName, const QString& date);
QString categoryBlock(const QString& catagoryName);
// From the comment line to the opening of the body's division; `level` 2 for a document under a
// category, one more for each sub-document level.
QString documentBlockStart(int level, const QString& documentName);
QString documentBlockEnd();
QString footer();

// A font name that stays one harmless word inside a quoted CSS string inside a style element:
// quotes, backslashes, angle brackets, braces, semicolons and control characters are dropped.
QString safeFontName(const QString& name);
} // namespace ReportFragments
