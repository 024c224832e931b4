#pragma once
// The pages that go before and over the content: a title page, the contents with page numbers,
// and every page's header and footer. Painted once the content is laid out, so that the numbers
// are known; PdfAssembly then lays page `frontPages + i` of this PDF over content page i.

#include "pdf/PdfPage.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

namespace PdfMarks {

struct TitlePage {
    QString name;
    QString description;
    QString manager;
    QString made; // when and by whom
};

// A heading of the content: its depth in the outline and where it landed (content page, 0-based).
struct Heading {
    int depth = 1;
    QString title;
    int contentPage = 0;
    qreal y = 0;
};

// What goes on the pages besides the bodies: the title page, the contents, the header and the count.
struct Layout {
    std::optional<TitlePage> title; // unnumbered, without header or footer
    bool contents = false;          // a contents page (or more) listing the headings
    QList<Heading> headings;
    QString header; // on every page after the title page
    int contentPages = 0;
};

// A contents entry's clickable area on a contents page, and the heading it opens.
struct Link {
    int page = 0; // of the whole document, 0-based
    QRectF rect;  // pixels from the paper's top left
    int target = 0;
    qreal targetY = 0;
};

struct Result {
    QByteArray pdf;
    int frontPages = 0; // title and contents pages, before the content
    QList<Link> links;
};

// The number printed in the footer and the contents for a page of the whole document (0-based).
int pageNumber(const Layout& layout, int page);
// The total those numbers count to.
int numberedPages(const Layout& layout, int frontPages);

// Throws FileError.
Result write(const Layout& layout, const PdfPage::Geometry& geometry, const QString& pdfTitle);

} // namespace PdfMarks
