#include "richview/DocumentPrinter.h"

#include "richview/PictureStore.h"
#include "richview/RichEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>
#include <QTextFrame>

namespace {

// A copy that keeps the pictures (QTextDocument::clone keeps neither their bytes nor our handler).
std::unique_ptr<QTextDocument> copyOf(const QTextDocument* doc)
{
    std::unique_ptr<QTextDocument> copy(doc->clone());
    PictureStore* pictures = PictureStore::of(copy.get());
    if (const PictureStore* original = PictureStore::find(doc))
        pictures->copyFrom(*original);
    return copy;
}

constexpr qreal DocumentDpi = 96.0;

qreal mmToPixels(qreal mm)
{
    return mm / 25.4 * DocumentDpi;
}

// A paint device of 96 dots per inch, so that fonts get the same pixel sizes as on a 96-dpi screen.
QImage layoutDevice()
{
    QImage image(1, 1, QImage::Format_RGB32);
    const int dotsPerMetre = qRound(DocumentDpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

// Paints on the whole paper, so that the margins count from its edges; restores the setting after.
class FullPage {
public:
    explicit FullPage(QPrinter* printer) : m_printer(printer), m_was(printer->fullPage())
    {
        printer->setFullPage(true);
    }
    ~FullPage() { m_printer->setFullPage(m_was); }

private:
    QPrinter* m_printer;
    bool m_was;
};

} // namespace

DocumentPrinter::DocumentPrinter(QObject* parent) : QObject(parent), m_layoutDevice(layoutDevice()) {}

DocumentPrinter::~DocumentPrinter() = default;

void DocumentPrinter::setSource(const RichEditor* editor)
{
    setSource(editor ? editor->document() : nullptr);
}

void DocumentPrinter::setSource(const QTextDocument* doc)
{
    m_source = doc ? copyOf(doc) : nullptr;
    m_pages.reset();
    m_pageCount = 0;
}

int DocumentPrinter::formatPages(QPrinter* printer)
{
    m_pages.reset();
    m_pageCount = 0;
    if (!m_source)
        return 0;
    emit formatting(0, Step::Starting);
    FullPage full(printer);
    m_resolution = printer->resolution();
    m_paper = printer->pageLayout().fullRectPixels(m_resolution);

    m_pages = copyOf(m_source.get());
    QTextDocument* doc = m_pages.get();
    // Laid out in the document's own pixels (96 per inch) and scaled when painted: the layout
    // would scale frame margins to a printer but leave indents, tabs and spacing in its dots.
    doc->documentLayout()->setPaintDevice(&m_layoutDevice);
    doc->setDocumentMargin(0);
    // The layout repeats the top and bottom frame margins on every page.
    QTextFrameFormat frame = doc->rootFrame()->frameFormat();
    frame.setLeftMargin(mmToPixels(m_margins.left()));
    frame.setRightMargin(mmToPixels(m_margins.right()));
    frame.setTopMargin(mmToPixels(m_margins.top()));
    frame.setBottomMargin(mmToPixels(m_margins.bottom()));
    doc->rootFrame()->setFrameFormat(frame);
    doc->setPageSize(m_paper.size() * (DocumentDpi / m_resolution));
    doc->documentLayout()->pageCount(); // lays out everything now

    m_pageCount = doc->pageCount();
    for (int page = 1; page <= m_pageCount; ++page)
        emit formatting(page, Step::PageDone);
    emit formatting(m_pageCount, Step::Finished);
    return m_pageCount;
}

bool DocumentPrinter::formattedFor(QPrinter* printer) const
{
    if (!m_pages)
        return false;
    FullPage full(printer);
    return printer->resolution() == m_resolution && printer->pageLayout().fullRectPixels(m_resolution) == m_paper;
}

bool DocumentPrinter::print(QPrinter* printer, const QString& title, int copies, bool collate)
{
    return printPages(printer, 1, INT_MAX, title, copies, collate);
}

bool DocumentPrinter::printPages(QPrinter* printer, int firstPage, int lastPage, const QString& title, int copies,
                                 bool collate)
{
    if (!formattedFor(printer))
        formatPages(printer);
    firstPage = std::max(firstPage, 1);
    lastPage = std::min(lastPage, m_pageCount);
    if (!m_pages || firstPage > lastPage)
        return false;
    copies = std::max(copies, 1);

    // A printer that makes copies itself gets the pages once; for others they are repeated here.
    int documentCopies = 1;
    int pageCopies = 1;
    if (printer->supportsMultipleCopies()) {
        printer->setCopyCount(copies);
        printer->setCollateCopies(collate);
    }
    else {
        printer->setCopyCount(1);
        (collate ? documentCopies : pageCopies) = copies;
    }
    printer->setDocName(title);

    FullPage full(printer);
    emit sendingToPrinter(0, Step::Starting);
    QPainter painter;
    if (!painter.begin(printer)) {
        emit sendingToPrinter(0, Step::Finished);
        return false;
    }
    const qreal scale = m_resolution / DocumentDpi;
    painter.scale(scale, scale);
    QAbstractTextDocumentLayout* layout = m_pages->documentLayout();
    const qreal pageWidth = m_pages->pageSize().width();
    const qreal pageHeight = m_pages->pageSize().height();
    int done = 0;
    for (int d = 0; d < documentCopies; ++d) {
        for (int page = firstPage; page <= lastPage; ++page) {
            for (int p = 0; p < pageCopies; ++p) {
                if (done > 0)
                    printer->newPage();
                const QRectF view(0, (page - 1) * pageHeight, pageWidth, pageHeight);
                painter.save();
                painter.translate(0, -view.top());
                painter.setClipRect(view);
                QAbstractTextDocumentLayout::PaintContext context;
                context.clip = view;
                context.palette.setColor(QPalette::Text, Qt::black);
                layout->draw(&painter, context);
                painter.restore();
                emit sendingToPrinter(++done, Step::PageDone);
            }
        }
    }
    painter.end();
    emit sendingToPrinter(done, Step::Finished);
    return true;
}
