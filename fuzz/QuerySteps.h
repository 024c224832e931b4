#pragma once
// What every text typed into the search box must survive, shared by the fuzzer and by the test that
// replays its finds: the parser answers a query or says what is wrong; a query holds what the search
// relies on; the index's token stream of the text gives the same pieces as the text itself; folding
// and snippets stay inside the text.

#include "search/SearchQuery.h"
#include "search/Snippet.h"
#include "search/Tokenizer.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QString>

// Runs every step on `data` as UTF-8; returns the step that failed, or nothing.
inline QString runQuerySteps(QByteArrayView data)
{
    using namespace Search;
    const QString text = QString::fromUtf8(data);
    QString error;
    const std::optional<SearchQuery> query = parseQuery(text, &error);
    if (!query && error.isEmpty())
        return QStringLiteral("refused without a reason");
    if (query) {
        if (!error.isEmpty())
            return QStringLiteral("an error with a query");
        if (query->terms.isEmpty() || query->terms.size() > MaxQueryTerms)
            return QStringLiteral("number of terms");
        bool wanted = false;
        for (const QueryTerm& t : query->terms) {
            wanted = wanted || !t.exclude;
            if (t.pieces.isEmpty())
                return QStringLiteral("a term without pieces");
            for (const Piece& p : t.pieces) {
                if (p.text.isEmpty() || p.text.contains(QLatin1Char(' ')) || p.text.contains(QLatin1Char('\n')))
                    return QStringLiteral("a piece with nothing or with a separator");
                if (!p.cjk && p.text.size() > MaxTermLength)
                    return QStringLiteral("a word longer than a term");
                const QStringList keys = p.cjk ? queryPairs(p) : QStringList{p.text};
                for (const QString& k : keys)
                    if (k.isEmpty())
                        return QStringLiteral("an empty key");
            }
            const QString needle = streamNeedle(t.pieces, t.prefix);
            if (needle.trimmed().isEmpty() || needle.contains(QLatin1Char('\n')))
                return QStringLiteral("a needle with nothing in it or across lines");
        }
        if (!wanted)
            return QStringLiteral("a query that only leaves words out");
        const SnippetMatcher matcher(*query);
        const Snippet s = matcher.snippet(text);
        for (const Snippet::Mark& m : s.marks)
            if (m.start < 0 || m.length <= 0 || m.start + m.length > s.text.size())
                return QStringLiteral("a snippet mark outside the snippet");
        for (const Snippet::Mark& m : matcher.marks(text))
            if (m.start < 0 || m.length <= 0 || m.start + m.length > text.size())
                return QStringLiteral("a mark outside the text");
    }

    // The stream the index keeps gives back the text's pieces.
    QStringList direct, streamed;
    for (const Piece& p : pieces(text)) {
        if (p.start < 0 || p.end > text.size() || p.start >= p.end)
            return QStringLiteral("a piece outside the text");
        direct << p.text;
    }
    for (const Piece& p : streamPieces(tokenStream(text)))
        streamed << p.text;
    // Line breaks part pieces the text alone would join: compare the pieces of each line.
    QStringList byLines;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\\r\\n\\x{2028}\\x{2029}]"))))
        for (const Piece& p : pieces(line))
            byLines << p.text;
    if (streamed != byLines)
        return QStringLiteral("the token stream differs from the text's pieces");

    const FoldedText folded = foldText(text);
    if (folded.from.size() != folded.text.size() || folded.to.size() != folded.text.size())
        return QStringLiteral("folded text without places");
    for (const auto& [start, length] : findFolded(folded, text.left(8)))
        if (start < 0 || length <= 0 || start + length > text.size())
            return QStringLiteral("a find outside the text");
    return {};
}
