#pragma once
// The fixed HTML pieces of the project report, in the order the report writes them. Names in them
// are escaped.

#include <QString>

namespace ReportFragments {
QString header();
QString projectBlock(const QString& projectName, const QString& date);
QString categoryBlock(const QString& catagoryName);
// From the comment line to the opening of the body's division; `level` 2 for a document under a
// category, one more for each sub-document level.
QString documentBlockStart(int level, const QString& documentName);
QString documentBlockEnd();
QString footer();
} // namespace ReportFragments
