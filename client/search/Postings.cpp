#include "search/Postings.h"

#include <algorithm>

namespace Search {

// A record: the thing's place in its block (the low seven bits with the high bit set, then the
// eighth bit), the weight, and the project in seven-bit groups.
QByteArray recordKey(int id)
{
    const int offset = id % BlockSize;
    QByteArray k(RecordKeySize, '\0');
    k[0] = char(0x80 | (offset & 0x7F));
    k[1] = char(offset >> 7);
    return k;
}

QByteArray encodeRecord(int id, int weight, int projectID)
{
    QByteArray r;
    appendRecord(r, id, weight, projectID);
    return r;
}

void appendRecord(QByteArray& to, int id, int weight, int projectID)
{
    const int offset = id % BlockSize;
    const char r[RecordSize] = {char(0x80 | (offset & 0x7F)),  char(offset >> 7),
                                char(weight & 0x7F),           char(projectID & 0x7F),
                                char((projectID >> 7) & 0x7F), char((projectID >> 14) & 0x7F),
                                char((projectID >> 21) & 0x7F)};
    to.append(r, RecordSize);
}

QList<Posting> decodeRecords(Kind kind, int block, const QByteArray& items)
{
    QList<Posting> out;
    const auto* b = reinterpret_cast<const unsigned char*>(items.constData());
    const qsizetype n = items.size();
    for (qsizetype i = 0; i < n;) {
        if (!(b[i] & 0x80) || i + RecordSize > n) {
            ++i;
            continue;
        }
        bool whole = true;
        for (int k = 1; k < RecordSize; ++k)
            whole = whole && !(b[i + k] & 0x80);
        if (!whole) {
            ++i;
            continue;
        }
        Posting p;
        p.kind = kind;
        p.id = block * BlockSize + ((b[i] & 0x7F) | (b[i + 1] << 7));
        p.count = b[i + 2] & 0x3F;
        p.inTitle = b[i + 2] & 0x40;
        for (int k = 0; k < 4; ++k)
            p.projectID |= int(b[i + 3 + k]) << (7 * k);
        out << p;
        i += RecordSize;
    }
    return out;
}

int postingWeight(int count, bool inTitle)
{
    return std::min(count, 63) | (inTitle ? 0x40 : 0);
}

namespace {

// 64-bit FNV-1a over the UTF-16 units, then a finalising mix so that every bit counts.
quint64 fnv(quint64 h, QStringView s)
{
    for (const QChar c : s) {
        h ^= c.unicode();
        h *= 0x100000001b3ULL;
    }
    return h;
}

} // namespace

PairKey pairKey(QStringView first, QStringView second)
{
    quint64 h = fnv(0xcbf29ce484222325ULL, first);
    h ^= 0x20; // the space between them
    h *= 0x100000001b3ULL;
    h = fnv(h, second);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    h ^= h >> 33;
    return {int(h % PairSlots), int((h / PairSlots) % PairHashes)};
}

QString pairTerm(int slot)
{
    return QLatin1Char(' ') + QString::number(slot, 16);
}

bool isPairTerm(QStringView term)
{
    return term.startsWith(QLatin1Char(' '));
}

// A pair record: the thing's place in its block (seven bits with the high bit set, then three bits)
// with the low four bits of the hash, then its other seven bits.
void appendPairRecord(QByteArray& to, int id, int hash)
{
    const int offset = id % BlockSize;
    const char r[PairRecordSize] = {char(0x80 | (offset & 0x7F)), char((offset >> 7) | ((hash & 0x0F) << 3)),
                                    char((hash >> 4) & 0x7F)};
    to.append(r, PairRecordSize);
}

QByteArray pairRecord(int id, int hash)
{
    QByteArray r;
    appendPairRecord(r, id, hash);
    return r;
}

QList<PairPosting> decodePairRecords(int block, const QByteArray& items)
{
    QList<PairPosting> out;
    const auto* b = reinterpret_cast<const unsigned char*>(items.constData());
    const qsizetype n = items.size();
    for (qsizetype i = 0; i < n;) {
        if (!(b[i] & 0x80) || i + PairRecordSize > n || (b[i + 1] & 0x80) || (b[i + 2] & 0x80)) {
            ++i;
            continue;
        }
        out.append({block * BlockSize + ((b[i] & 0x7F) | ((b[i + 1] & 0x07) << 7)),
                    ((b[i + 1] >> 3) & 0x0F) | (b[i + 2] << 4)});
        i += PairRecordSize;
    }
    return out;
}

} // namespace Search
