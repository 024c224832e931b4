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
    void end(qsizetype at) { qToLittleEndian(quint32(m_out.size() - at - 4), m_out.data() + at); }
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

QByteArray BodyWriter::write(const Body& body)
{
    Output o;
    qsizetype estimate = 64;
    for (const BodyPicture& p : body.pictures)
        estimate += p.data.size() + 32;
    o.reserve(estimate);

    o.raw(BodyFormat::Magic, 4);
    o.u16(BodyFormat::Version);
    o.u16(0);

    if (body.textStyles) {
        const auto c = o.beginChunk("TSTY");
        o.u32(quint32(body.textStyles->size()));
        for (const TextStyle& s : *body.textStyles)
            writeTextStyle(o, s);
        o.end(c);
    }
    if (body.paraStyles) {
        const auto c = o.beginChunk("PSTY");
        o.u32(quint32(body.paraStyles->size()));
        for (const ParaStyle& s : *body.paraStyles)
            writeParaStyle(o, s);
        o.end(c);
    }
    if (body.background) {
        const auto c = o.beginChunk("BACK");
        o.color(*body.background);
        o.end(c);
    }
    if (body.layout) {
        const auto c = o.beginChunk("LAYT");
        const BodyLayout& l = *body.layout;
        for (int v : {l.leftMargin, l.topMargin, l.rightMargin, l.bottomMargin, l.minTextWidth, l.maxTextWidth})
            o.i32(v);
        o.end(c);
    }
    if (body.properties) {
        const auto c = o.beginChunk("PROP");
        o.u32(quint32(body.properties->size()));
        for (const QString& s : *body.properties)
            o.string(s);
        o.end(c);
    }

    const auto c = o.beginChunk("BODY");
    o.u32(quint32(body.paragraphs.size()));
    for (const BodyParagraph& para : body.paragraphs) {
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
                const BodyPicture& p = body.pictures.at(item.picture);
                o.bytes(p.format);
                o.i32(p.width);
                o.i32(p.height);
                o.bytes(p.data);
            }
            o.end(rec);
        }
    }
    o.end(c);

    o.raw("END.", 4);
    o.u32(0);
    return o.take();
}
