/*
 * Builds the text around a body by editing the QTextDocument through a cursor. The helpers at the
 * top give the formats of the heading and the note. setStoredBody() either loads a body or falls
 * back to setUnreadable(), which replaces the whole content. insertHeading() therefore belongs
 * after the content is in place, as it pushes what is there down.
 */
#include "pdf/PdfSections.h"

#include "documents/DocumentStore.h"
#include "richview/BodyDocument.h"
#include "richview/StyleSheet.h"

#include <QDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {
const QString FontFamily = QStringLiteral("Arial");

QTextCharFormat headingChars(int depth)
{
    static constexpr qreal sizes[] = {20, 16, 14, 12.5, 11.5};
    QTextCharFormat f;
    f.setFontFamilies({FontFamily});
    // Depth 1 gets 20 points, 2 gets 16, and 5 or deeper stays at 11.5; the clamp keeps the index
    // within the table.
    f.setFontPointSize(sizes[std::clamp(depth, 1, 5) - 1]);
    f.setFontWeight(QFont::Bold);
    f.setForeground(depth == 1 ? QColor(0x1f, 0x3a, 0x68) : QColor(Qt::black));
    return f;
}

QTextBlockFormat headingBlock(bool noteFollows)
{
    QTextBlockFormat f;
    // AlignAbsolute keeps the text on the left even where the text direction is right to left.
    f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    // A following note sits close under the heading and brings the margin of 10 itself.
    f.setBottomMargin(noteFollows ? 2 : 10);
    return f;
}

QTextCharFormat noteChars()
{
    QTextCharFormat f;
    f.setFontFamilies({FontFamily});
    f.setFontPointSize(8.5);
    f.setFontItalic(true);
    f.setForeground(QColor(0x55, 0x55, 0x55));
    return f;
}

QTextBlockFormat noteBlock()
{
    QTextBlockFormat f;
    f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    f.setBottomMargin(10);
    return f;
}
} // namespace

namespace PdfSections {

void insertHeading(QTextDocument* doc, int depth, const QString& title, const QString& note)
{
    QTextCursor c(doc);
    c.beginEditBlock();
    if (!doc->isEmpty()) {
        // Splitting before the first character moves the content, formats and all, to a new block
        // and leaves an empty first block for the heading.
        c.insertBlock(c.blockFormat(), c.blockCharFormat());
        c.movePosition(QTextCursor::Start);
    }
    const QTextCharFormat chars = headingChars(depth);
    c.setBlockFormat(headingBlock(!note.isEmpty()));
    // Gives the block itself the heading's font, so that a line with an empty title still has the
    // heading's height.
    c.setBlockCharFormat(chars);
    c.insertText(title, chars);
    if (!note.isEmpty()) {
        c.insertBlock(noteBlock(), noteChars());
        c.insertText(note, noteChars());
    }
    c.endEditBlock();
}

void setUnreadable(QTextDocument* doc, const QString& reason)
{
    QTextCursor c(doc);
    // Whatever the document held goes first, so that the message stands alone.
    c.select(QTextCursor::Document);
    c.removeSelectedText();
    QTextCharFormat f;
    f.setFontFamilies({FontFamily});
    f.setFontPointSize(10);
    f.setForeground(QColor(0xa0, 0x10, 0x10));
    c.setBlockCharFormat(f);
    c.insertText(QStringLiteral("Document could not be read: ") + reason, f);
}

void setStoredBody(QTextDocument* doc, const StoredBody& stored)
{
    switch (stored.state) {
    case StoredBody::State::Missing:
        setUnreadable(doc, stored.path.isEmpty() ? NoBodyText : noFileText(QDir::toNativeSeparators(stored.path)));
        return;
    case StoredBody::State::Unreadable:
        setUnreadable(doc, stored.error);
        return;
    case StoredBody::State::Found:
        break;
    }
    // The program's own styles: a body without style tables refers to them.
    StyleSheet sheet = StyleSheet::createDefault();
    BodyDocument::load(stored.body, sheet, doc);
}

} // namespace PdfSections
