/*
 * Edits a document whose text runs and paragraphs carry style numbers from a sheet; the formats on
 * screen are derived from those numbers. Changing a style therefore means mapping numbers to other
 * numbers and setting the derived formats again, and a change in the sheet itself shows after
 * refreshStyles(). Loading in its three forms goes through fill(), which takes the document out of
 * the editor meanwhile, and saving walks the document paragraph by paragraph. Caret movements end
 * in checkCurrentStyles(), which announces style changes except while fill() is swapping
 * documents. The sheet is used unchecked, so there must be one from construction on.
 */
#include "richview/RichEditor.h"

#include "richview/BodyDocument.h"
#include "richview/BodyFormat.h"
#include "richview/PictureStore.h"
#include "richview/StyleFormats.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <optional>

using namespace StyleFormats;

namespace {

// Pasted text is plain: paragraph breaks become newlines, other control characters and object marks go.
QString plainText(QString text)
{
    // Pairs go first, or the rule for a lone carriage return below would turn each into two
    // newlines and add an empty paragraph.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QString out;
    out.reserve(text.size());
    for (QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if (u == '\r' || u == 0x2029)
            out += QLatin1Char('\n');
        else if ((u < 0x20 && u != '\t' && u != '\n') || u == 0x7f || u == QChar::ObjectReplacementCharacter)
            continue;
        else
            out += c;
    }
    return out;
}

// The blocks a selection touches; a selection ending at a paragraph's start does not touch it.
QList<QTextBlock> touchedBlocks(const QTextCursor& cursor)
{
    QList<QTextBlock> blocks;
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    for (QTextBlock b = cursor.document()->findBlock(start); b.isValid(); b = b.next()) {
        // With paragraphs at 0 and 6, a selection from 0 to 6 touches just the first. A bare caret
        // at 6 touches the second, because start and end are then equal.
        if (b.position() > end || (b.position() == end && end > start && !blocks.isEmpty()))
            break;
        blocks.append(b);
    }
    return blocks;
}

} // namespace

RichEditor::RichEditor(StyleSheet* styles, QWidget* parent) : QTextEdit(parent), m_styles(styles)
{
    setAcceptRichText(false);
    setTabChangesFocus(false);
    // Both signals are needed: the caret can move into another style, and the format for typing
    // can change while the caret stays where it is.
    connect(this, &QTextEdit::cursorPositionChanged, this, &RichEditor::checkCurrentStyles);
    connect(this, &QTextEdit::currentCharFormatChanged, this, &RichEditor::checkCurrentStyles);
    applyPageLayout();
    clear();
}

void RichEditor::setStyles(StyleSheet* styles)
{
    // The numbers in the document stay as they are and are looked up in the new sheet from now on.
    m_styles = styles;
    refreshStyles();
}

void RichEditor::refreshStyles()
{
    QTextDocument* doc = document();
    doc->setDefaultFont(m_styles->textStyle(0).font());
    // Restyling is no edit of the user's, so the modified flag is put back at the end. Switching
    // undo off also empties the undo history, which is not restored.
    const bool modified = doc->isModified();
    const bool undo = doc->isUndoRedoEnabled();
    doc->setUndoRedoEnabled(false);
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        struct Run {
            int from, length;
            QTextCharFormat format;
        };
        // The runs are noted before anything is changed, because setting a format can split or
        // join the fragments being walked. The positions stay right, since only formats change and
        // no text.
        QList<Run> runs;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QTextCharFormat cf = f.charFormat();
            // A picture's format holds its name and size; replacing it with a text format would
            // lose the picture.
            if (isPicture(cf))
                continue;
            runs.append({f.position(), f.length(), charFormat(*m_styles, validText(textStyleOf(cf)))});
        }
        c.setPosition(b.position());
        c.setBlockFormat(blockFormat(*m_styles, paraStyleOf(b.blockFormat())));
        // The block's character format is what an empty paragraph shows its style by, as it has no
        // fragment to carry one.
        c.setBlockCharFormat(charFormat(*m_styles, validText(textStyleOf(b.charFormat()))));
        for (const Run& r : runs) {
            c.setPosition(r.from);
            c.setPosition(r.from + r.length, QTextCursor::KeepAnchor);
            c.setCharFormat(r.format);
        }
    }
    c.endEditBlock();
    doc->setUndoRedoEnabled(undo);
    doc->setModified(modified);
    // Forgetting the last numbers makes the check announce both styles again: the numbers may be
    // the same while their look has changed.
    m_lastTextStyle = m_lastParaStyle = -1;
    checkCurrentStyles();
}

// --- content

void RichEditor::clear()
{
    resetToStyles(0, 0);
}

// Empties the document, its pictures and its undo history, leaving one empty paragraph in the
// given styles. The background colour and the layout settings stay.
void RichEditor::resetToStyles(int textStyle, int paraStyle)
{
    QTextDocument* doc = document();
    doc->setUndoRedoEnabled(false);
    doc->clear();
    PictureStore::of(doc)->clear();
    doc->setDefaultFont(m_styles->textStyle(0).font());
    QTextCursor c(doc);
    c.setBlockFormat(blockFormat(*m_styles, paraStyle));
    c.setBlockCharFormat(charFormat(*m_styles, textStyle));
    // Clearing gave the document a new root frame, so the margins have to be set on it again. Undo
    // is still off here, which keeps this out of the history.
    applyPageLayout();
    doc->setUndoRedoEnabled(true);
    setTextCursor(c);
    // The caret's own format must be set as well, so that the first typed character comes out in
    // the requested style.
    setCurrentCharFormat(charFormat(*m_styles, textStyle));
    doc->setModified(false);
    checkCurrentStyles();
}

void RichEditor::addLine(const QString& text, int textStyle, int paraStyle)
{
    QTextDocument* doc = document();
    const QTextCharFormat cf = charFormat(*m_styles, textStyle);
    const QTextBlockFormat bf = blockFormat(*m_styles, paraStyle);
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    // Paragraph and text go into one edit block, so a single undo removes the line.
    c.beginEditBlock();
    // Even an empty document has one paragraph. The first line uses it; inserting another would
    // leave a blank one on top.
    if (doc->isEmpty()) {
        c.setBlockFormat(bf);
        c.setBlockCharFormat(cf);
    }
    else {
        c.insertBlock(bf, cf);
    }
    // A newline inside the text starts a further paragraph, so one call can add several.
    c.insertText(plainText(text), cf);
    c.endEditBlock();
}

void RichEditor::insertPicture(const BodyPicture& picture)
{
    if (picture.format.isEmpty() || picture.width <= 0 || picture.height <= 0)
        return;
    QTextImageFormat f = PictureStore::of(document())->add(picture);
    // The picture takes along the style number at the caret. checkCurrentStyles() reads it back
    // when the caret stands behind the picture, so typing goes on in the same style.
    f.setProperty(TextStyleNumber, currentTextStyle());
    textCursor().insertImage(f);
}

void RichEditor::insertPicture(const QImage& image)
{
    if (!image.isNull())
        insertPicture(PictureStore::fromImage(image));
}

int RichEditor::itemCount() const
{
    const QTextDocument* doc = document();
    // The closing paragraph mark counts as one character, so 1 means an empty document, which has
    // no items.
    if (doc->characterCount() <= 1)
        return 0;
    int count = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        int items = 0;
        int lastStyle = -1;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            // Fragments in a row with the same style count as one item, and a picture ends such a
            // row: text in style 1, a picture and more text in style 1 make three. An empty
            // paragraph of a longer document counts as one.
            if (isPicture(cf)) {
                items += f.length();
                lastStyle = -1;
            }
            else if (textStyleOf(cf) != lastStyle) {
                ++items;
                lastStyle = textStyleOf(cf);
            }
        }
        count += std::max(items, 1);
    }
    return count;
}

void RichEditor::reformat()
{
    // Asking for the page count makes the layout finish whatever it has left to do.
    document()->documentLayout()->pageCount();
}

bool RichEditor::isModified() const
{
    return document()->isModified();
}

void RichEditor::setModified(bool modified)
{
    document()->setModified(modified);
}

// --- styles at the caret

int RichEditor::currentTextStyle() const
{
    return validText(textStyleOf(textCursor().charFormat()));
}

int RichEditor::currentParaStyle() const
{
    const int n = paraStyleOf(textCursor().blockFormat());
    // A paragraph may carry a number the sheet does not have; it is treated as style 0.
    return m_styles->hasParaStyle(n) ? n : 0;
}

void RichEditor::checkCurrentStyles()
{
    // During fill() the editor shows a temporary document, whose styles must not be announced.
    if (m_swapping)
        return;
    // Replacing the picture's format can trigger the signal that leads back here; that second pass
    // no longer finds a picture format, so it ends.
    QTextCursor c = textCursor();
    // After a picture the caret would carry the picture's format into typed text.
    if (!c.hasSelection() && isPicture(c.charFormat()))
        setCurrentCharFormat(charFormat(*m_styles, currentTextStyle()));
    const int text = currentTextStyle();
    const int para = currentParaStyle();
    // The new number is stored before the signal goes out, so a slot that causes another check
    // does not get the same change twice.
    if (text != m_lastTextStyle) {
        m_lastTextStyle = text;
        emit curTextStyleChanged();
    }
    if (para != m_lastParaStyle) {
        m_lastParaStyle = para;
        emit curParaStyleChanged();
    }
}

// --- conversion

void RichEditor::applyStyleConversion(int command)
{
    if (m_textConversion)
        convertTextStyles([&](int style) { return m_textConversion(style, command); });
}

void RichEditor::applyParaStyleConversion(int command)
{
    if (m_paraConversion)
        convertParaStyles([&](int style) { return m_paraConversion(style, command); });
}

void RichEditor::convertTextStyles(const std::function<int(int)>& newStyle)
{
    QHash<int, int> answers; // one call per style
    // Asks for a new number once per old one and keeps the answer, however many runs share the
    // style. An answer that is not in the sheet leaves the style unchanged; the sheet is consulted
    // after the call, so newStyle may add to it.
    auto mapped = [&](int style) {
        auto it = answers.constFind(style);
        if (it == answers.cend()) {
            const int n = newStyle(style);
            it = answers.insert(style, m_styles->hasTextStyle(n) ? n : style);
        }
        return *it;
    };

    QTextCursor cursor = textCursor();
    // A second cursor makes the changes, so the user's caret and selection stay where they are.
    QTextCursor edit(document());
    edit.beginEditBlock();
    if (!cursor.hasSelection()) {
        const QTextCharFormat f = charFormat(*m_styles, mapped(currentTextStyle()));
        // An empty paragraph keeps the style it is given; elsewhere it is the style for typing.
        if (cursor.block().length() == 1) {
            edit.setPosition(cursor.position());
            edit.setBlockCharFormat(f);
        }
        setCurrentCharFormat(f);
    }
    else {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        struct Change {
            int from, to, style;
        };
        // Changes are collected first and applied after the walk, because setting formats would
        // disturb the fragments being iterated.
        QList<Change> runs;
        QList<Change> blockStarts; // block char formats, so typing in a paragraph emptied later agrees
        for (const QTextBlock& b : touchedBlocks(cursor)) {
            int first = -1;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // Cuts the fragment to the selection: a fragment from 10 to 20 under a selection
                // from 15 to 30 is changed from 15 to 20.
                const int from = std::max(f.position(), start);
                const int to = std::min(f.position() + f.length(), end);
                if (from >= to || isPicture(f.charFormat()))
                    continue;
                const int n = mapped(validText(textStyleOf(f.charFormat())));
                // Only text at the very start of the paragraph decides its block format; a
                // paragraph beginning with a picture keeps the one it has.
                if (first < 0 && f.position() == b.position())
                    first = n;
                runs.append({from, to, n});
            }
            // An empty paragraph has no fragments, so its style comes from the block format.
            // Length 1 is the paragraph mark alone.
            if (b.position() >= start && b.length() == 1)
                first = mapped(validText(textStyleOf(b.charFormat())));
            // A paragraph entered in the middle by the selection keeps its block format, since its
            // first characters are not converted.
            if (b.position() >= start && first >= 0)
                blockStarts.append({b.position(), b.position(), first});
        }
        for (const Change& r : std::as_const(runs)) {
            edit.setPosition(r.from);
            edit.setPosition(r.to, QTextCursor::KeepAnchor);
            edit.setCharFormat(charFormat(*m_styles, r.style));
        }
        for (const Change& b : std::as_const(blockStarts)) {
            edit.setPosition(b.from);
            edit.setBlockCharFormat(charFormat(*m_styles, b.style));
        }
    }
    edit.endEditBlock();
    setModified(true);
    checkCurrentStyles();
}

void RichEditor::convertParaStyles(const std::function<int(int)>& newStyle)
{
    QHash<int, int> answers;
    auto mapped = [&](int style) {
        auto it = answers.constFind(style);
        if (it == answers.cend()) {
            const int n = newStyle(style);
            it = answers.insert(style, m_styles->hasParaStyle(n) ? n : style);
        }
        return *it;
    };

    QTextCursor edit(document());
    edit.beginEditBlock();
    for (const QTextBlock& b : touchedBlocks(textCursor())) {
        const int old = m_styles->hasParaStyle(paraStyleOf(b.blockFormat())) ? paraStyleOf(b.blockFormat()) : 0;
        const int n = mapped(old);
        // Skipped only if the stored number is really the one kept. A paragraph with the unknown
        // number 99 is treated as 0, and if 0 maps to 0 it is still rewritten to carry 0.
        if (n == old && paraStyleOf(b.blockFormat()) == old)
            continue;
        edit.setPosition(b.position());
        edit.setBlockFormat(blockFormat(*m_styles, n));
    }
    edit.endEditBlock();
    setModified(true);
    checkCurrentStyles();
}

// Works on a copy of each style and moves the touched paragraphs to a matching style, added if
// needed. Other paragraphs in the old style keep their look.
void RichEditor::changeParaStyles(const std::function<void(ParaStyle&)>& change)
{
    convertParaStyles([&](int style) {
        ParaStyle copy = m_styles->paraStyle(style);
        change(copy);
        return m_styles->findOrAddParaStyle(copy);
    });
}

// --- body format

Body RichEditor::bodyHead() const
{
    // Parts switched off in the save options stay unset. For background, layout and properties,
    // fill() then keeps what the loading editor already has.
    Body head;
    if (m_saveOptions.textStyles)
        head.textStyles = m_styles->textStyles();
    if (m_saveOptions.paraStyles)
        head.paraStyles = m_styles->paraStyles();
    if (m_saveOptions.background)
        head.background = m_background;
    if (m_saveOptions.layout)
        head.layout = m_layout;
    if (m_saveOptions.properties)
        head.properties = m_properties;
    return head;
}

// First of two passes: it measures the paragraphs without writing them, so the total size is known
// before the first slice. The result points back to this editor, which must outlive it.
RichEditor::BodySlices RichEditor::bodySlices() const
{
    BodySlices out;
    out.m_editor = this;
    out.m_head = bodyHead();
    BodyDocument::saveParagraphs(document(), m_saveOptions, [&](BodyParagraph& p, const QList<BodyPicture>& pictures) {
        ++out.m_text.paragraphs;
        out.m_text.bytes += BodyWriter::paragraphBytes(p, pictures);
    });
    out.m_size = BodyWriter::headBytes(out.m_head) + out.m_text.bytes;
    return out;
}

// Second pass over the same document. The counts in m_text come from bodySlices(), so document and
// save options must not change between the two calls.
bool RichEditor::BodySlices::write(const BodyWriter::Sink& out, qsizetype sliceBytes) const
{
    BodyWriter writer(m_head, m_text, out, sliceBytes);
    BodyDocument::saveParagraphs(m_editor->document(), m_editor->m_saveOptions,
                                 [&](BodyParagraph& p, const QList<BodyPicture>& pictures) {
                                     writer.paragraph(p, pictures);
                                 });
    return writer.finishSlices();
}

// The size passed to the writer allows 16 bytes a paragraph besides the text: 1000 characters in
// 10 paragraphs make 1160.
QByteArray RichEditor::saveBody() const
{
    // Written straight from the document, a paragraph at a time: a large body is never also held
    // whole as a Body.
    const Body head = bodyHead();
    // Text of one byte per character, as most bodies are: one allocation for the whole body.
    BodyWriter writer(head, document()->characterCount() + 16 * document()->blockCount());
    BodyDocument::saveParagraphs(document(), m_saveOptions, [&](BodyParagraph& p, const QList<BodyPicture>& pictures) {
        writer.paragraph(p, pictures);
    });
    return writer.finish();
}

bool RichEditor::saveBodyFile(const QString& path, QString* error) const
{
    QFile file(path);
    // Flushing here brings out a write error that buffering had held back, while it can still be
    // reported; closing in the destructor would lose it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(saveBody()) < 0 || !file.flush()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool RichEditor::loadBody(QByteArrayView data, QString* error)
{
    // Straight from the bytes into the document, a paragraph at a time: a large body is never also
    // held whole as a Body.
    Body head;
    // A head that cannot be read is refused before fill() runs, so the editor keeps its present
    // content.
    if (!BodyReader::readHead(data, head, error))
        return false;
    fill([&](QTextDocument* doc) -> const Body* {
        BodyDocument::Loader loader(head, *m_styles, doc);
        BodyReader::readParagraphs(data, head, [&](BodyParagraph& p) {
            loader.add(p, head.pictures);
            return true;
        });
        return &head;
    });
    return true;
}

// Unlike the load from bytes, this one starts replacing the document before the head is known to
// be good. If reading fails, the editor ends up empty.
bool RichEditor::loadBody(qint64 size, const BodyReader::Source& slices, QString* error)
{
    // Checked and put into the document as the slices arrive: the body is never held whole, as
    // bytes or as a Body.
    Body head;
    bool read = false;
    fill([&](QTextDocument* doc) -> const Body* {
        // The loader needs the head, which only arrives during readSlices(). It is therefore built
        // in the head callback, which must run before the first paragraph is added.
        std::optional<BodyDocument::Loader> loader;
        read = BodyReader::readSlices(
            size, slices, head, [&](Body& h) { loader.emplace(h, *m_styles, doc); },
            [&](BodyParagraph& p) {
                loader->add(p, head.pictures);
                return true;
            },
            error);
        // A null answer tells fill() to throw away whatever was already put into the document.
        return read ? &head : nullptr;
    });
    return read;
}

void RichEditor::setBody(const Body& body)
{
    fill([&](QTextDocument* doc) {
        BodyDocument::Loader loader(body, *m_styles, doc);
        for (const BodyParagraph& p : body.paragraphs)
            loader.add(p, body.pictures);
        return &body;
    });
}

// Runs `load` on the detached document, then takes over the settings of the body it answers. That
// body must still exist after `load` returns, so callers keep it outside the lambda; null means
// failure.
void RichEditor::fill(const std::function<const Body*(QTextDocument* doc)>& load)
{
    // The document is filled while the editor looks at a stand-in: its caret would be carried to the
    // end, and bringing it back would make it lay out everything at once. Back in the editor, the
    // document is laid out lazily, the part in view first.
    QTextDocument* doc = document();
    QObject* owner = doc->parent();
    doc->setParent(nullptr); // or setDocument would delete it
    // Declared before the guard below, so it is destroyed after it: the editor is back on its own
    // document by the time this one goes.
    QTextDocument standIn;
    m_swapping = true; // the stand-in's caret is nobody's business
    setDocument(&standIn);
    const Body* head = nullptr;
    {
        // Whatever stops the load, the editor gets its document back; one half filled is emptied.
        struct Back {
            RichEditor* editor;
            QTextDocument* doc;
            QObject* owner;
            ~Back()
            {
                editor->setDocument(doc);
                editor->m_swapping = false;
                doc->setParent(owner);
                // intrinsicSize() scales pictures by the layout's paint device, so the document
                // gets the viewport's resolution again.
                doc->documentLayout()->setPaintDevice(editor->viewport());
            }
        } back{this, doc, owner};
        try {
            head = load(doc);
        }
        catch (...) {
            // This runs before the guard's destructor, so the half-filled document is emptied
            // while the editor does not yet show it.
            doc->clear();
            PictureStore::of(doc)->clear();
            throw;
        }
        if (!head) {
            doc->clear();
            PictureStore::of(doc)->clear();
        }
    }
    // Waits until the guard has put the document back, because clear() works on whatever document
    // the editor holds.
    if (!head) {
        clear();
        return;
    }
    setTextCursor(QTextCursor(doc)); // not the stand-in's format for typing
    document()->setDefaultFont(m_styles->textStyle(0).font());
    // A part missing from the body leaves the editor's present value in place.
    if (head->background)
        m_background = *head->background;
    if (head->layout)
        m_layout = *head->layout;
    if (head->properties)
        m_properties = *head->properties;
    document()->setUndoRedoEnabled(false); // the frame's margins are no edit of the user's
    applyPageLayout();
    document()->setUndoRedoEnabled(true);
    setBackgroundColor(m_background);
    // Comes after the layout, as setting the frame's margins marks the document as modified.
    setModified(false);
    checkCurrentStyles();
}

bool RichEditor::loadBodyFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return loadBody(file.readAll(), error);
}

// --- page

void RichEditor::setPageLayout(const BodyLayout& layout)
{
    m_layout = layout;
    applyPageLayout();
}

void RichEditor::applyPageLayout()
{
    QTextDocument* doc = document();
    // Qt's document margin is one value for all four sides. It is zeroed before the frame format
    // is read, leaving the root frame to carry the four separate margins.
    doc->setDocumentMargin(0);
    QTextFrameFormat f = doc->rootFrame()->frameFormat();
    const QTextFrameFormat old = f;
    f.setLeftMargin(m_layout.leftMargin);
    f.setRightMargin(m_layout.rightMargin);
    f.setTopMargin(m_layout.topMargin);
    f.setBottomMargin(m_layout.bottomMargin);
    // Setting a frame format counts as a change to the document, so an equal one is not set again.
    if (f != old)
        doc->rootFrame()->setFrameFormat(f);
    updateWrapWidth();
}

int RichEditor::textWidth() const
{
    // With 800 pixels of view, margins of 5 and limits of 300 and 600, 790 is available and 600 is
    // used; a view of 200 gives 300. The maximum is applied last and so beats a larger minimum,
    // and 0 means no maximum.
    const int available = viewport()->width() - m_layout.leftMargin - m_layout.rightMargin;
    int width = std::max(available, m_layout.minTextWidth);
    if (m_layout.maxTextWidth > 0)
        width = std::min(width, m_layout.maxTextWidth);
    return std::max(width, 1);
}

void RichEditor::updateWrapWidth()
{
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    // The wrap width includes the margins, which lie inside it: a text width of 600 with margins
    // of 5 gives 610.
    const int width = textWidth() + m_layout.leftMargin + m_layout.rightMargin;
    if (lineWrapColumnOrWidth() != width)
        setLineWrapColumnOrWidth(width);
}

void RichEditor::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    if (m_layout.minTextWidth != m_layout.maxTextWidth)
        updateWrapWidth();
}

void RichEditor::setBackgroundColor(const QColor& color)
{
    m_background = color;
    QPalette p = palette();
    // An invalid colour means the application's default base colour, not the one last set on this
    // widget.
    p.setColor(QPalette::Base, color.isValid() ? color : QPalette().color(QPalette::Base));
    setPalette(p);
}

// --- clipboard and drops: plain text in the caret's style

bool RichEditor::canInsertFromMimeData(const QMimeData* source) const
{
    // A picture alone is refused; formatted content is accepted if it also offers plain text.
    return source->hasText();
}

void RichEditor::insertFromMimeData(const QMimeData* source)
{
    if (!source->hasText())
        return;
    QTextCursor c = textCursor();
    // A selection is replaced. Newlines in the text start new paragraphs, and the style number is
    // read before anything is inserted.
    c.insertText(plainText(source->text()), charFormat(*m_styles, currentTextStyle()));
    setTextCursor(c);
    ensureCursorVisible();
}
