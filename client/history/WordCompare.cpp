#include "history/WordCompare.h"

#include <QHash>
#include <algorithm>
#include <optional>
#include <vector>

namespace WordCompare {
namespace {

// Beyond this many removals plus additions in one stretch the search stops; the time and memory of
// the search grow with the square of it.
constexpr int MaxEdits = 2000;

enum class Op : quint8 { Equal, Delete, Insert };

// The shortest edit script turning a into b (Myers' O(ND) search), or nothing when it needs more
// than maxEdits removals and additions. Adds the search's steps to `steps`.
std::optional<std::vector<Op>> shortestEdit(const std::vector<int>& a, const std::vector<int>& b, int maxEdits,
                                            qint64& steps)
{
    const int n = int(a.size()), m = int(b.size());
    // The common start and end cost nothing to find and keep the search small.
    int head = 0;
    while (head < n && head < m && a[head] == b[head])
        ++head;
    int tail = 0;
    while (tail < n - head && tail < m - head && a[n - 1 - tail] == b[m - 1 - tail])
        ++tail;
    const int an = n - head - tail, bn = m - head - tail;
    const int* x0 = a.data() + head;
    const int* y0 = b.data() + head;

    std::vector<Op> middle;
    if (an == 0 || bn == 0) {
        middle.assign(size_t(an), Op::Delete);
        middle.insert(middle.end(), size_t(bn), Op::Insert);
    }
    else {
        const int limit = std::min(an + bn, maxEdits);
        // v[k] is the furthest x reached on diagonal k; each round's v is kept for the walk back,
        // only the diagonals that round can have touched.
        std::vector<int> v(size_t(2 * limit + 3), 0);
        const int mid = limit + 1;
        std::vector<int> kept;
        std::vector<size_t> keptAt;
        int found = -1;
        for (int d = 0; d <= limit && found < 0; ++d) {
            keptAt.push_back(kept.size());
            kept.insert(kept.end(), v.begin() + (mid - d - 1), v.begin() + (mid + d + 2));
            for (int k = -d; k <= d; k += 2) {
                ++steps;
                int x = (k == -d || (k != d && v[mid + k - 1] < v[mid + k + 1])) ? v[mid + k + 1] : v[mid + k - 1] + 1;
                int y = x - k;
                while (x < an && y < bn && x0[x] == y0[y]) {
                    ++x;
                    ++y;
                    ++steps;
                }
                v[mid + k] = x;
                if (x >= an && y >= bn) {
                    found = d;
                    break;
                }
            }
        }
        if (found < 0)
            return std::nullopt;
        int x = an, y = bn;
        for (int d = found; d >= 0; --d) {
            const int* round = kept.data() + keptAt[size_t(d)];
            auto at = [&](int k) { return round[k + d + 1]; };
            const int k = x - y;
            const int prevK = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? k + 1 : k - 1;
            const int prevX = at(prevK);
            const int prevY = prevX - prevK;
            while (x > prevX && y > prevY) {
                middle.push_back(Op::Equal);
                --x;
                --y;
            }
            if (d > 0)
                middle.push_back(x == prevX ? Op::Insert : Op::Delete);
            x = prevX;
            y = prevY;
        }
        std::reverse(middle.begin(), middle.end());
    }
    std::vector<Op> ops(size_t(head), Op::Equal);
    ops.insert(ops.end(), middle.begin(), middle.end());
    ops.insert(ops.end(), size_t(tail), Op::Equal);
    return ops;
}

// Everything removed, then everything added.
std::vector<Op> replaceAll(size_t removed, size_t added)
{
    std::vector<Op> ops(removed, Op::Delete);
    ops.insert(ops.end(), added, Op::Insert);
    return ops;
}

std::vector<Op> editScript(const std::vector<int>& a, const std::vector<int>& b, qint64& steps)
{
    if (auto ops = shortestEdit(a, b, MaxEdits, steps))
        return *std::move(ops);
    return replaceAll(a.size(), b.size());
}

QStringList wordsOf(const QString& paragraph)
{
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= paragraph.size(); ++i) {
        const bool space = i == paragraph.size() || paragraph[i].isSpace();
        if (space && start >= 0) {
            words << paragraph.mid(start, i - start);
            start = -1;
        }
        else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

class Builder {
public:
    Result result;

    void startParagraph() { result.paragraphs.append(QList<Piece>()); }
    void word(Change change, const QString& text)
    {
        if (change == Change::Added)
            ++result.added;
        else if (change == Change::Removed)
            ++result.removed;
        QList<Piece>& pieces = result.paragraphs.last();
        if (!pieces.isEmpty() && pieces.last().change == change)
            pieces.last().text += QLatin1Char(' ') + text;
        else
            pieces.append(Piece{change, text});
    }
};

// A paragraph break among the words; the interner's numbers start at 1.
constexpr int Break = 0;

// Numbers equal strings alike, so the search compares integers.
class Interner {
public:
    int id(const QString& s)
    {
        const auto it = m_ids.constFind(s);
        return it != m_ids.cend() ? *it : *m_ids.insert(s, int(m_ids.size()) + 1);
    }

private:
    QHash<QString, int> m_ids;
};

// A stretch of paragraphs that differ: their words, with a paragraph break between paragraphs,
// compared word by word.
void compareStretch(const QStringList& older, const QStringList& newer, Builder& out)
{
    Interner words;
    QStringList olderWords, newerWords;
    std::vector<int> a, b;
    auto tokens = [&words](const QStringList& paragraphs, QStringList& texts, std::vector<int>& ids) {
        for (qsizetype i = 0; i < paragraphs.size(); ++i) {
            if (i > 0) {
                texts << QString();
                ids.push_back(Break);
            }
            for (const QString& w : wordsOf(paragraphs[i])) {
                texts << w;
                ids.push_back(words.id(w));
            }
        }
    };
    tokens(older, olderWords, a);
    tokens(newer, newerWords, b);

    out.startParagraph();
    size_t i = 0, j = 0;
    for (Op op : editScript(a, b, out.result.searchSteps)) {
        const bool fromOlder = op != Op::Insert;
        const int id = fromOlder ? a[i] : b[j];
        const QString& text = fromOlder ? olderWords[qsizetype(i)] : newerWords[qsizetype(j)];
        if (id == Break)
            out.startParagraph();
        else
            out.word(op == Op::Equal ? Change::Same : op == Op::Delete ? Change::Removed : Change::Added, text);
        if (op != Op::Insert)
            ++i;
        if (op != Op::Delete)
            ++j;
    }
}

} // namespace

Result compare(const QStringList& older, const QStringList& newer)
{
    Interner paragraphs;
    std::vector<int> a, b;
    a.reserve(size_t(older.size()));
    b.reserve(size_t(newer.size()));
    for (const QString& p : older)
        a.push_back(paragraphs.id(p));
    for (const QString& p : newer)
        b.push_back(paragraphs.id(p));

    Builder out;
    QStringList removed, added;
    auto flush = [&] {
        if (!removed.isEmpty() || !added.isEmpty())
            compareStretch(removed, added, out);
        removed.clear();
        added.clear();
    };
    qsizetype i = 0, j = 0;
    for (Op op : editScript(a, b, out.result.searchSteps)) {
        if (op == Op::Equal) {
            flush();
            out.startParagraph();
            for (const QString& w : wordsOf(older[i]))
                out.word(Change::Same, w);
            ++i;
            ++j;
        }
        else if (op == Op::Delete) {
            removed << older[i++];
        }
        else {
            added << newer[j++];
        }
    }
    flush();
    return out.result;
}

QStringList paragraphsOf(const Body& body)
{
    QStringList out;
    out.reserve(body.paragraphs.size());
    for (const BodyParagraph& p : body.paragraphs) {
        QString text;
        for (const BodyItem& item : p.items)
            text += item.kind == BodyItem::Kind::Picture ? QStringLiteral(" [picture] ") : item.text;
        out << text;
    }
    return out;
}

Body toBody(const Result& result)
{
    enum { Plain = 0, AddedStyle = 1, RemovedStyle = 2 };
    TextStyle plain;
    plain.name = QStringLiteral("Unchanged");
    TextStyle added = plain;
    added.name = QStringLiteral("Added");
    added.color = QColor(0x00, 0x80, 0x00);
    added.bold = true;
    TextStyle removed = plain;
    removed.name = QStringLiteral("Removed");
    removed.color = QColor(0xC0, 0x00, 0x00);
    removed.strikeOut = true;

    Body body;
    body.textStyles = QList<TextStyle>{plain, added, removed};
    body.paraStyles = QList<ParaStyle>{ParaStyle{}};
    // Narrow margins and lines wrapped to the viewer: a comparison is read beside the list, not printed.
    body.layout = BodyLayout{8, 5, 8, 5, 100, 0};
    for (const QList<Piece>& pieces : result.paragraphs) {
        BodyParagraph p;
        for (const Piece& piece : pieces) {
            if (!p.items.isEmpty())
                p.items.append({BodyItem::Kind::Text, Plain, QStringLiteral(" "), -1});
            const int style = piece.change == Change::Added     ? AddedStyle
                              : piece.change == Change::Removed ? RemovedStyle
                                                                : Plain;
            p.items.append({BodyItem::Kind::Text, style, piece.text, -1});
        }
        if (p.items.isEmpty())
            p.items.append({BodyItem::Kind::Text, Plain, QString(), -1});
        body.paragraphs.append(std::move(p));
    }
    return body;
}

QString countsText(const Result& result)
{
    auto words = [](int n) { return n == 1 ? QStringLiteral("1 word") : QStringLiteral("%1 words").arg(n); };
    return QStringLiteral("%1 added, %2 removed").arg(words(result.added), words(result.removed));
}

} // namespace WordCompare
