/*
 * Produces the PDF in two passes. The body is first painted into memory, which settles the page
 * count; the marks are then written from that count and merged with the content into the output
 * device.
 */
#include "pdf/DocumentPdf.h"

#include "pdf/PdfAssembly.h"
#include "pdf/PdfFlow.h"
#include "pdf/PdfMarks.h"
#include "pdf/PdfSections.h"
#include "richview/PictureStore.h"

#include <QBuffer>
#include <QTextDocument>
#include <memory>

namespace DocumentPdf {

int write(const QTextDocument& body, const QString& topic, QIODevice* out, const std::function<void(int)>& onPage)
{
    // A copy keeps the pictures only with their store (clone() copies neither bytes nor handler).
    std::unique_ptr<QTextDocument> doc(body.clone());
    PictureStore* pictures = PictureStore::of(doc.get());
    if (const PictureStore* original = PictureStore::find(&body))
        pictures->copyFrom(*original);

    const PdfPage::Geometry geometry = PdfPage::a4();
    PdfFlow::prepare(doc.get(), geometry);
    PdfSections::insertHeading(doc.get(), 1, topic, {});

    PdfAssembly::Parts parts;
    parts.title = topic;
    PdfMarks::Layout layout;
    {
        // The buffer writes straight into this list element, so nothing may be appended to the
        // list while it is open.
        parts.content.append(QByteArray());
        QBuffer buffer(&parts.content.last());
        buffer.open(QIODevice::WriteOnly);
        PdfFlow flow(&buffer, geometry, topic);
        flow.onPage = onPage;
        const PdfFlow::Place place = flow.add(doc.get(), true);
        flow.finish();
        layout.contentPages = flow.pageCount();
        parts.bookmarks.append(PdfAssembly::Bookmark{0, topic, place.page, place.y});
    }
    // The painted pages no longer need the copy, so its memory is released before the marks and
    // the assembly.
    doc.reset();
    parts.marks = PdfMarks::write(layout, geometry, topic);
    PdfAssembly::write(parts, out);
    return layout.contentPages;
}

} // namespace DocumentPdf
