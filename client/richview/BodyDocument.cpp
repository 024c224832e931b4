/*
 * Loads a body into a text document through Loader and reads one back through saveParagraphs(). On
 * the way in, style numbers are mapped onto the sheet, turned into cached formats and inserted
 * through one cursor inside a single edit block, with undo off. On the way out, blocks and
 * fragments are walked and the style numbers and picture names are taken back from their formats.
 * Both ways meet in the document's PictureStore, which a load empties and refills and a save looks
 * pictures up in.
 */
#include "richview/BodyDocument.h"

#include "richview/PictureStore.h"
#include "richview/StyleFormats.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace {

// Maps the numbers a body uses onto the sheet's.
class StyleMap {
public:
    // Merges the table into the sheet while constructing. If three entries land on sheet numbers
    // 4, 0 and 7, a body's 2 becomes 7, and 3 or -1 becomes 0.
    template <typename Style, typename FindOrAdd>
    StyleMap(const std::optional<QList<Style>>& table, int sheetCount, FindOrAdd findOrAdd) : m_sheetCount(sheetCount)
    {
        if (!table)
            return;
        // Set even for an empty table: every number then maps to 0, whereas without a table the
        // sheet's own numbers pass through.
        m_mapped = true;
        m_map.reserve(table->size());
        for (const Style& s : *table)
            m_map.append(findOrAdd(s));
    }
    int operator()(int n) const
    {
        if (m_mapped)
            return n >= 0 && n < m_map.size() ? m_map[n] : 0;
        return n >= 0 && n < m_sheetCount ? n : 0;
    }

private:
    bool m_mapped = false;
    int m_sheetCount;
    QList<int> m_map;
};

// Formats made once per style number: a large body uses few styles many times.
template <typename Format, typename Make> class FormatCache {
public:
    explicit FormatCache(Make make) : m_make(make) {}
    // The reference holds only until another number is inserted, as QHash may move its values when
    // it grows. add() can keep its block format because character formats sit in a separate cache.
    const Format& operator()(int n)
    {
        auto it = m_cache.find(n);
        if (it == m_cache.end())
            it = m_cache.insert(n, m_make(n));
        return *it;
    }

private:
    Make m_make;
    QHash<int, Format> m_cache;
};

} // namespace

namespace BodyDocument {

struct Loader::Private {
    using CharFormats = FormatCache<QTextCharFormat, std::function<QTextCharFormat(int)>>;
    using BlockFormats = FormatCache<QTextBlockFormat, std::function<QTextBlockFormat(int)>>;

    // The two format makers keep a reference to the sheet and run during later add() calls, so the
    // sheet must outlive the loader.
    Private(const Body& head, StyleSheet& sheet, QTextDocument* doc)
        : doc(doc), textMap(head.textStyles, sheet.textStyleCount(),
                            [&](const TextStyle& s) { return sheet.findOrAddTextStyle(s); }),
          paraMap(head.paraStyles, sheet.paraStyleCount(),
                  [&](const ParaStyle& s) { return sheet.findOrAddParaStyle(s); }),
          chars([&sheet](int n) { return StyleFormats::charFormat(sheet, n); }),
          blocks([&sheet](int n) { return StyleFormats::blockFormat(sheet, n); }), cursor(doc)
    {
    }

    QTextDocument* doc;
    const StyleMap textMap;
    const StyleMap paraMap;
    CharFormats chars;
    BlockFormats blocks;
    QTextCursor cursor;
    PictureStore* pictures = nullptr;
    bool undo = false;
    bool first = true;
    bool finished = false;
};

Loader::Loader(const Body& head, StyleSheet& sheet, QTextDocument* doc) : d(new Private(head, sheet, doc))
{
    // Remembered before it is switched off, for finish() to restore.
    d->undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    d->pictures = PictureStore::of(doc);
    d->pictures->clear();
    d->cursor.beginEditBlock();
    // Cleared inside the edit block, the document is new to its layout as a whole, which then lays it
    // out lazily (the part in view first) instead of all at once. The page's margins stay.
    const QTextFrameFormat page = doc->rootFrame()->frameFormat();
    doc->clear();
    doc->rootFrame()->setFrameFormat(page);
}

Loader::~Loader()
{
    // Closes the edit block and restores undo also when an exception ends the load early.
    finish();
}

void Loader::add(const BodyParagraph& para, const QList<BodyPicture>& pictures)
{
    QTextCursor& c = d->cursor;
    const QTextBlockFormat& bf = d->blocks(d->paraMap(para.paraStyle));
    // An empty paragraph has no fragment to carry its style, so the block's character format does;
    // saveParagraphs() reads it back from there.
    const int leadStyle = para.items.isEmpty() ? 0 : d->textMap(para.items.first().style);
    // A cleared document still holds one empty block. The first paragraph takes it over; inserting
    // a block here would leave a blank paragraph at the top.
    if (d->first) {
        c.setBlockFormat(bf);
        c.setBlockCharFormat(d->chars(leadStyle));
        d->first = false;
    }
    else {
        c.insertBlock(bf, d->chars(leadStyle));
    }
    for (const BodyItem& item : para.items) {
        const int style = d->textMap(item.style);
        if (item.kind == BodyItem::Kind::Text) {
            if (!item.text.isEmpty())
                c.insertText(item.text, d->chars(style));
        }
        else if (item.picture >= 0 && item.picture < pictures.size()) {
            QTextImageFormat f = d->pictures->add(pictures[item.picture]);
            // Kept on the image's own format, which is where saveParagraphs() looks for a
            // picture's style.
            f.setProperty(StyleFormats::TextStyleNumber, style);
            c.insertImage(f);
        }
    }
}

void Loader::finish()
{
    // The destructor calls this again after an explicit finish(); a second endEditBlock() would
    // have no matching begin.
    if (d->finished)
        return;
    d->finished = true;
    QTextCursor& c = d->cursor;
    // No paragraph came: the one remaining block gets style 0.
    if (d->first) {
        c.setBlockFormat(d->blocks(0));
        c.setBlockCharFormat(d->chars(0));
    }
    // The edit block ends while undo is still off, so the load leaves nothing to undo. The
    // modified flag is cleared last because the insertions set it.
    c.endEditBlock();
    d->doc->setUndoRedoEnabled(d->undo);
    d->doc->setModified(false);
}

namespace {
// Answers every geometry question with nothing, and ignores change notices, which is where a real
// layout would shape text.
class NoLayout : public QAbstractTextDocumentLayout {
public:
    explicit NoLayout(QTextDocument* doc) : QAbstractTextDocumentLayout(doc) {}
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 0; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    void documentChanged(int, int, int) override {}
};
} // namespace

void keepUnlaidOut(QTextDocument* doc)
{
    // The document takes ownership of the layout. Call this before loading, as text loaded earlier
    // has already reached the previous layout.
    doc->setDocumentLayout(new NoLayout(doc));
}

void load(const Body& body, StyleSheet& sheet, QTextDocument* doc)
{
    Loader loader(body, sheet, doc);
    for (const BodyParagraph& para : body.paragraphs)
        loader.add(para, body.pictures);
    loader.finish();
}

void saveParagraphs(const QTextDocument* doc, const BodySaveOptions& options, const ParagraphOutput& out)
{
    const PictureStore* pictures = PictureStore::find(doc);
    QList<BodyPicture> shown;         // shares the store's bytes
    QHash<QString, int> pictureIndex; // one copy of a picture shown several times

    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        BodyParagraph para;
        para.paraStyle = StyleFormats::paraStyleOf(block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat cf = fragment.charFormat();
            const int style = StyleFormats::textStyleOf(cf);
            if (StyleFormats::isPicture(cf)) {
                const QString name = cf.toImageFormat().name();
                const BodyPicture* p = pictures ? pictures->picture(name) : nullptr;
                // A picture left out adds no item, so text of equal style on both sides of it
                // joins into one run.
                if (!options.pictures || !p)
                    continue;
                // Pictures A, B, A give items with indexes 0, 1, 0 and two entries in `shown`.
                auto known = pictureIndex.constFind(name);
                if (known == pictureIndex.cend()) {
                    known = pictureIndex.insert(name, int(shown.size()));
                    shown.append(*p);
                }
                // Qt joins neighbours of equal format into one fragment, so the same picture twice
                // in a row arrives with length 2 and needs two items.
                for (qsizetype i = 0; i < fragment.length(); ++i)
                    para.items.append(BodyItem{BodyItem::Kind::Picture, style, {}, *known});
                continue;
            }
            // Qt may split a run into several fragments; the body keeps one item per run.
            if (!para.items.isEmpty() && para.items.last().kind == BodyItem::Kind::Text &&
                para.items.last().style == style)
                para.items.last().text += fragment.text();
            else
                para.items.append(BodyItem{BodyItem::Kind::Text, style, fragment.text(), -1});
        }
        // Also reached when a paragraph held nothing but pictures that were left out.
        if (para.items.isEmpty())
            para.items.append(BodyItem{BodyItem::Kind::Text, StyleFormats::textStyleOf(block.charFormat()), {}, -1});
        out(para, shown);
    }
}

QString plainText(const QTextDocument* doc, const BodySaveOptions& options, qsizetype maxChars)
{
    const PictureStore* pictures = PictureStore::find(doc);
    QString out;
    // The length is checked between blocks only, so the last one may overshoot and is cut at the
    // end: with a limit of 5, "abc" and "def" give "abc", a line break and "d".
    for (QTextBlock block = doc->begin(); block.isValid() && out.size() <= maxChars; block = block.next()) {
        if (block != doc->begin())
            out += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat cf = fragment.charFormat();
            if (!StyleFormats::isPicture(cf))
                out += fragment.text();
            else if (options.pictures && pictures && pictures->picture(cf.toImageFormat().name()))
                out += QString(fragment.length(), QLatin1Char(' '));
        }
    }
    return out.left(maxChars);
}

Body save(const QTextDocument* doc, const StyleSheet& sheet, const BodySaveOptions& options)
{
    Body body;
    // The whole table goes out, unused styles included, because the paragraphs' numbers are
    // positions in it.
    if (options.textStyles)
        body.textStyles = sheet.textStyles();
    if (options.paraStyles)
        body.paraStyles = sheet.paraStyles();
    body.paragraphs.reserve(doc->blockCount());
    saveParagraphs(doc, options, [&](BodyParagraph& para, const QList<BodyPicture>& pictures) {
        // `pictures` only grows from call to call, so copying the tail is enough: with two held
        // and three shown, just index 2 is added.
        for (qsizetype i = body.pictures.size(); i < pictures.size(); ++i)
            body.pictures.append(pictures[i]); // the ones this paragraph showed first
        body.paragraphs.append(std::move(para));
    });
    return body;
}

} // namespace BodyDocument
