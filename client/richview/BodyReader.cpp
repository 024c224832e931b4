#include "richview/BodyFormat.h"
#include "richview/PictureStore.h"

#include <QtEndian>
#include <algorithm>

namespace {

// Values outside these bounds are pulled inside: a damaged number must not reach the layout.
constexpr int MaxLength = 100000; // pixels: indents, tab positions, margins, widths
constexpr int MaxFontSize = 1638; // points
constexpr int MaxPictureSide = 16384;
constexpr quint32 MaxTabs = 256;

int bounded(qint32 v, int lo, int hi)
{
    return std::clamp<qint32>(v, lo, hi);
}

// The bytes of a body: one buffer, or slices pulled from a source as the reads reach them. Reads
// only ever go forward, so what lies before the current read is let go of.
class Stream {
public:
    explicit Stream(QByteArrayView whole) : m_whole(whole), m_total(whole.size()) {}
    Stream(qint64 total, const BodyReader::Source& source) : m_total(total), m_source(&source) {}

    qint64 total() const { return m_total; }
    // Bytes received from the source so far.
    qint64 received() const { return m_received; }

    // n bytes at offset `at` (at or after the start of the previous fetch), or null when the source
    // ended before them.
    const uchar* fetch(qint64 at, qsizetype n)
    {
        if (!m_source)
            return reinterpret_cast<const uchar*>(m_whole.data()) + at;
        const qint64 drop = std::min<qint64>(at - m_start, m_buffer.size() - m_head);
        m_head += drop;
        m_start += drop;
        while (m_start < at) { // what lies between is skipped slice by slice, never held
            if (!pull())
                return nullptr;
            const qint64 skip = std::min<qint64>(at - m_start, m_buffer.size() - m_head);
            m_head += skip;
            m_start += skip;
        }
        while (m_buffer.size() - m_head < n)
            if (!pull())
                return nullptr;
        return reinterpret_cast<const uchar*>(m_buffer.constData()) + m_head;
    }

private:
    bool pull()
    {
        QByteArray slice = (*m_source)();
        if (slice.isEmpty())
            return false;
        m_received += slice.size();
        if (m_head == m_buffer.size()) {
            m_buffer = std::move(slice);
        }
        else {
            m_buffer.remove(0, m_head);
            m_buffer.append(slice);
        }
        m_head = 0;
        return true;
    }

    QByteArrayView m_whole;
    qint64 m_total;
    const BodyReader::Source* m_source = nullptr;
    QByteArray m_buffer;
    qsizetype m_head = 0; // m_buffer[m_head] is the byte at m_start
    qint64 m_start = 0;
    qint64 m_received = 0;
};

// Reads little-endian values from a window of the input. The first failure sticks: later reads
// answer zero, so callers check ok() only where a loop or a decision depends on it. A window's
// bytes are fetched as it reads them; a window within it (a record) reads first, then this one
// goes on after it.
class Input {
public:
    Input(Stream* stream, qint64 from, qint64 end, QString* error)
        : m_stream(stream), m_pos(from), m_end(end), m_error(error)
    {
    }

    bool ok() const { return !*m_failed; }
    qsizetype left() const { return m_end - m_pos; }
    qsizetype offset() const { return m_pos; }

    void fail(const QString& why)
    {
        if (*m_failed)
            return;
        *m_failed = true;
        if (m_error)
            *m_error = why;
        m_pos = m_end;
    }

    bool need(qsizetype n)
    {
        if (*m_failed)
            return false;
        if (n > left()) {
            fail(QStringLiteral("The body is truncated at byte %1.").arg(m_end));
            return false;
        }
        return true;
    }

    // The next n bytes, valid until the next read.
    const uchar* take(qsizetype n)
    {
        if (!need(n))
            return nullptr;
        const uchar* p = m_stream->fetch(m_pos, n);
        if (!p) {
            fail(QStringLiteral("The body is truncated at byte %1.").arg(m_stream->received()));
            return nullptr;
        }
        m_pos += n;
        return p;
    }

    quint8 u8()
    {
        const uchar* p = take(1);
        return p ? *p : 0;
    }
    quint32 u32()
    {
        const uchar* p = take(4);
        return p ? qFromLittleEndian<quint32>(p) : 0;
    }
    quint16 u16()
    {
        const uchar* p = take(2);
        return p ? qFromLittleEndian<quint16>(p) : 0;
    }
    qint32 i32() { return qint32(u32()); }
    QColor color()
    {
        const QRgb v = u32();
        return qAlpha(v) == 0 ? QColor() : QColor::fromRgba(v);
    }

    QByteArrayView bytes()
    {
        const quint32 n = u32();
        const uchar* p = take(n);
        return p ? QByteArrayView(reinterpret_cast<const char*>(p), n) : QByteArrayView();
    }
    QString string() { return QString::fromUtf8(bytes()); }

    // A count of records that each take at least `minSize` bytes: larger counts cannot be honest.
    quint32 count(qsizetype minSize, const char* what)
    {
        const quint32 n = u32();
        if (ok() && qsizetype(n) > left() / minSize) {
            fail(QStringLiteral("The body is damaged: %1 %2 declared in %3 bytes.")
                     .arg(n)
                     .arg(QLatin1String(what))
                     .arg(left()));
            return 0;
        }
        return n;
    }

    // The next n bytes as their own window; this one moves past them.
    Input sub(qsizetype n)
    {
        Input s(m_stream, m_pos, m_pos, m_error);
        s.m_failed = m_failed;
        if (need(n)) {
            s.m_end = m_pos + n;
            m_pos += n;
        }
        return s;
    }
    // A record: a length, then that many bytes.
    Input record() { return sub(u32()); }

private:
    Stream* m_stream;
    qint64 m_pos;
    qint64 m_end;
    QString* m_error;
    std::shared_ptr<bool> m_failed = std::make_shared<bool>(false);
};

// Every field of version 1 is required; bytes after them in a record belong to later versions.
constexpr qsizetype TextStyleSize = 4 + 4 + 4 + 4 + 4 + 4 + 4;
constexpr qsizetype ParaStyleSize = 4 + 4 + 4 + 4 + 4 + 4 + 4 + 4;
constexpr qsizetype TextItemSize = 1 + 4 + 4 + 4;
constexpr qsizetype ParagraphSize = 4 + 4 + TextItemSize;

TextStyle readTextStyle(Input& in)
{
    Input r = in.record();
    TextStyle s;
    s.name = r.string();
    s.fontName = r.string();
    s.size = bounded(r.i32(), 1, MaxFontSize);
    const quint32 f = r.u32();
    s.bold = f & 1;
    s.italic = f & 2;
    s.underline = f & 4;
    s.strikeOut = f & 8;
    s.hypertext = f & 16;
    s.standard = f & 32;
    s.color = r.color();
    if (!s.color.isValid())
        s.color = Qt::black;
    s.backColor = r.color();
    return s;
}

ParaStyle readParaStyle(Input& in)
{
    Input r = in.record();
    ParaStyle s;
    s.name = r.string();
    s.alignment = Alignment(std::min<quint32>(r.u32(), 3));
    s.leftIndent = bounded(r.i32(), 0, MaxLength);
    s.rightIndent = bounded(r.i32(), 0, MaxLength);
    s.firstIndent = bounded(r.i32(), -MaxLength, MaxLength);
    s.background = r.color();
    s.standard = (r.u32() & 1) != 0;
    const quint32 n = r.count(8, "tab stops");
    for (quint32 i = 0; i < n && r.ok(); ++i) {
        TabStop t;
        t.position = bounded(r.i32(), 0, MaxLength);
        t.align = TabAlign(std::min<quint32>(r.u32(), 4));
        if (quint32(s.tabs.size()) < MaxTabs)
            s.tabs.append(t);
    }
    s.sortTabs();
    return s;
}

// Text runs hold no breaks or object marks: those would change the paragraph structure on load.
QString cleanText(QString s)
{
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t') || u == 0x2029 || u == QChar::ObjectReplacementCharacter || u == 0x7f)
            c = QChar(u' ');
    }
    return s;
}

// Where the paragraphs go: into the body, to a caller one at a time, or nowhere (a check of the
// structure only, which decodes no text and copies no picture).
struct Paragraphs {
    const BodyReader::ParagraphSink* sink = nullptr;
    bool checkOnly = false;
    bool headKnown = false; // the parts around the text are in the body already: only the text is read
    // Read as it arrives: called when the text begins, with the parts before it.
    const std::function<void(Body&)>* atText = nullptr;
};

void readItem(Input& in, quint8 kind, BodyParagraph& para, Body& body, bool checkOnly)
{
    Input r = in.record();
    if (!r.ok())
        return;
    const quint32 style = r.u32();
    if (checkOnly) {
        // The same reads, any of which can fail the body, without decoding or copying anything.
        if (kind == quint8(BodyItem::Kind::Text)) {
            r.bytes();
        }
        else if (kind == quint8(BodyItem::Kind::Picture)) {
            r.bytes();
            r.i32();
            r.i32();
            r.bytes();
        }
        return;
    }
    BodyItem item;
    item.style = style > quint32(INT_MAX) ? INT_MAX : int(style);
    if (kind == quint8(BodyItem::Kind::Text)) {
        item.kind = BodyItem::Kind::Text;
        item.text = cleanText(r.string());
        para.items.append(std::move(item));
    }
    else if (kind == quint8(BodyItem::Kind::Picture)) {
        BodyPicture p;
        p.format = r.bytes().toByteArray().toLower();
        p.width = r.i32();
        p.height = r.i32();
        const QByteArrayView data = r.bytes();
        if (!r.ok() || !PictureStore::isKnownFormat(p.format, data))
            return; // unknown or damaged picture: skipped
        if (p.width <= 0 || p.height <= 0)
            return;
        p.width = std::min(p.width, MaxPictureSide);
        p.height = std::min(p.height, MaxPictureSide);
        p.data = data.toByteArray();
        item.kind = BodyItem::Kind::Picture;
        item.picture = int(body.pictures.size());
        body.pictures.append(std::move(p));
        para.items.append(std::move(item));
    }
    // Other kinds come from later versions: their record is skipped.
}

void readParagraphs(Input& in, Body& body, const Paragraphs& to)
{
    const quint32 count = in.count(ParagraphSize, "paragraphs");
    if (!to.sink && !to.checkOnly)
        body.paragraphs.reserve(count);
    for (quint32 i = 0; i < count && in.ok(); ++i) {
        BodyParagraph para;
        const quint32 style = in.u32();
        para.paraStyle = style > quint32(INT_MAX) ? INT_MAX : int(style);
        const quint32 items = in.count(TextItemSize, "items");
        if (in.ok() && items == 0)
            in.fail(QStringLiteral("The body is damaged: paragraph %1 has no items.").arg(i + 1));
        for (quint32 k = 0; k < items && in.ok(); ++k)
            readItem(in, in.u8(), para, body, to.checkOnly);
        if (to.checkOnly || !in.ok())
            continue;
        // Its pictures may all have been skipped; the paragraph stays, empty.
        if (para.items.isEmpty())
            para.items.append(BodyItem{});
        if (!to.sink)
            body.paragraphs.append(std::move(para));
        else if (!(*to.sink)(para))
            return; // the caller has all it wants
    }
}

bool readBody(Stream& data, Body& out, const Paragraphs& to, QString* error)
{
    if (!to.headKnown)
        out = Body{};
    QString why;
    Input in(&data, 0, data.total(), &why);
    auto failed = [&] {
        out = Body{};
        if (error)
            *error = why;
        return false;
    };

    const uchar* magic = data.total() < 8 ? nullptr : in.take(4);
    if (!magic || !std::equal(BodyFormat::Magic, BodyFormat::Magic + 4, reinterpret_cast<const char*>(magic))) {
        why = data.total() == 0 ? QStringLiteral("The body is empty.")
              : in.ok()         ? QStringLiteral("This is not a document body (unknown signature).")
                                : why;
        return failed();
    }
    const quint16 version = in.u16();
    in.u16();
    if (version == 0 || version > BodyFormat::Version) {
        why = QStringLiteral("The body was written in format version %1; this program reads versions up to %2.")
                  .arg(version)
                  .arg(BodyFormat::Version);
        return failed();
    }

    bool sawBody = false;
    bool sawEnd = false;
    while (in.ok() && !sawEnd) {
        if (in.left() == 0) {
            in.fail(QStringLiteral("The body is truncated: its end mark is missing."));
            break;
        }
        const qsizetype at = in.offset();
        char tag[4] = {};
        for (char& c : tag)
            c = char(in.u8());
        Input chunk = in.record();
        if (!in.ok())
            break;
        const QByteArrayView t(tag, 4);
        if (to.headKnown && t != "BODY" && t != "END.")
            continue; // read by the check before
        if (to.atText && sawBody && ((t == "TSTY" && !out.textStyles) || (t == "PSTY" && !out.paraStyles))) {
            // The text went out with the sheet's numbers already.
            in.fail(QStringLiteral("The body is damaged: its style table at byte %1 follows its text.").arg(at));
            break;
        }
        if (t == "TSTY" && !out.textStyles) {
            QList<TextStyle> styles;
            const quint32 n = chunk.count(TextStyleSize, "text styles");
            for (quint32 i = 0; i < n && chunk.ok(); ++i)
                styles.append(readTextStyle(chunk));
            out.textStyles = std::move(styles);
        }
        else if (t == "PSTY" && !out.paraStyles) {
            QList<ParaStyle> styles;
            const quint32 n = chunk.count(ParaStyleSize, "paragraph styles");
            for (quint32 i = 0; i < n && chunk.ok(); ++i)
                styles.append(readParaStyle(chunk));
            out.paraStyles = std::move(styles);
        }
        else if (t == "BACK") {
            out.background = chunk.color();
        }
        else if (t == "LAYT") {
            BodyLayout l;
            for (int* v : {&l.leftMargin, &l.topMargin, &l.rightMargin, &l.bottomMargin})
                *v = bounded(chunk.i32(), 0, MaxLength);
            for (int* v : {&l.minTextWidth, &l.maxTextWidth})
                *v = bounded(chunk.i32(), 0, MaxLength);
            out.layout = l;
        }
        else if (t == "PROP") {
            QStringList props;
            const quint32 n = chunk.count(4, "document properties");
            for (quint32 i = 0; i < n && chunk.ok(); ++i)
                props.append(chunk.string());
            out.properties = std::move(props);
        }
        else if (t == "BODY") {
            if (sawBody) {
                in.fail(QStringLiteral("The body is damaged: a second text part at byte %1.").arg(at));
                break;
            }
            sawBody = true;
            if (to.atText)
                (*to.atText)(out);
            readParagraphs(chunk, out, to);
        }
        else if (t == "END.") {
            sawEnd = true;
        }
        // Any other part comes from a later version and is skipped whole.
    }
    if (in.ok() && !sawBody)
        in.fail(QStringLiteral("The body is damaged: it has no text part."));
    if (!in.ok())
        return failed();
    if (error)
        error->clear();
    return true;
}

} // namespace

bool BodyReader::read(QByteArrayView data, Body& out, QString* error)
{
    Stream whole(data);
    return readBody(whole, out, {}, error);
}

bool BodyReader::readHead(QByteArrayView data, Body& head, QString* error)
{
    Stream whole(data);
    return readBody(whole, head, {nullptr, true, false}, error);
}

void BodyReader::readParagraphs(QByteArrayView data, Body& head, const ParagraphSink& paragraph)
{
    head.pictures.clear();
    Stream whole(data);
    readBody(whole, head, {&paragraph, false, true}, nullptr);
}

bool BodyReader::readSlices(qint64 size, const Source& source, Body& head, const std::function<void(Body&)>& atText,
                            const ParagraphSink& paragraph, QString* error)
{
    Stream slices(size, source);
    return readBody(slices, head, {&paragraph, false, false, &atText}, error);
}
