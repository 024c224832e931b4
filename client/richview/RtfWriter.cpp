/*
 * Builds a whole RTF document in memory as one byte string and, on request, sends it to a device
 * or a file. The document's blocks and fragments carry only style numbers, so each one is looked
 * up in the style sheet and the formatting found there is written out. Fonts and colours get their
 * table numbers when the body first uses them; the body is therefore composed first and the
 * finished tables are put in front of it. Pictures come from the document's picture store and are
 * embedded as hex.
 */
#include "richview/RtfWriter.h"

#include "richview/PictureStore.h"
#include "richview/StyleFormats.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>

using namespace StyleFormats;

namespace {

constexpr int TwipsPerPixel = 15; // 1440 per inch, 96 pixels per inch

// Index 0 of the colour table is "automatic"; used colours follow.
class ColorTable {
public:
    // Answers the number for \cf, \cbpat and the like, adding the colour on first use. Numbers are
    // list positions plus one: the first colour gets 1, the second 2. Alpha is not part of the
    // key, so colours that differ only in alpha share an entry.
    int index(const QColor& c)
    {
        const QRgb key = c.rgb();
        const int at = m_colors.indexOf(key);
        if (at >= 0)
            return at + 1;
        m_colors.append(key);
        return int(m_colors.size());
    }
    QByteArray rtf() const
    {
        // The lone semicolon closes an empty entry, which takes up index 0 and makes the list's
        // first colour number 1.
        QByteArray out = "{\\colortbl;";
        for (QRgb c : m_colors)
            out += "\\red" + QByteArray::number(qRed(c)) + "\\green" + QByteArray::number(qGreen(c)) + "\\blue" +
                   QByteArray::number(qBlue(c)) + ';';
        return out + "}\n";
    }

private:
    QList<QRgb> m_colors;
};

// Fonts are numbered from 0 in order of first use. The body already contains these numbers when
// rtf() runs, so entries may only be appended, never reordered or removed.
class FontTable {
public:
    int index(const QString& name)
    {
        const int at = m_fonts.indexOf(name);
        if (at >= 0)
            return at;
        m_fonts.append(name);
        return int(m_fonts.size() - 1);
    }
    // The caller passes the escaping function in, as escaped() is declared only further down.
    // Names need it because a brace or backslash would break the table's grouping.
    QByteArray rtf(const auto& escape) const
    {
        QByteArray out = "{\\fonttbl";
        for (int i = 0; i < m_fonts.size(); ++i)
            out += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 " + escape(m_fonts[i]) + ";}";
        return out + "}\n";
    }

private:
    QStringList m_fonts;
};

// Text as RTF: ASCII as is (control characters escaped), everything else as \uN? in UTF-16 units.
QByteArray escaped(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    // Characters below 0x20 other than tab match none of the branches and leave nothing in the
    // output.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        }
        else if (u == '\t') {
            out += "\\tab ";
        }
        else if (u == QChar::LineSeparator) {
            out += "\\line ";
        }
        else if (u == QChar::Nbsp) {
            out += "\\~";
        }
        else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        }
        else if (u >= 0x80) {
            out += "\\u" + QByteArray::number(qint16(u)) + '?';
        }
    }
    return out;
}

// Answers one \pict group, or nothing when a picture in another format cannot be decoded; the
// caller then appends an empty string and the text goes on without it.
QByteArray pictureRtf(const BodyPicture& p)
{
    QByteArray kind = "\\pngblip";
    QByteArray data = p.data;
    if (p.format == "jpeg") {
        kind = "\\jpegblip";
    }
    else if (p.format != "png") {
        // Readers agree on PNG and JPEG only.
        QImage img;
        img.loadFromData(p.data, p.format.constData());
        if (img.isNull())
            return {};
        // The picture is re-encoded by the store, and its bytes go out under the \pngblip keyword
        // set above. Width and height are still taken from the original entry.
        data = PictureStore::fromImage(img).data;
    }
    // The size is given twice, in pixels and as the display size in twips: a width of 100 gives
    // \picw100 and \picwgoal1500.
    QByteArray out = "{\\pict" + kind + "\\picw" + QByteArray::number(p.width) + "\\pich" +
                     QByteArray::number(p.height) + "\\picwgoal" + QByteArray::number(p.width * TwipsPerPixel) +
                     "\\pichgoal" + QByteArray::number(p.height * TwipsPerPixel) + '\n';
    // Two hex digits per byte, so each line of 128 digits holds 64 bytes of the picture.
    const QByteArray hex = data.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128)
        out += hex.mid(i, 128) + '\n';
    return out + '}';
}

} // namespace

QByteArray RtfWriter::toRtf(const QTextDocument* doc, const StyleSheet& sheet)
{
    ColorTable colors;
    FontTable fonts;
    const PictureStore* pictures = PictureStore::find(doc);
    fonts.index(sheet.textStyle(0).fontName); // the default font, \deff0
    QByteArray body;

    // This loop has to finish before the tables are written, since it is what fills them.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const ParaStyle& para = sheet.paraStyle(paraStyleOf(block.blockFormat()));
        // \pard resets the paragraph formatting; without it the tabs, indents and shading of the
        // previous paragraph would carry over into this one.
        body += "\\pard";
        switch (para.alignment) {
        case Alignment::Left:
            body += "\\ql";
            break;
        case Alignment::Right:
            body += "\\qr";
            break;
        case Alignment::Center:
            body += "\\qc";
            break;
        case Alignment::Justify:
            body += "\\qj";
            break;
        }
        body += "\\li" + QByteArray::number(para.leftIndent * TwipsPerPixel);
        body += "\\ri" + QByteArray::number(para.rightIndent * TwipsPerPixel);
        // Relative to the left indent and negative for a hanging first line: -24 pixels gives
        // \fi-360.
        body += "\\fi" + QByteArray::number(para.firstIndent * TwipsPerPixel);
        if (para.background.isValid())
            body += "\\cbpat" + QByteArray::number(colors.index(para.background));
        // The kind of a tab is a prefix to the \tx that follows it, and a left tab has none. A bar
        // tab uses \tb with its own position instead of \tx.
        for (const TabStop& t : para.tabs) {
            const QByteArray at = QByteArray::number(t.position * TwipsPerPixel);
            switch (t.align) {
            case TabAlign::Left:
                body += "\\tx" + at;
                break;
            case TabAlign::Center:
                body += "\\tqc\\tx" + at;
                break;
            case TabAlign::Right:
                body += "\\tqr\\tx" + at;
                break;
            case TabAlign::Decimal:
                body += "\\tqdec\\tx" + at;
                break;
            case TabAlign::Bar:
                body += "\\tb" + at;
                break;
            }
        }
        // Ends the last control word, so that what follows is not read as part of it.
        body += ' ';

        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat cf = fragment.charFormat();
            if (isPicture(cf)) {
                const BodyPicture* p = pictures ? pictures->picture(cf.toImageFormat().name()) : nullptr;
                if (p) {
                    const QByteArray pict = pictureRtf(*p);
                    // Neighbouring pictures with equal formats share one fragment, with one
                    // placeholder character each, so a length of 3 means the same picture three
                    // times.
                    for (int i = 0; i < fragment.length(); ++i)
                        body += pict;
                }
                continue;
            }
            const TextStyle& s = sheet.textStyle(textStyleOf(cf));
            // Each run is a group of its own, which ends its formatting at the closing brace. \fs
            // counts half points, so size 12 is written as \fs24.
            body += "{\\f" + QByteArray::number(fonts.index(s.fontName)) + "\\fs" + QByteArray::number(s.size * 2);
            if (s.bold)
                body += "\\b";
            if (s.italic)
                body += "\\i";
            if (s.underline)
                body += "\\ul";
            if (s.strikeOut)
                body += "\\strike";
            body += "\\cf" + QByteArray::number(colors.index(s.color));
            if (s.backColor.isValid()) {
                // \highlight for most readers, \chcbpat for the exact colour in word processors.
                const QByteArray n = QByteArray::number(colors.index(s.backColor));
                body += "\\highlight" + n + "\\chcbpat" + n;
            }
            body += ' ' + escaped(fragment.text()) + '}';
        }
        // \par separates paragraphs here; after the last one it would add an empty paragraph.
        body += block.next().isValid() ? "\\par\n" : "\n";
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n";
    out += fonts.rtf(escaped);
    out += colors.rtf();
    out += "\\viewkind4\\paperw12240\\paperh15840\\margl1080\\margr1080\\margt1080\\margb1080\n";
    out += body;
    out += "}\n";
    return out;
}

bool RtfWriter::write(const QTextDocument* doc, const StyleSheet& sheet, QIODevice* out)
{
    const QByteArray rtf = toRtf(doc, sheet);
    // A device that takes only part of the bytes, or answers -1, counts as a failure.
    return out->write(rtf) == rtf.size();
}

bool RtfWriter::writeFile(const QTextDocument* doc, const StyleSheet& sheet, const QString& path, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(). If opening,
    // writing or committing fails, a file already at `path` keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !write(doc, sheet, &file) || !file.commit()) {
        if (error)
            *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}
