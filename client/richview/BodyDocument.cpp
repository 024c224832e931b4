#include "richview/BodyDocument.h"

#include "richview/PictureStore.h"
#include "richview/StyleFormats.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace {

// Maps the numbers a body uses onto the sheet's.
class StyleMap {
public:
    template <typename Style, typename FindOrAdd>
    StyleMap(const std::optional<QList<Style>>& table, int sheetCount, FindOrAdd findOrAdd) : m_sheetCount(sheetCount)
    {
        if (!table)
            return;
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

void load(const Body& body, StyleSheet& sheet, QTextDocument* doc)
{
    const StyleMap textMap(body.textStyles, sheet.textStyleCount(),
                           [&](const TextStyle& s) { return sheet.findOrAddTextStyle(s); });
    const StyleMap paraMap(body.paraStyles, sheet.paraStyleCount(),
                           [&](const ParaStyle& s) { return sheet.findOrAddParaStyle(s); });
    auto chars = FormatCache<QTextCharFormat, std::function<QTextCharFormat(int)>>(
        [&](int n) { return StyleFormats::charFormat(sheet, n); });
    auto blocks = FormatCache<QTextBlockFormat, std::function<QTextBlockFormat(int)>>(
        [&](int n) { return StyleFormats::blockFormat(sheet, n); });

    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    PictureStore* pictures = PictureStore::of(doc);
    pictures->clear();

    QTextCursor c(doc);
    c.beginEditBlock();
    // Cleared inside the edit block, the document is new to its layout as a whole, which then lays it
    // out lazily (the part in view first) instead of all at once. The page's margins stay.
    const QTextFrameFormat page = doc->rootFrame()->frameFormat();
    doc->clear();
    doc->rootFrame()->setFrameFormat(page);
    bool first = true;
    for (const BodyParagraph& para : body.paragraphs) {
        const QTextBlockFormat& bf = blocks(paraMap(para.paraStyle));
        const int leadStyle = para.items.isEmpty() ? 0 : textMap(para.items.first().style);
        if (first) {
            c.setBlockFormat(bf);
            c.setBlockCharFormat(chars(leadStyle));
            first = false;
        }
        else {
            c.insertBlock(bf, chars(leadStyle));
        }
        for (const BodyItem& item : para.items) {
            const int style = textMap(item.style);
            if (item.kind == BodyItem::Kind::Text) {
                if (!item.text.isEmpty())
                    c.insertText(item.text, chars(style));
            }
            else if (item.picture >= 0 && item.picture < body.pictures.size()) {
                QTextImageFormat f = pictures->add(body.pictures[item.picture]);
                f.setProperty(StyleFormats::TextStyleNumber, style);
                c.insertImage(f);
            }
        }
    }
    if (first) {
        c.setBlockFormat(blocks(0));
        c.setBlockCharFormat(chars(0));
    }
    c.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(false);
}

Body save(const QTextDocument* doc, const StyleSheet& sheet, const BodySaveOptions& options)
{
    Body body;
    if (options.textStyles)
        body.textStyles = sheet.textStyles();
    if (options.paraStyles)
        body.paraStyles = sheet.paraStyles();
    const PictureStore* pictures = PictureStore::find(doc);
    QHash<QString, int> pictureIndex; // one copy of a picture shown several times

    body.paragraphs.reserve(doc->blockCount());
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
                if (!options.pictures || !p)
                    continue;
                auto known = pictureIndex.constFind(name);
                if (known == pictureIndex.cend()) {
                    known = pictureIndex.insert(name, int(body.pictures.size()));
                    body.pictures.append(*p);
                }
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
        if (para.items.isEmpty())
            para.items.append(BodyItem{BodyItem::Kind::Text, StyleFormats::textStyleOf(block.charFormat()), {}, -1});
        body.paragraphs.append(std::move(para));
    }
    return body;
}

} // namespace BodyDocument
