#include "pdf/PdfFlow.h"

#include "db/Errors.h"

#include <QAbstractTextDocumentLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <cmath>

namespace {
// Below this much room a document starts on the next page, so its heading is not left alone.
constexpr qreal MinRoom = PdfPage::mm(35);
// Between one document's end and the next one's heading on the same page.
constexpr qreal SectionGap = PdfPage::mm(6);
// A picture's line is taller than the picture: its text's descent and the paragraph's spacing.
constexpr qreal LineSlack = PdfPage::mm(8);

// Scales every picture down to fit the width left by its paragraph's indents and the height of a
// page, keeping its proportions.
void fitPictures(QTextDocument* doc, const QRectF& textArea)
{
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat bf = block.blockFormat();
        const qreal width = textArea.width() - bf.leftMargin() - bf.rightMargin() - std::max<qreal>(0, bf.textIndent());
        const qreal height = textArea.height() - LineSlack;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat f = fragment.charFormat().toImageFormat();
            const qreal w = f.width(), h = f.height();
            if (w <= 0 || h <= 0)
                continue;
            const qreal scale = std::min({1.0, width / w, height / h});
            if (scale >= 1.0)
                continue;
            f.setWidth(w * scale);
            f.setHeight(h * scale);
            QTextCursor c(doc);
            c.setPosition(fragment.position());
            c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(f);
        }
    }
}
} // namespace

PdfFlow::PdfFlow(QIODevice* out, const PdfPage::Geometry& geometry, const QString& title)
    : m_geometry(geometry), m_writer(std::make_unique<QPdfWriter>(out))
{
    PdfPage::setUp(*m_writer, geometry, title);
}

PdfFlow::~PdfFlow()
{
    if (m_painter.isActive())
        m_painter.end();
}

void PdfFlow::prepare(QTextDocument* doc, const PdfPage::Geometry& geometry)
{
    // With a null page size the layout waits: laying out while the document is filled would be
    // done again once the page is known. (QSizeF() is not null but invalid, and lays out at once.)
    doc->setPageSize(QSizeF(0, 0));
    doc->documentLayout()->setPaintDevice(const_cast<QImage*>(&PdfPage::layoutDevice()));
    doc->setDocumentMargin(0);
    // The layout keeps the root frame's top and bottom margins free on every page.
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(geometry.margins.left());
    frame.setRightMargin(geometry.margins.right());
    frame.setTopMargin(geometry.margins.top());
    frame.setBottomMargin(geometry.margins.bottom());
    doc->rootFrame()->setFrameFormat(frame);
}

void PdfFlow::nextPage()
{
    if (m_pages == 0) {
        if (!m_painter.begin(m_writer.get()))
            throw FileError(QStringLiteral("The PDF could not be started."));
        PdfPage::scaleToPixels(m_painter);
    }
    else if (!m_writer->newPage()) {
        throw FileError(QStringLiteral("The PDF could not be given another page."));
    }
    ++m_pages;
    m_used = 0;
}

PdfFlow::Place PdfFlow::add(QTextDocument* doc, bool freshPage)
{
    const QRectF area = m_geometry.textArea();
    if (m_pages == 0 || freshPage || area.height() - m_used < MinRoom)
        nextPage();
    const int firstPage = m_pages - 1;

    // The document's first page starts below what the page already holds: an empty block of no
    // height whose bottom margin takes that room (the layout drops a first block's top margin).
    bool spacer = false;
    if (m_used > 0) {
        QTextCursor c(doc);
        c.insertBlock(c.blockFormat(), c.blockCharFormat());
        c.movePosition(QTextCursor::Start);
        QTextBlockFormat room;
        room.setLineHeight(0, QTextBlockFormat::FixedHeight);
        room.setBottomMargin(m_used + SectionGap);
        c.setBlockFormat(room);
        spacer = true;
    }
    fitPictures(doc, area);
    // Painting reuses the shaped glyphs of the layout instead of shaping the text again.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        block.layout()->setCacheEnabled(true);

    doc->setPageSize(m_geometry.paper);
    QAbstractTextDocumentLayout* layout = doc->documentLayout();

    const qreal pageHeight = m_geometry.paper.height();
    const QTextBlock first = spacer ? doc->begin().next() : doc->begin();
    qreal firstY = layout->blockBoundingRect(first).top();
    if (first.layout()->lineCount() > 0)
        firstY = first.layout()->position().y() + first.layout()->lineAt(0).y();
    // Where the content ends: the size covers lines moved to a next page, which the last block's
    // bounding rectangle does not.
    const qreal end = layout->documentSize().height() - m_geometry.margins.bottom();
    const int docPages = std::max(1, int(std::ceil(end / pageHeight - 1e-6)));

    for (int page = 0; page < docPages; ++page) {
        if (page > 0)
            nextPage();
        paintPage(doc, page);
    }
    m_used = std::max<qreal>(0, end - (docPages - 1) * pageHeight - m_geometry.margins.top());

    const int firstLinePage = std::clamp(int(firstY / pageHeight), 0, docPages - 1);
    return Place{firstPage + firstLinePage, firstY - firstLinePage * pageHeight};
}

void PdfFlow::paintPage(QTextDocument* doc, int docPage)
{
    const QSizeF paper = m_geometry.paper;
    const QRectF view(0, docPage * paper.height(), paper.width(), paper.height());
    m_painter.save();
    m_painter.translate(0, -view.top());
    m_painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc->documentLayout()->draw(&m_painter, context);
    m_painter.restore();
    if (onPage)
        onPage(m_pages);
}

void PdfFlow::finish()
{
    if (m_painter.isActive() && !m_painter.end())
        throw FileError(QStringLiteral("The PDF could not be finished."));
}
