/*
 * Turns a document body into little-endian bytes: a signature and version, tagged parts for
 * styles, background, layout and properties, then the text and an end mark. One way builds the
 * whole body in memory, patching lengths and the paragraph count in afterwards. The other sends
 * slices to a sink, so the text's size and count must be known before its first byte: a counting
 * pass through the same write functions supplies them. Either way the head goes out on
 * construction, paragraphs follow in order, and the finishing call that matches the constructor
 * comes last.
 */
#include "richview/BodyFormat.h"

#include <QtEndian>
#include <optional>

namespace {

// Collects the bytes, or only counts them (a size pass).
class Output {
public:
    explicit Output(bool counting = false) : m_counting(counting) {}

    void u8(quint8 v) { raw(reinterpret_cast<const char*>(&v), 1); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        raw(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        raw(b, 4);
    }
    void i32(qint32 v) { u32(quint32(v)); }
    void bytes(const QByteArray& b)
    {
        u32(quint32(b.size()));
        raw(b.constData(), b.size());
    }
    void string(const QString& s) { bytes(s.toUtf8()); }
    // An invalid or fully transparent colour becomes 0, which the reader turns back into an
    // invalid colour.
    void color(const QColor& c) { u32(c.isValid() && c.alpha() > 0 ? c.rgba() : 0); }
    void raw(const char* p, qsizetype n)
    {
        if (!m_counting)
            m_out.append(p, n);
        m_size += n;
    }
    // Bytes written so far, whether held or counted, and those held now.
    qint64 size() const { return m_size; }
    qsizetype held() const { return m_out.size(); }

    // A length-prefixed part: the length is patched in when the part ends.
    qsizetype begin()
    {
        const qsizetype at = m_out.size();
        u32(0);
        return at;
    }
    // `at` is what begin() returned. With the length field at 8 and 10 bytes of content the buffer
    // ends at 22, so 22 - 8 - 4 = 10 is stored. The offset counts from the start of the held
    // bytes, so no flush may come between begin() and end().
    void end(qsizetype at)
    {
        if (!m_counting)
            patch(at, quint32(m_out.size() - at - 4));
    }
    void patch(qsizetype at, quint32 v) { qToLittleEndian(v, m_out.data() + at); }
    // Hands the bytes held to `out` and lets go of them (the room stays for the next ones).
    void flush(const BodyWriter::Sink& out)
    {
        if (m_out.isEmpty())
            return;
        out(m_out);
        m_out.resize(0);
    }
    qsizetype beginChunk(const char tag[4])
    {
        raw(tag, 4);
        return begin();
    }

    void reserve(qsizetype n) { m_out.reserve(n); }
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
    qint64 m_size = 0;
    bool m_counting;
};

// The field order and flag bits mirror readTextStyle: bold and underline together give 1 | 4 = 5.
void writeTextStyle(Output& o, const TextStyle& s)
{
    const auto rec = o.begin();
    o.string(s.name);
    o.string(s.fontName);
    o.i32(s.size);
    o.u32(quint32(s.bold) | quint32(s.italic) << 1 | quint32(s.underline) << 2 | quint32(s.strikeOut) << 3 |
          quint32(s.hypertext) << 4 | quint32(s.standard) << 5);
    o.color(s.color);
    o.color(s.backColor);
    o.end(rec);
}

void writeParaStyle(Output& o, const ParaStyle& s)
{
    const auto rec = o.begin();
    o.string(s.name);
    o.u32(quint32(s.alignment));
    o.i32(s.leftIndent);
    o.i32(s.rightIndent);
    o.i32(s.firstIndent);
    o.color(s.background);
    o.u32(quint32(s.standard));
    o.u32(quint32(s.tabs.size()));
    for (const TabStop& t : s.tabs) {
        o.i32(t.position);
        o.u32(quint32(t.align));
    }
    o.end(rec);
}


// An unset part is left out entirely, while a set but empty list is written with count 0, so the
// reader can tell the two apart. Style tables must precede the text: a reader taking slices fails
// on one that follows it.
void writeHead(Output& o, const Body& head)
{
    o.raw(BodyFormat::Magic, 4);
    o.u16(BodyFormat::Version);
    o.u16(0);

    if (head.textStyles) {
        const auto c = o.beginChunk("TSTY");
        o.u32(quint32(head.textStyles->size()));
        for (const TextStyle& s : *head.textStyles)
            writeTextStyle(o, s);
        o.end(c);
    }
    if (head.paraStyles) {
        const auto c = o.beginChunk("PSTY");
        o.u32(quint32(head.paraStyles->size()));
        for (const ParaStyle& s : *head.paraStyles)
            writeParaStyle(o, s);
        o.end(c);
    }
    if (head.background) {
        const auto c = o.beginChunk("BACK");
        o.color(*head.background);
        o.end(c);
    }
    if (head.layout) {
        const auto c = o.beginChunk("LAYT");
        const BodyLayout& l = *head.layout;
        for (int v : {l.leftMargin, l.topMargin, l.rightMargin, l.bottomMargin, l.minTextWidth, l.maxTextWidth})
            o.i32(v);
        o.end(c);
    }
    if (head.properties) {
        const auto c = o.beginChunk("PROP");
        o.u32(quint32(head.properties->size()));
        for (const QString& s : *head.properties)
            o.string(s);
        o.end(c);
    }
}

// The paragraph needs at least one item, since the reader fails on a count of 0, and a picture
// item's index must be valid in `pictures`. A single text item "abc" takes 8 bytes for style and
// count, 1 for the kind, 4 each for record length, style and text length, and 3 of text: 24 in
// all.
void writeParagraph(Output& o, const BodyParagraph& para, const QList<BodyPicture>& pictures)
{
    o.u32(quint32(para.paraStyle));
    o.u32(quint32(para.items.size()));
    for (const BodyItem& item : para.items) {
        o.u8(quint8(item.kind));
        const auto rec = o.begin();
        o.u32(quint32(item.style));
        if (item.kind == BodyItem::Kind::Text) {
            o.string(item.text);
        }
        else {
            const BodyPicture& p = pictures.at(item.picture);
            o.bytes(p.format);
            o.i32(p.width);
            o.i32(p.height);
            o.bytes(p.data);
        }
        o.end(rec);
    }
}

// Around the paragraphs: the text part's tag, length and count, and the end mark's tag and length.
constexpr qint64 TextFraming = 4 + 4 + 4 + 4 + 4;

} // namespace

struct BodyWriter::Private {
    Output out;
    // Offsets into the held bytes, set only when the whole body is built in memory.
    qsizetype bodyChunk = 0;
    qsizetype countAt = 0;
    quint32 count = 0;
    // Written in slices: what the first pass found, and where the slices go.
    std::optional<Extent> extent;
    // Value of size() just after the paragraph count, so the difference at the end is the
    // paragraphs' bytes alone.
    qint64 textStart = 0;
    Sink sink;
    qsizetype sliceBytes = 0;
};

BodyWriter::BodyWriter(const Body& head, qsizetype sizeHint) : d(new Private)
{
    Output& o = d->out;
    qsizetype estimate = 64 + sizeHint;
    for (const BodyPicture& p : head.pictures)
        estimate += p.data.size() + 32;
    o.reserve(estimate);
    writeHead(o, head);
    d->bodyChunk = o.beginChunk("BODY");
    d->countAt = o.begin(); // the paragraph count, known at the end
}

BodyWriter::BodyWriter(const Body& head, const Extent& text, Sink out, qsizetype sliceBytes) : d(new Private)
{
    d->extent = text;
    d->sink = std::move(out);
    d->sliceBytes = sliceBytes;
    Output& o = d->out;
    o.reserve(sliceBytes + 4096);
    writeHead(o, head);
    o.raw("BODY", 4);
    // The part's length also covers the 4-byte count: two paragraphs of 24 bytes give 4 + 48 = 52.
    // It is final here, because these bytes may be gone before the text ends.
    o.u32(quint32(4 + text.bytes));
    o.u32(text.paragraphs);
    d->textStart = o.size();
}

BodyWriter::~BodyWriter() = default;

// Slices end only at paragraph boundaries, so one may exceed sliceBytes by most of a paragraph.
// The first also carries the head.
void BodyWriter::paragraph(const BodyParagraph& para, const QList<BodyPicture>& pictures)
{
    ++d->count;
    writeParagraph(d->out, para, pictures);
    // Between paragraphs nothing waits to be patched: the slice can go.
    if (d->sink && d->out.held() >= d->sliceBytes)
        d->out.flush(d->sink);
}

bool BodyWriter::finishSlices()
{
    Output& o = d->out;
    // size() includes bytes already flushed, so this compares the whole text with the extent
    // promised in the header.
    const bool matches = d->extent && d->count == d->extent->paragraphs &&
                         o.size() - d->textStart == d->extent->bytes;
    if (!matches)
        return false; // the end mark is not written: what went out cannot pass for a body
    o.raw("END.", 4);
    o.u32(0);
    o.flush(d->sink);
    return true;
}

// Adding paragraphBytes() of each paragraph gives the size of the complete body. With no optional
// parts set this is 8 + 20 = 28.
qint64 BodyWriter::headBytes(const Body& head)
{
    Output o(true);
    writeHead(o, head);
    return o.size() + TextFraming;
}

qint64 BodyWriter::paragraphBytes(const BodyParagraph& paragraph, const QList<BodyPicture>& pictures)
{
    // Counting runs the real write code without storing anything, so the result cannot drift from
    // what paragraph() adds.
    Output o(true);
    writeParagraph(o, paragraph, pictures);
    return o.size();
}

QByteArray BodyWriter::finish()
{
    Output& o = d->out;
    o.patch(d->countAt, d->count);
    // Closed before the end mark is appended, or the text part's length would take in those 8
    // bytes too.
    o.end(d->bodyChunk);
    o.raw("END.", 4);
    o.u32(0);
    return o.take();
}

QByteArray BodyWriter::write(const Body& body)
{
    BodyWriter w(body);
    for (const BodyParagraph& para : body.paragraphs)
        w.paragraph(para, body.pictures);
    return w.finish();
}
