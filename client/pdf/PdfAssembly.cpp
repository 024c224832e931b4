#include "pdf/PdfAssembly.h"

#include "db/Errors.h"
#include "pdf/PdfPage.h"

#include <QIODevice>
#include <exception>
#include <memory>

// This code uses qpdf's shared pointers only, not its older PointerHolder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace PdfAssembly {

namespace {

struct OutputFailed {
    QString reason;
};

// Hands the writer's bytes to a QIODevice.
class DevicePipeline : public Pipeline {
public:
    explicit DevicePipeline(QIODevice* device) : Pipeline("output", nullptr), m_device(device) {}
    void write(unsigned char const* data, size_t length) override
    {
        // A device may take part of the bytes; the rest is offered again, so that a real failure
        // is met and its reason known.
        auto* bytes = reinterpret_cast<const char*>(data);
        qint64 left = qint64(length);
        while (left > 0) {
            const qint64 written = m_device->write(bytes, left);
            if (written <= 0)
                throw OutputFailed{m_device->errorString()};
            bytes += written;
            left -= written;
        }
    }
    void finish() override {}

private:
    QIODevice* m_device;
};

using Handle = QPDFObjectHandle;

Handle name(const char* n)
{
    return Handle::newName(n);
}

Handle text(const QString& s)
{
    return Handle::newUnicodeString(s.toStdString());
}

// A place on a page: its top at y pixels from the paper's top, the zoom left as the reader has it.
Handle destination(QPDFPageObjectHelper& page, qreal y)
{
    const Handle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    const qreal top = std::min(box.ury, box.ury - (y - PdfPage::mm(3)) * PdfPage::PointsPerPixel);
    return Handle::newArray(
        {page.getObjectHandle(), name("/XYZ"), Handle::newNull(), Handle::newReal(top, 2), Handle::newNull()});
}

Handle rectangle(QPDFPageObjectHelper& page, const QRectF& r)
{
    const Handle::Rectangle box = page.getMediaBox().getArrayAsRectangle();
    const double k = PdfPage::PointsPerPixel;
    return Handle::newFromRectangle(Handle::Rectangle(box.llx + r.left() * k, box.ury - r.bottom() * k,
                                                      box.llx + r.right() * k, box.ury - r.top() * k));
}

// A dictionary of the page that this page alone uses, so that changing it changes no other page.
Handle ownDictionary(Handle parent, const char* key)
{
    Handle d = parent.getKey(key);
    if (!d.isDictionary())
        d = Handle::newDictionary();
    else if (d.isIndirect())
        d = d.shallowCopy();
    parent.replaceKey(key, d);
    return d;
}

void layOver(QPDF& pdf, QPDFPageObjectHelper& page, Handle form)
{
    Handle resources = page.getAttribute("/Resources", true);
    if (!resources.isDictionary()) {
        resources = Handle::newDictionary();
        page.getObjectHandle().replaceKey("/Resources", resources);
    }
    else if (resources.isIndirect()) {
        resources = resources.shallowCopy();
        page.getObjectHandle().replaceKey("/Resources", resources);
    }
    Handle xobjects = ownDictionary(resources, "/XObject");
    int suffix = 1;
    const std::string key = resources.getUniqueResourceName("/Marks", suffix);
    xobjects.replaceKey(key, form);
    const std::string place =
        page.placeFormXObject(form, key, page.getMediaBox().getArrayAsRectangle(), true, false, false);
    // The content's graphics state is closed before the marks are drawn on top.
    page.addPageContents(Handle::newStream(&pdf, "q\n"), true);
    page.addPageContents(Handle::newStream(&pdf, "\nQ\n" + place), false);
}

struct BookmarkNode {
    int bookmark = -1;
    std::vector<BookmarkNode> children;
};

// Nests the bookmarks by depth: each under the closest one before it that is less deep.
BookmarkNode nest(const QList<Bookmark>& bookmarks)
{
    BookmarkNode root;
    std::vector<BookmarkNode*> path{&root};
    std::vector<int> depths{-1};
    for (qsizetype i = 0; i < bookmarks.size(); ++i) {
        while (depths.size() > 1 && depths.back() >= bookmarks[i].depth) {
            path.pop_back();
            depths.pop_back();
        }
        // Only the last child of a node on the path gets siblings, after it left the path.
        BookmarkNode* parent = path.back();
        parent->children.push_back(BookmarkNode{int(i), {}});
        path.push_back(&parent->children.back());
        depths.push_back(bookmarks[i].depth);
    }
    return root;
}

// Writes the items under `parent` and answers how many of them show while it is open. The top
// bookmarks stay open, so that the first level below them shows at once.
int addItems(QPDF& pdf, Handle parent, const BookmarkNode& node, const QList<Bookmark>& bookmarks,
             std::vector<QPDFPageObjectHelper>& pages)
{
    Handle previous, first;
    int shown = 0;
    for (const BookmarkNode& child : node.children) {
        const Bookmark& b = bookmarks[child.bookmark];
        Handle item = pdf.makeIndirectObject(Handle::newDictionary());
        item.replaceKey("/Title", text(b.title));
        item.replaceKey("/Parent", parent);
        item.replaceKey("/Dest", destination(pages.at(size_t(b.page)), b.y));
        ++shown;
        if (!child.children.empty()) {
            const int below = addItems(pdf, item, child, bookmarks, pages);
            const bool open = b.depth == 0;
            item.replaceKey("/Count", Handle::newInteger(open ? below : -below));
            if (open)
                shown += below;
        }
        if (previous.isInitialized()) {
            previous.replaceKey("/Next", item);
            item.replaceKey("/Prev", previous);
        }
        else {
            first = item;
        }
        previous = item;
    }
    if (first.isInitialized()) {
        parent.replaceKey("/First", first);
        parent.replaceKey("/Last", previous);
    }
    return shown;
}

void addBookmarks(QPDF& pdf, const QList<Bookmark>& bookmarks, std::vector<QPDFPageObjectHelper>& pages)
{
    if (bookmarks.isEmpty())
        return;
    Handle outlines = pdf.makeIndirectObject(Handle::newDictionary());
    outlines.replaceKey("/Type", name("/Outlines"));
    outlines.replaceKey("/Count", Handle::newInteger(addItems(pdf, outlines, nest(bookmarks), bookmarks, pages)));
    pdf.getRoot().replaceKey("/Outlines", outlines);
    pdf.getRoot().replaceKey("/PageMode", name("/UseOutlines"));
}

void addLinks(QPDF& pdf, const QList<PdfMarks::Link>& links, std::vector<QPDFPageObjectHelper>& pages)
{
    for (const PdfMarks::Link& link : links) {
        QPDFPageObjectHelper& page = pages.at(size_t(link.page));
        Handle annotation = pdf.makeIndirectObject(Handle::newDictionary());
        annotation.replaceKey("/Type", name("/Annot"));
        annotation.replaceKey("/Subtype", name("/Link"));
        annotation.replaceKey("/Rect", rectangle(page, link.rect));
        annotation.replaceKey("/Border",
                              Handle::newArray({Handle::newInteger(0), Handle::newInteger(0), Handle::newInteger(0)}));
        annotation.replaceKey("/Dest", destination(pages.at(size_t(link.target)), link.targetY));
        Handle annotations = page.getObjectHandle().getKey("/Annots");
        if (!annotations.isArray()) {
            annotations = Handle::newArray();
            page.getObjectHandle().replaceKey("/Annots", annotations);
        }
        annotations.appendItem(annotation);
    }
}

// The title page is called "Title"; the pages after it are numbered from 1, as their footers are.
void addPageLabels(QPDF& pdf)
{
    Handle title = Handle::newDictionary();
    title.replaceKey("/P", text(QStringLiteral("Title")));
    Handle numbered = Handle::newDictionary();
    numbered.replaceKey("/S", name("/D"));
    Handle labels = Handle::newDictionary();
    labels.replaceKey("/Nums", Handle::newArray({Handle::newInteger(0), title, Handle::newInteger(1), numbered}));
    pdf.getRoot().replaceKey("/PageLabels", labels);
}

void assemble(const Parts& parts, QIODevice* out)
{
    QPDF marks;
    marks.processMemoryFile("marks", parts.marks.pdf.constData(), size_t(parts.marks.pdf.size()));
    std::vector<QPDFPageObjectHelper> markPages = QPDFPageDocumentHelper(marks).getAllPages();
    std::vector<std::unique_ptr<QPDF>> contents;
    std::vector<QPDFPageObjectHelper> contentPages;
    for (const QByteArray& part : parts.content) {
        contents.push_back(std::make_unique<QPDF>());
        contents.back()->processMemoryFile("content", part.constData(), size_t(part.size()));
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(*contents.back()).getAllPages())
            contentPages.push_back(page);
    }
    const size_t front = size_t(parts.marks.frontPages);
    if (markPages.size() != front + contentPages.size())
        throw FileError(QStringLiteral("The PDF's pages do not add up: %1 marked, %2 of content.")
                            .arg(markPages.size())
                            .arg(contentPages.size()));

    QPDF pdf;
    pdf.emptyPDF();
    QPDFPageDocumentHelper pageTree(pdf);
    for (size_t i = 0; i < front; ++i)
        pageTree.addPage(markPages[i], false);
    for (QPDFPageObjectHelper& page : contentPages)
        pageTree.addPage(page, false);
    std::vector<QPDFPageObjectHelper> pages = pageTree.getAllPages();
    for (size_t i = 0; i < contentPages.size(); ++i)
        layOver(pdf, pages[front + i], pdf.copyForeignObject(markPages[front + i].getFormXObjectForPage()));

    addBookmarks(pdf, parts.bookmarks, pages);
    addLinks(pdf, parts.marks.links, pages);
    if (parts.unnumberedTitlePage)
        addPageLabels(pdf);
    Handle info = pdf.makeIndirectObject(Handle::newDictionary());
    info.replaceKey("/Title", text(parts.title));
    info.replaceKey("/Creator", text(QStringLiteral("Vellumark")));
    pdf.getTrailer().replaceKey("/Info", info);

    DevicePipeline pipeline(out);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&pipeline);
    // The parts' streams are compressed already: pass them through rather than inflate and deflate
    // every page again.
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
}

} // namespace

void write(const Parts& parts, QIODevice* out)
{
    try {
        assemble(parts, out);
    }
    catch (const OutputFailed& e) {
        throw FileError(e.reason);
    }
    catch (const std::exception& e) {
        throw FileError(QStringLiteral("The PDF could not be put together: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace PdfAssembly
