#include "richview/BodyFormat.h"

#include <QtEndian>

namespace {

class Output {
public:
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_out.append(b, 2);
    }
    void u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_out.append(b, 4);
    }
    void i32(qint32 v) { u32(quint32(v)); }
    void bytes(const QByteArray& b)
    {
        u32(quint32(b.size()));
        m_out.append(b);
    }
    void string(const QString& s) { bytes(s.toUtf8()); }
    void color(const QColor& c) { u32(c.isValid() && c.alpha() > 0 ? c.rgba() : 0); }
    void raw(const char* p, int n) { m_out.append(p, n); }

    // A length-prefixed part: the length is patched in when the part ends.
    qsizetype begin()
    {
        const qsizetype at = m_out.size();
        u32(0);
        return at;
    }
    void end(qsizetype at) { patch(at, quint32(m_out.size() - at - 4)); }
    void patch(qsizetype at, quint32 v) { qToLittleEndian(v, m_out.data() + at); }
    qsizetype beginChunk(const char tag[4])
    {
        raw(tag, 4);
        return begin();
    }

    void reserve(qsizetype n) { m_out.reserve(n); }
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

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

} // namespace

struct BodyWriter::Private {
    Output out;
    qsizetype bodyChunk = 0;
    qsizetype countAt = 0;
    quint32 count = 0;
};

BodyWriter::BodyWriter(const Body& head, qsizetype sizeHint) : d(new Private)
{
    Output& o = d->out;
    qsizetype estimate = 64 + sizeHint;
    for (const BodyPicture& p : head.pictures)
        estimate += p.data.size() + 32;
    o.reserve(estimate);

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

    d->bodyChunk = o.beginChunk("BODY");
    d->countAt = o.begin(); // the paragraph count, known at the end
}

BodyWriter::~BodyWriter() = default;

void BodyWriter::paragraph(const BodyParagraph& para, const QList<BodyPicture>& pictures)
{
    Output& o = d->out;
    ++d->count;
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

QByteArray BodyWriter::finish()
{
    Output& o = d->out;
    o.patch(d->countAt, d->count);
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
