#include "search/Snippet.h"

#include <QHash>
#include <algorithm>

namespace Search {

SnippetMatcher::SnippetMatcher(const SearchQuery& query)
{
    for (const QueryTerm& t : query.terms) {
        if (t.exclude)
            continue;
        for (qsizetype k = 0; k < t.pieces.size(); ++k) {
            const Piece& p = t.pieces[k];
            if (p.cjk)
                m_cjk << p.text;
            else if (t.prefix && k == t.pieces.size() - 1)
                m_prefixes << p.text;
            else
                m_words << p.text;
        }
    }
}

bool SnippetMatcher::matchesWord(const QString& folded) const
{
    if (m_words.contains(folded))
        return true;
    return std::any_of(m_prefixes.cbegin(), m_prefixes.cend(),
                       [&](const QString& p) { return folded.startsWith(p); });
}

QList<SnippetMatcher::Unit> SnippetMatcher::units(const QString& text) const
{
    QList<Unit> units;
    for (const Piece& p : pieces(text)) {
        if (!p.cjk) {
            const bool m = matchesWord(p.text);
            if (!units.isEmpty() && units.last().start == p.start && !units.last().matched) {
                units.last().matched = m; // one run folded into several words
                continue;
            }
            if (units.isEmpty() || units.last().start != p.start)
                units.append({p.start, p.end, 1.0, m});
            continue;
        }
        // A CJK run: a unit per character (two make about a word); the query's texts are found in the
        // folded run and marked on the characters they came from.
        const FoldedText folded = foldText(QStringView(text).mid(p.start, p.end - p.start));
        QHash<qsizetype, qsizetype> unitAt; // a character's start in the run -> its unit
        QList<Unit> chars;
        for (qsizetype i = p.start; i < p.end;) {
            const qsizetype n = (text[i].isHighSurrogate() && i + 1 < p.end) ? 2 : 1;
            unitAt.insert(i - p.start, chars.size());
            chars.append({i, i + n, 0.5, false});
            i += n;
        }
        for (const QString& q : m_cjk)
            for (qsizetype at = folded.text.indexOf(q); at >= 0 && !q.isEmpty(); at = folded.text.indexOf(q, at + 1))
                for (qsizetype k = at; k < at + q.size(); ++k)
                    chars[unitAt.value(folded.from[k])].matched = true;
        units += chars;
    }
    return units;
}

QList<Snippet::Mark> SnippetMatcher::marks(const QString& text) const
{
    QList<Snippet::Mark> out;
    for (const Unit& u : units(text)) {
        if (!u.matched)
            continue;
        if (!out.isEmpty() && out.last().start + out.last().length == u.start)
            out.last().length += u.end - u.start;
        else
            out.append({u.start, u.end - u.start});
    }
    return out;
}

Snippet SnippetMatcher::snippet(const QString& text, int words) const
{
    const QList<Unit> units = this->units(text);
    Snippet out;
    if (units.isEmpty())
        return out;

    // The window of at most `words` that holds the most marks; the first such.
    qsizetype best = 0, bestEnd = 0, bestMarks = -1;
    double weight = 0;
    qsizetype marks = 0;
    for (qsizetype lo = 0, hi = 0; lo < units.size(); ++lo) {
        while (hi < units.size() && weight + units[hi].weight <= words) {
            weight += units[hi].weight;
            marks += units[hi].matched;
            ++hi;
        }
        if (marks > bestMarks) {
            bestMarks = marks;
            best = lo;
            bestEnd = hi;
        }
        if (hi == lo) { // one unit heavier than the window
            ++hi;
            continue;
        }
        weight -= units[lo].weight;
        marks -= units[lo].matched;
    }
    if (bestEnd <= best)
        bestEnd = best + 1;
    // Its marks in the middle: the room the marked span leaves goes half before it, the rest after.
    if (bestMarks > 0) {
        qsizetype first = best, last = bestEnd - 1;
        while (!units[first].matched)
            ++first;
        while (!units[last].matched)
            --last;
        double room = words;
        for (qsizetype k = first; k <= last; ++k)
            room -= units[k].weight;
        best = first;
        bestEnd = last + 1;
        double before = room / 2;
        while (best > 0 && units[best - 1].weight <= before) {
            before -= units[best - 1].weight;
            room -= units[best - 1].weight;
            --best;
        }
        while (bestEnd < units.size() && units[bestEnd].weight <= room) {
            room -= units[bestEnd].weight;
            ++bestEnd;
        }
        while (best > 0 && units[best - 1].weight <= room) {
            room -= units[best - 1].weight;
            --best;
        }
    }

    // The text of the window on one line, and where each of its characters went.
    // At either end of the text the window takes what stands there (a full stop, say).
    const qsizetype a = best == 0 ? 0 : units[best].start;
    const qsizetype b = bestEnd == units.size() ? text.size() : units[bestEnd - 1].end;
    QList<qsizetype> at(b - a + 1, 0);
    QString line;
    if (best > 0)
        line += QStringLiteral("… ");
    bool space = false;
    for (qsizetype i = a; i < b; ++i) {
        if (text[i].isSpace()) {
            space = true;
            at[i - a] = line.size();
            continue;
        }
        if (space)
            line += QLatin1Char(' ');
        space = false;
        at[i - a] = line.size();
        line += text[i];
    }
    at[b - a] = line.size();
    if (bestEnd < units.size())
        line += QStringLiteral(" …");
    out.text = line;
    for (qsizetype k = best; k < bestEnd; ++k) {
        if (!units[k].matched)
            continue;
        const qsizetype s = at[units[k].start - a], e = at[units[k].end - a - 1] + 1;
        if (!out.marks.isEmpty() && out.marks.last().start + out.marks.last().length == s)
            out.marks.last().length += e - s;
        else
            out.marks.append({s, e - s});
    }
    return out;
}

QString Snippet::html() const
{
    QString out;
    qsizetype at = 0;
    for (const Mark& m : marks) {
        out += text.mid(at, m.start - at).toHtmlEscaped();
        out += QStringLiteral("<b>") + text.mid(m.start, m.length).toHtmlEscaped() + QStringLiteral("</b>");
        at = m.start + m.length;
    }
    out += text.mid(at).toHtmlEscaped();
    return out;
}

} // namespace Search
