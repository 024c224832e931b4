#pragma once
// Lays documents out one after another on the pages of a PDF: each goes on where the last one
// ended, or on a fresh page when asked or when too little of the page is left for a heading and a
// few lines. Pictures wider or taller than the text area are scaled down to fit, never cropped.

#include "pdf/PdfPage.h"

#include <QPainter>
#include <functional>
#include <memory>

class QIODevice;
class QPdfWriter;
class QTextDocument;

class PdfFlow {
public:
    PdfFlow(QIODevice* out, const PdfPage::Geometry& geometry, const QString& title);
    ~PdfFlow();
    PdfFlow(const PdfFlow&) = delete;
    PdfFlow& operator=(const PdfFlow&) = delete;

    // Readies a document before it is filled: measured in the documents' pixels, with the text
    // area's margins, and left unlaid-out until add() knows where it starts.
    static void prepare(QTextDocument* doc, const PdfPage::Geometry& geometry);

    // A page of this flow (0-based) and a distance from the paper's top.
    struct Place {
        int page = 0;
        qreal y = 0;
    };
    // Lays out a prepared and filled document from where the flow stands and paints it; answers
    // where its first line landed.
    Place add(QTextDocument* doc, bool freshPage);

    // Told the number of pages painted so far, after each page.
    std::function<void(int pages)> onPage;

    int pageCount() const { return m_pages; }
    // Ends the PDF (nothing at all when no document was added). Throws FileError.
    void finish();

private:
    void nextPage();
    void paintPage(QTextDocument* doc, int docPage);

    PdfPage::Geometry m_geometry;
    std::unique_ptr<QPdfWriter> m_writer;
    QPainter m_painter;
    int m_pages = 0;
    qreal m_used = 0; // of the current page's text area, from its top
};
