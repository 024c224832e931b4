/*
 * Keeps two tables of styles, each with an index from a style's hash to its numbers, so that an
 * equal style is found without scanning the table. Adding and replacing have to change table and
 * index together, or a later search misses the style. Paragraph styles get their tabs sorted on
 * the way in and again before a search, because both their hash and their equality depend on tab
 * order.
 */
#include "richview/StyleSheet.h"

namespace {

TextStyle makeText(const char* name, bool bold, bool italic, bool underline, QColor color, bool jump)
{
    TextStyle s;
    s.name = QString::fromLatin1(name);
    s.bold = bold;
    s.italic = italic;
    s.underline = underline;
    s.color = color;
    s.hypertext = jump;
    return s;
}

// Different styles may share a hash, so each candidate is also compared in full. The index
// promises no useful order among equal styles, hence the lowest number is picked: duplicates at 2
// and 5 answer 2.
template <typename Style> int findIn(const QList<Style>& table, const QMultiHash<size_t, int>& index, const Style& s)
{
    int best = -1;
    const auto [first, last] = index.equal_range(qHash(s));
    for (auto it = first; it != last; ++it) {
        if (table[*it] == s && (best < 0 || *it < best))
            best = *it;
    }
    return best;
}

template <typename Style> void reindex(QList<Style>& table, QMultiHash<size_t, int>& index, int n, const Style& s)
{
    // The old entry goes first, while table[n] still holds the style it was filed under; after the
    // assignment that hash could no longer be computed and the entry would stay behind.
    index.remove(qHash(table[n]), n);
    table[n] = s;
    index.insert(qHash(s), n);
}

} // namespace

StyleSheet StyleSheet::createDefault()
{
    StyleSheet sheet;
    sheet.addTextStyle(makeText("Normal text", false, false, false, Qt::black, false));
    sheet.addTextStyle(makeText("Heading", true, false, false, QColor(0, 0, 255), false));
    sheet.addTextStyle(makeText("Subheading", true, false, false, QColor(0, 0, 128), false));
    sheet.addTextStyle(makeText("Keywords", false, true, false, QColor(128, 0, 0), false));
    sheet.addTextStyle(makeText("Jump 1", false, false, true, QColor(0, 128, 0), true));
    sheet.addTextStyle(makeText("Jump 2", false, false, true, QColor(0, 128, 0), true));

    ParaStyle normal;
    normal.name = QStringLiteral("Paragraph Style");
    sheet.addParaStyle(normal);
    ParaStyle centered;
    centered.name = QStringLiteral("Centered");
    centered.alignment = Alignment::Center;
    sheet.addParaStyle(centered);
    return sheet;
}

// The answer refers into the table itself, so do not hold it across a call that adds styles or
// clears the sheet.
const TextStyle& StyleSheet::textStyle(int n) const
{
    static const TextStyle fallback;
    if (hasTextStyle(n))
        return m_text[n];
    return m_text.isEmpty() ? fallback : m_text[0];
}

const ParaStyle& StyleSheet::paraStyle(int n) const
{
    static const ParaStyle fallback;
    if (hasParaStyle(n))
        return m_para[n];
    return m_para.isEmpty() ? fallback : m_para[0];
}

int StyleSheet::addTextStyle(const TextStyle& s)
{
    m_text.append(s);
    m_textIndex.insert(qHash(s), int(m_text.size() - 1));
    return int(m_text.size() - 1);
}

int StyleSheet::addParaStyle(const ParaStyle& s)
{
    ParaStyle sorted = s;
    sorted.sortTabs();
    m_para.append(sorted);
    m_paraIndex.insert(qHash(sorted), int(m_para.size() - 1));
    return int(m_para.size() - 1);
}

void StyleSheet::replaceTextStyle(int n, const TextStyle& s)
{
    if (hasTextStyle(n))
        reindex(m_text, m_textIndex, n, s);
}

void StyleSheet::replaceParaStyle(int n, const ParaStyle& s)
{
    if (!hasParaStyle(n))
        return;
    ParaStyle sorted = s;
    sorted.sortTabs();
    reindex(m_para, m_paraIndex, n, sorted);
}

int StyleSheet::findTextStyle(const TextStyle& s) const
{
    return findIn(m_text, m_textIndex, s);
}

int StyleSheet::findParaStyle(const ParaStyle& s) const
{
    ParaStyle sorted = s;
    sorted.sortTabs();
    return findIn(m_para, m_paraIndex, sorted);
}

int StyleSheet::findOrAddTextStyle(const TextStyle& s)
{
    const int n = findTextStyle(s);
    if (n >= 0)
        return n;
    TextStyle copy = s;
    // The flag is neither compared nor hashed, so clearing it does not change what a later search
    // finds.
    copy.standard = false;
    return addTextStyle(copy);
}

int StyleSheet::findOrAddParaStyle(const ParaStyle& s)
{
    const int n = findParaStyle(s);
    if (n >= 0)
        return n;
    ParaStyle copy = s;
    copy.standard = false;
    return addParaStyle(copy);
}

void StyleSheet::clear()
{
    m_text.clear();
    m_para.clear();
    m_textIndex.clear();
    m_paraIndex.clear();
}
