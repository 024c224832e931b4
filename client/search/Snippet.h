#pragma once
// The part of a text a result shows: about thirty words around the best place where the query's
// words occur, with those words marked.

#include "search/SearchQuery.h"

#include <QList>
#include <QString>

namespace Search {

struct Snippet {
    struct Mark {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    QString text; // on one line; "…" where it cuts into the text
    QList<Mark> marks;

    // As HTML, the marks in bold.
    QString html() const;
};

inline constexpr int SnippetWords = 30;

// The words of the query that a snippet marks (those not left out), as the text's pieces match them.
class SnippetMatcher {
public:
    explicit SnippetMatcher(const SearchQuery& query);
    Snippet snippet(const QString& text, int words = SnippetWords) const;
    // Every place in the text that the query's words match (start and length in the text).
    QList<Snippet::Mark> marks(const QString& text) const;

private:
    // A word of the text, or a CJK character (two make about a word).
    struct Unit {
        qsizetype start, end;
        double weight;
        bool matched;
    };
    QList<Unit> units(const QString& text) const;
    bool matchesWord(const QString& folded) const;

    QStringList m_words;    // whole words
    QStringList m_prefixes; // beginnings of words
    QStringList m_cjk;      // CJK texts looked for inside runs
};

} // namespace Search
