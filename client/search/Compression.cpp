#include "search/Compression.h"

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

} // namespace Search
