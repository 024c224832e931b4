/*
 * Paints the title page, the contents and the headers and footers into a PDF held in memory.
 * write() lays the contents out before painting anything, because the number of contents pages
 * shifts each page number after them. It then paints front pages and content marks in one pass
 * with a running page counter, collecting a link for each contents entry. Text is measured and
 * wrapped by Paragraph on the layout device, then drawn by the painter that
 * PdfPage::scaleToPixels() has set up.
 */
#include "pdf/PdfMarks.h"

#include "db/Errors.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

namespace PdfMarks {

namespace {
const QString FontFamily = QStringLiteral("Arial");
const QColor Grey(0x55, 0x55, 0x55);
constexpr qreal NumberColumn = PdfPage::mm(14);
constexpr qreal IndentPerDepth = PdfPage::mm(6);
constexpr qreal BeforeCatagory = PdfPage::mm(3);

QFont font(qreal points, bool bold = false)
{
    QFont f(FontFamily);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Qt's text classes want a non-const device; here it serves only for measuring.
QPaintDevice* device()
{
    return const_cast<QImage*>(&PdfPage::layoutDevice());
}

// Text wrapped to `width`, laid out from the top at y = 0.
class Paragraph {
public:
    // QTextLayout breaks lines at LineSeparator, not at a newline, and dropping the carriage
    // returns makes CR LF a single break. AlignAbsolute keeps left and right as given, even for
    // right-to-left text.
    Paragraph(QString text, const QFont& f, qreal width, Qt::Alignment align = Qt::AlignLeft)
        : m_layout(text.replace(QLatin1Char('\n'), QChar::LineSeparator).remove(QLatin1Char('\r')), f, device())
    {
        QTextOption option(align | Qt::AlignAbsolute);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
        m_layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            // The line is filled by setting its width, so its height is known only after this.
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        m_layout.endLayout();
        m_height = y;
    }
    qreal height() const { return m_height; }
    int lineCount() const { return m_layout.lineCount(); }
    QTextLine lastLine() const { return m_layout.lineAt(m_layout.lineCount() - 1); }
    void draw(QPainter& p, QPointF topLeft) const { m_layout.draw(&p, topLeft); }

private:
    QTextLayout m_layout;
    qreal m_height = 0;
};

// One line of text whose baseline stands at y, placed left, centred or right within [left, right].
void drawLine(QPainter& p, const QString& text, const QFont& f, qreal left, qreal right, qreal baseline,
              Qt::Alignment align)
{
    // The huge width keeps the text from wrapping; a text too long for [left, right] runs past the
    // edge.
    Paragraph line(text, f, 1e6);
    if (line.lineCount() == 0)
        return;
    const QTextLine l = line.lastLine();
    // The paragraph itself is left-aligned, so placing is done here by the text's width: within
    // 100 to 500, a text 80 wide starts at 420 when right-aligned and at 260 when centred.
    qreal x = left;
    if (align & Qt::AlignRight)
        x = right - l.naturalTextWidth();
    else if (align & Qt::AlignHCenter)
        x = (left + right - l.naturalTextWidth()) / 2;
    // Paragraph draws from its top, so the ascent is taken off to put the baseline where asked.
    line.draw(p, QPointF(x, baseline - l.ascent()));
}

// Where the contents entries go: page (of the contents, 0-based) and area of each.
struct ContentsLayout {
    struct Entry {
        int page = 0;
        qreal top = 0;
        qreal indent = 0;
        // Shared because a QTextLayout cannot be copied, while entries are copied into the list.
        std::shared_ptr<Paragraph> text;
        bool catagory = false;
    };
    QList<Entry> entries;
    int pages = 0;
    qreal titleTop = 0;
};

QFont contentsTitleFont()
{
    return font(16, true);
}

// Entries keep the order and count of the headings; write() relies on entry i belonging to heading
// i. Even without headings there is one page, for the title.
ContentsLayout layOutContents(const QList<Heading>& headings, const PdfPage::Geometry& g)
{
    ContentsLayout out;
    const QRectF area = g.textArea();
    out.pages = 1;
    out.titleTop = area.top();
    qreal y = area.top() + QFontMetricsF(contentsTitleFont(), device()).height() + PdfPage::mm(6);
    for (const Heading& h : headings) {
        ContentsLayout::Entry e;
        e.catagory = h.depth <= 1;
        // Depths 0 and 1 stand at the margin; depth 3 is indented by two steps.
        e.indent = (std::max(h.depth, 1) - 1) * IndentPerDepth;
        // Wrapping short of the number column keeps long titles clear of the page numbers.
        e.text = std::make_shared<Paragraph>(h.title, font(e.catagory ? 11 : 10, e.catagory),
                                             area.width() - e.indent - NumberColumn);
        const qreal before = e.catagory && y > area.top() ? BeforeCatagory : 0;
        // An entry is never split: if it does not fit with its gap, it moves whole to the top of
        // the next page and the gap is dropped.
        if (y + before + e.text->height() > area.bottom()) {
            ++out.pages;
            y = area.top();
        }
        else {
            y += before;
        }
        e.page = out.pages - 1;
        e.top = y;
        y += e.text->height() + 2;
        out.entries.append(e);
    }
    return out;
}

// Leaves the pen grey, so whatever is painted next must set its own colour.
void drawHeaderAndFooter(QPainter& p, const Layout& layout, const PdfPage::Geometry& g, int page, int total)
{
    const QRectF area = g.textArea();
    p.setPen(Grey);
    if (!layout.header.isEmpty()) {
        drawLine(p, layout.header, font(8.5), area.left(), area.right(), g.headerBaseline, Qt::AlignLeft);
        p.setPen(QPen(QColor(0xbb, 0xbb, 0xbb), 0.75));
        p.drawLine(QPointF(area.left(), g.headerBaseline + 5), QPointF(area.right(), g.headerBaseline + 5));
        p.setPen(Grey);
    }
    drawLine(p, QStringLiteral("Page %1 of %2").arg(pageNumber(layout, page)).arg(total), font(8.5), area.left(),
             area.right(), g.footerBaseline, Qt::AlignHCenter);
}

void drawTitlePage(QPainter& p, const TitlePage& t, const PdfPage::Geometry& g)
{
    const QRectF area = g.textArea();
    qreal y = area.top() + area.height() / 4;
    const Paragraph name(t.name, font(26, true), area.width(), Qt::AlignHCenter);
    name.draw(p, QPointF(area.left(), y));
    y += name.height() + PdfPage::mm(10);
    if (!t.description.trimmed().isEmpty()) {
        const Paragraph description(t.description, font(12), area.width(), Qt::AlignHCenter);
        description.draw(p, QPointF(area.left(), y));
        y += description.height() + PdfPage::mm(10);
    }
    p.setPen(Grey);
    // An empty line is passed over together with its spacing, so it leaves no hole.
    for (const QString& line : {t.manager, t.made}) {
        if (line.isEmpty())
            continue;
        const Paragraph text(line, font(11), area.width(), Qt::AlignHCenter);
        text.draw(p, QPointF(area.left(), y));
        y += text.height() + PdfPage::mm(2);
    }
    // The contents title is drawn with the pen as it stands and would come out grey after a title
    // page without this.
    p.setPen(Qt::black);
}

void drawContentsEntry(QPainter& p, const ContentsLayout::Entry& e, int number, const PdfPage::Geometry& g)
{
    const QRectF area = g.textArea();
    const qreal left = area.left() + e.indent;
    p.setPen(Qt::black);
    e.text->draw(p, QPointF(left, e.top));
    const QTextLine last = e.text->lastLine();
    // A wrapped title has its number and dots on its last line, whose y counts from the top of the
    // entry.
    const qreal baseline = e.top + last.y() + last.ascent();
    const QString shown = QString::number(number);
    const QFont f = font(e.catagory ? 11 : 10, e.catagory);
    drawLine(p, shown, f, area.left(), area.right(), baseline, Qt::AlignRight);
    // Dots lead the eye from the title to its number.
    const qreal from = left + last.naturalTextWidth() + PdfPage::mm(2);
    const qreal to = area.right() - QFontMetricsF(f, device()).horizontalAdvance(shown) - PdfPage::mm(2);
    // A title that reaches up to its number gets no dots.
    if (to > from) {
        p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1, Qt::DotLine));
        p.drawLine(QPointF(from, baseline), QPointF(to, baseline));
    }
}
} // namespace

// With a title page, page 1 prints as 1 because page 0 carries no number; without one, page 0
// prints as 1.
int pageNumber(const Layout& layout, int page)
{
    return layout.title ? page : page + 1;
}

// A title page, 2 contents pages and 10 content pages give 3 + 10 - 1 = 12, which is also the
// number pageNumber() gives the last page, index 12.
int numberedPages(const Layout& layout, int frontPages)
{
    return frontPages + layout.contentPages - (layout.title ? 1 : 0);
}

Result write(const Layout& layout, const PdfPage::Geometry& g, const QString& pdfTitle)
{
    Result result;
    ContentsLayout contents;
    // Without contents the layout keeps its 0 pages, so the loop that paints them does nothing.
    if (layout.contents)
        contents = layOutContents(layout.headings, g);
    const int titlePages = layout.title ? 1 : 0;
    result.frontPages = titlePages + contents.pages;
    const int total = numberedPages(layout, result.frontPages);
    const int allPages = result.frontPages + layout.contentPages;
    // Starting the painter would already create a page, so with nothing to paint the PDF stays
    // empty.
    if (allPages == 0)
        return result;

    QBuffer buffer(&result.pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    PdfPage::setUp(writer, g, pdfTitle);
    QPainter p;
    if (!p.begin(&writer))
        throw FileError(QStringLiteral("The PDF could not be started."));
    PdfPage::scaleToPixels(p);

    int page = 0;
    // The painter begins on an open page, so the first call only counts and later ones add a page.
    // Afterwards the current page's index is page - 1.
    auto next = [&] {
        if (page++ > 0)
            writer.newPage();
    };
    if (layout.title) {
        next();
        drawTitlePage(p, *layout.title, g);
    }
    for (int c = 0; c < contents.pages; ++c) {
        next();
        const int thisPage = page - 1;
        if (c == 0) {
            const QFont f = contentsTitleFont();
            drawLine(p, QStringLiteral("Contents"), f, g.textArea().left(), g.textArea().right(),
                     contents.titleTop + QFontMetricsF(f, device()).ascent(), Qt::AlignLeft);
        }
        for (qsizetype i = 0; i < contents.entries.size(); ++i) {
            const ContentsLayout::Entry& e = contents.entries[i];
            if (e.page != c)
                continue;
            const Heading& h = layout.headings[i];
            // Content pages follow the front pages: content page 4 after 3 front pages is page 7
            // of the document, printed as 7 with a title page and as 8 without.
            const int target = result.frontPages + h.contentPage;
            drawContentsEntry(p, e, pageNumber(layout, target), g);
            const QRectF area = g.textArea();
            // The area runs from the title's indent to the right margin, so the dots and the
            // number can be clicked too.
            result.links.append(Link{thisPage,
                                     QRectF(area.left() + e.indent, e.top, area.width() - e.indent, e.text->height()),
                                     target, h.y});
        }
        drawHeaderAndFooter(p, layout, g, thisPage, total);
    }
    for (int c = 0; c < layout.contentPages; ++c) {
        next();
        drawHeaderAndFooter(p, layout, g, page - 1, total);
    }
    // The PDF is complete in result.pdf only once the painter has ended, so this must come before
    // returning it.
    if (!p.end())
        throw FileError(QStringLiteral("The PDF could not be finished."));
    return result;
}

} // namespace PdfMarks
