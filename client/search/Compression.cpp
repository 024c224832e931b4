#include "search/Compression.h"

#include <QHash>
#include <new>
#include <zlib.h>

namespace Search {
namespace {

// A deflate stream kept from one text to the next: setting one up takes longer than compressing
// a body with it.
class Deflater {
public:
    Deflater() : m_ready(deflateInit(&m_z, 1) == Z_OK) {}
    ~Deflater() { deflateEnd(&m_z); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Compresses bytes onto the end of `out`.
    void run(QByteArrayView in, QByteArray& out)
    {
        if (!m_ready || deflateReset(&m_z) != Z_OK)
            throw std::bad_alloc();
        const qsizetype at = out.size();
        out.resize(at + qsizetype(deflateBound(&m_z, uLong(in.size()))));
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        m_z.avail_in = uInt(in.size());
        m_z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        m_z.avail_out = uInt(out.size() - at);
        // The room deflateBound leaves takes any input whole.
        if (deflate(&m_z, Z_FINISH) != Z_STREAM_END)
            throw std::bad_alloc();
        out.resize(out.size() - qsizetype(m_z.avail_out));
    }

private:
    z_stream m_z{};
    bool m_ready;
};

Deflater& zlibStream()
{
    thread_local Deflater d;
    return d;
}

// Deflates pieces of a stream without its header and check value, each ended by a full flush: on a
// byte boundary, and nothing after it refers back into it.
class PieceDeflater {
public:
    PieceDeflater() : m_ready(deflateInit2(&m_z, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK) {}
    ~PieceDeflater() { deflateEnd(&m_z); }
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    QByteArray run(QByteArrayView in)
    {
        if (!m_ready || deflateReset(&m_z) != Z_OK)
            throw std::bad_alloc();
        QByteArray out(qsizetype(deflateBound(&m_z, uLong(in.size()))) + 16, Qt::Uninitialized);
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        m_z.avail_in = uInt(in.size());
        qsizetype used = 0;
        for (;;) {
            m_z.next_out = reinterpret_cast<Bytef*>(out.data() + used);
            m_z.avail_out = uInt(out.size() - used);
            const int r = deflate(&m_z, Z_FULL_FLUSH);
            if (r != Z_OK && r != Z_BUF_ERROR)
                throw std::bad_alloc();
            used = out.size() - qsizetype(m_z.avail_out);
            if (m_z.avail_out != 0)
                break;
            out.resize(out.size() * 2);
        }
        out.resize(used);
        return out;
    }

private:
    z_stream m_z{};
    bool m_ready;
};

PieceDeflater& pieceStream()
{
    thread_local PieceDeflater d;
    return d;
}

void putLength(QByteArray& out, qsizetype n)
{
    for (int k = 0; k < 4; ++k)
        out[k] = char((quint32(n) >> (8 * k)) & 0xFF);
}

} // namespace

QByteArray compressText(const QString& text)
{
    if (text.isEmpty())
        return QByteArray("");
    const QByteArray utf8 = text.toUtf8();
    QByteArray out(4, '\0');
    putLength(out, utf8.size());
    zlibStream().run(utf8, out);
    return out;
}

namespace {
// A part ends after a line picked by the line alone (by its hash, a line the more likely the longer
// it is), so that a line changed, added or taken out moves no boundary but its own: parts hold some
// PartChars on average, and at most MaxPartChars but for a longer line.
constexpr size_t PartChars = 4096;
constexpr qsizetype MaxPartChars = 16384;

size_t linesHash(const QStringList& lines)
{
    return qHashRange(lines.cbegin(), lines.cend());
}
} // namespace

QByteArray PartedText::compress(const QStringList& lines)
{
    m_deflated = 0;
    if (lines.isEmpty() || (lines.size() == 1 && lines.first().isEmpty())) {
        m_parts.clear();
        return QByteArray("");
    }
    QMultiHash<size_t, qsizetype> before;
    for (qsizetype k = 0; k < m_parts.size(); ++k)
        before.insert(linesHash(m_parts[k].lines), k);
    QList<Part> parts;
    auto close = [&](qsizetype from, qsizetype to) {
        Part part;
        part.lines = lines.mid(from, to - from);
        const size_t hash = linesHash(part.lines);
        for (auto it = before.constFind(hash); it != before.cend() && it.key() == hash; ++it)
            if (m_parts[*it].lines == part.lines) {
                parts.append(m_parts[*it]);
                return;
            }
        const QByteArray utf8 = part.lines.join(QLatin1Char('\n')).toUtf8();
        part.deflated = pieceStream().run(utf8);
        part.check =
            quint32(adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(utf8.data()), uInt(utf8.size())));
        part.size = utf8.size();
        parts.append(part);
        ++m_deflated;
    };
    qsizetype from = 0, chars = 0;
    for (qsizetype k = 0; k < lines.size(); ++k) {
        chars += lines[k].size() + 1;
        if (k + 1 == lines.size() || chars >= MaxPartChars ||
            qHash(lines[k], 0x5eed) % PartChars <= size_t(lines[k].size())) {
            close(from, k + 1);
            from = k + 1;
            chars = 0;
        }
    }
    m_parts = parts;

    // The parts with a line end between each two, as one zlib stream: its header, the pieces, an
    // empty last block and the check value of the whole.
    static const QByteArray lineEnd = pieceStream().run("\n");
    const uLong lineEndCheck = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>("\n"), 1);
    qsizetype bytes = 4 + 2 + 5 + 4;
    for (const Part& p : std::as_const(m_parts))
        bytes += p.deflated.size() + lineEnd.size();
    QByteArray out;
    out.reserve(bytes);
    out.resize(4);
    out.append("\x78\x01", 2);
    uLong check = adler32(0, nullptr, 0);
    qint64 size = 0;
    for (qsizetype k = 0; k < m_parts.size(); ++k) {
        if (k > 0) {
            out += lineEnd;
            check = adler32_combine(check, lineEndCheck, 1);
            ++size;
        }
        out += m_parts[k].deflated;
        check = adler32_combine(check, m_parts[k].check, z_off_t(m_parts[k].size));
        size += m_parts[k].size;
    }
    out.append("\x01\x00\x00\xff\xff", 5); // a stored block, empty and last
    for (int k = 3; k >= 0; --k)
        out += char((check >> (8 * k)) & 0xFF);
    putLength(out, size);
    return out;
}

} // namespace Search
