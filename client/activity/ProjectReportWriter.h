#pragma once
// The project report: a project's outline as one HTML page, each document's body laid out in the
// writer's own text document and written by the HTML writer, pictures as files beside the page.

#include "workspace/OutlineReader.h"

#include <QString>
#include <functional>

class DocumentStore;
class ReportBodies;
class QIODevice;

class ProjectReportWriter {
public:
    struct Options {
        QString pictureFolder;
        QString picturePrefix = QStringLiteral("vm_"); // picture files are prefix + number + extension
        QString date;                                  // shown under the project's name
    };
    // Documents written so far of all the outline holds: before the first and after each one.
    using Progress = std::function<void(int done, int total)>;

    ProjectReportWriter(DocumentStore& store, Options options) : m_store(store), m_options(std::move(options)) {}

    // Writes the whole page at the device's end. Throws FileError when the device or a picture file
    // refuses bytes, and DatabaseError when a body cannot be fetched; a missing or damaged body is
    // a line in its document's block.
    void write(const ProjectOutline& outline, QIODevice& out, const Progress& progress = {});

private:
    void writeDocument(QIODevice& out, const OutlineItem& item, ReportBodies& bodies);

    DocumentStore& m_store;
    Options m_options;
};
