/*
 * Keeps one thing's term counts and adjacent word pairs in step with its token stream. Each pair
 * occurrence is one number, the slot above an 11-bit hash, so sorting brings a slot's pairs
 * together; plain additions only append, and the sort waits until a reader or a merge needs it.
 * Title terms are held apart from the counts and affect only the weight. A change given a Before
 * notes the old value of each term or slot it touches, which has to happen ahead of the change
 * itself.
 */
#include "search/TextTerms.h"

#include "search/Tokenizer.h"

#include <algorithm>

namespace Search {

// Only the first call for a term stores its weight, so taking old lines away and then adding new
// ones with the same Before keeps the weight from ahead of both.
void TextTerms::note(const QString& term, Before* before) const
{
    if (before && !before->weights.contains(term))
        before->weights.insert(term, weight(term));
}

void TextTerms::noteSlot(int slot, Before* before) const
{
    if (before && !before->pairSlots.contains(slot))
        before->pairSlots.insert(slot, pairHashes(slot));
}

void TextTerms::add(QStringView stream, int sign, Before* before)
{
    auto count = [&](const QString& term) {
        note(term, before);
        auto it = m_counts.find(term);
        if (it == m_counts.end())
            it = m_counts.insert(term, 0);
        // A count that falls to zero or below is erased, so a term that is present counts at least
        // 1; taking away an absent term inserts 0, reaches -1 and leaves nothing behind.
        if ((*it += sign) <= 0)
            m_counts.erase(it);
    };
    QList<quint32> pairs; // this stream's, merged in at the end in one pass
    auto pair = [&](QStringView first, QStringView second) {
        const PairKey k = pairKey(first, second);
        // The packing needs a hash below 2048 and a slot of at most 21 bits: slot 3 with hash 5
        // becomes 3 * 2048 + 5 = 6149.
        pairs.append(quint32(k.slot) << 11 | quint32(k.hash));
    };
    // Words are separated by single spaces, lines by line ends; a CJK run is one word of the stream
    // that stands for its character pairs. Pairs are two words in a row, neither of them CJK.
    QStringView previous; // the word before in this line, when it is one that pairs
    qsizetype start = -1;
    auto word = [&](qsizetype end) {
        const QStringView w = stream.mid(start, end - start);
        start = -1;
        char32_t first = w[0].unicode();
        if (w.size() > 1 && QChar::isHighSurrogate(first))
            first = QChar::surrogateToUcs4(w[0], w[1]);
        if (classify(first) == CharClass::Cjk) {
            for (const QString& t : indexTerms({w.toString(), true}))
                count(t);
            previous = {};
            return;
        }
        count(w.toString());
        if (!previous.isNull())
            pair(previous, w);
        previous = w;
    };
    for (qsizetype i = 0; i < stream.size(); ++i) {
        const QChar c = stream[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\n')) {
            if (start >= 0)
                word(i);
            if (c == QLatin1Char('\n'))
                previous = {};
        }
        else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        word(stream.size());

    // With no old values to note, the pairs are just appended, and one later sort serves many
    // calls.
    if (sign > 0 && !before) {
        if (!pairs.isEmpty()) {
            m_pairs += pairs;
            m_sorted = false;
        }
        return;
    }
    if (pairs.isEmpty())
        return;
    sortPairs();
    std::sort(pairs.begin(), pairs.end());
    // The old hashes of the touched slots have to be read here, while m_pairs is sorted and still
    // unchanged.
    for (const quint32 key : std::as_const(pairs))
        noteSlot(int(key >> 11), before);
    QList<quint32> merged;
    merged.reserve(m_pairs.size() + (sign > 0 ? pairs.size() : 0));
    if (sign > 0) {
        std::merge(m_pairs.cbegin(), m_pairs.cend(), pairs.cbegin(), pairs.cend(), std::back_inserter(merged));
    }
    else {
        // One occurrence goes for each taken away.
        auto gone = pairs.cbegin();
        // Both lists are sorted, so one pass will do: {5, 5, 9} less {5, 7} leaves {5, 9}, as the
        // first 5 is used up and the 7 matches nothing.
        for (const quint32 key : std::as_const(m_pairs)) {
            while (gone != pairs.cend() && *gone < key)
                ++gone;
            if (gone != pairs.cend() && *gone == key)
                ++gone;
            else
                merged.append(key);
        }
    }
    m_pairs = merged;
}

void TextTerms::addLine(const QList<Piece>& line)
{
    const Piece* previous = nullptr;
    for (const Piece& p : line) {
        if (p.cjk) {
            for (const QString& t : indexTerms(p))
                ++m_counts[t];
            previous = nullptr;
            continue;
        }
        ++m_counts[p.text];
        if (previous) {
            const PairKey k = pairKey(previous->text, p.text);
            m_pairs.append(quint32(k.slot) << 11 | quint32(k.hash));
            m_sorted = false;
        }
        previous = &p;
    }
}

void TextTerms::setTitle(QStringView title, Before* before)
{
    QSet<QString> terms;
    for (const Piece& p : pieces(title))
        for (const QString& t : indexTerms(p))
            terms.insert(t);
    // Terms that leave the title and terms that join it can both change weight, so both sets are
    // noted while m_title is still the old one.
    for (const QString& t : std::as_const(m_title))
        note(t, before);
    for (const QString& t : std::as_const(terms))
        note(t, before);
    m_title = terms;
}

int TextTerms::weight(const QString& term) const
{
    const auto it = m_counts.constFind(term);
    return it == m_counts.cend() ? -1 : postingWeight(*it, m_title.contains(term));
}

void TextTerms::sortPairs() const
{
    if (!m_sorted)
        std::sort(m_pairs.begin(), m_pairs.end());
    m_sorted = true;
}

// The search for slot * 2048 finds the slot's first entry, hash 0 being its lowest: slot 3 spans
// 6144 to 8191. Repeated pairs are neighbours and collapse into one hash.
QList<int> TextTerms::pairHashes(int slot) const
{
    sortPairs();
    QList<int> out;
    for (auto at = std::lower_bound(m_pairs.cbegin(), m_pairs.cend(), quint32(slot) << 11);
         at != m_pairs.cend() && int(*at >> 11) == slot; ++at) {
        const int hash = int(*at & 0x7FF);
        if (out.isEmpty() || out.last() != hash)
            out << hash;
    }
    if (out.size() > MaxPairsPerSlot)
        return {AnyPair};
    return out;
}

QList<quint32> TextTerms::pairRecords() const
{
    sortPairs();
    QList<quint32> out;
    out.reserve(m_pairs.size());
    for (qsizetype from = 0; from < m_pairs.size();) {
        const quint32 slot = m_pairs[from] >> 11;
        qsizetype to = from;
        const qsizetype start = out.size();
        for (; to < m_pairs.size() && m_pairs[to] >> 11 == slot; ++to)
            if (out.size() == start || out.last() != m_pairs[to])
                out << m_pairs[to];
        // A slot over the limit is rolled back to where it began and gets a single AnyPair record,
        // the same rule as in pairHashes().
        if (out.size() - start > MaxPairsPerSlot) {
            out.resize(start);
            out << (slot << 11 | AnyPair);
        }
        from = to;
    }
    return out;
}

QPair<QStringView, QStringView> changedParts(QStringView before, QStringView after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    if (head == before.size() && head == after.size())
        return {};
    qsizetype tail = 0;
    // The tail may not run into the head: for "aa" and "aaa" the head takes 2, which leaves the
    // tail no room.
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    auto isGap = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\n'); };
    // The start: back to the beginning of the word the difference starts in, then over the word
    // before it when a space (not a line end) parts them. The common head is the same in both.
    qsizetype start = head;
    while (start > 0 && !isGap(before[start - 1]))
        --start;
    if (start > 0 && before[start - 1] == QLatin1Char(' ')) {
        --start;
        while (start > 0 && !isGap(before[start - 1]))
            --start;
    }
    // The end, counted from the end of each: the same in both.
    auto endOf = [&](QStringView s) {
        qsizetype end = s.size() - tail;
        while (end < s.size() && !isGap(s[end]))
            ++end;
        if (end < s.size() && s[end] == QLatin1Char(' ')) {
            ++end;
            while (end < s.size() && !isGap(s[end]))
                ++end;
        }
        return end;
    };
    const qsizetype fromEnd = before.size() - endOf(before);
    // For " red cat sat " and " red dog sat " this gives "red cat sat" and "red dog sat": the
    // neighbours come along because their pairs with the changed word differ too.
    return {before.mid(start, before.size() - fromEnd - start), after.mid(start, after.size() - fromEnd - start)};
}

} // namespace Search
