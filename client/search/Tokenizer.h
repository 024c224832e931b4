#pragma once
// Words for the search: what the index stores and what a query looks for are cut and folded by the
// same code, so they always agree.
//
// A word is a run of letters and digits (with their combining marks), folded: compatibility forms
// unified ("ﬁ" is "fi", full-width "Ａ" is "a"), accents dropped and case folded ("Café" is "cafe").
// Chinese, Japanese and Korean write without spaces between words, so a run of their characters
// is one piece that the index cuts into overlapping character pairs: 我们的数据库 gives 我们, 们的,
// 的数, 数据, 据库 and the last character alone, so any word inside it is found by its pairs. No
// word is too short and none is ignored.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace Search {

// Terms longer than this are cut: the index keys them.
inline constexpr int MaxTermLength = 60;

struct Piece {
    QString text;        // folded: a word, or a whole run of CJK characters
    bool cjk = false;
    qsizetype start = 0; // where it stands in the text it was cut from (UTF-16 units)
    qsizetype end = 0;   // one past its last unit
};

// The pieces of a text, in order.
QList<Piece> pieces(QStringView text);

// The index terms of one piece: a word is its own term; a CJK run gives its character pairs and its
// last character.
QStringList indexTerms(const Piece& piece);

// The character pairs a CJK piece of a query must all match (one pair for two characters); a single
// character has none and is matched as the start of a term.
QStringList queryPairs(const Piece& piece);

// The text as the index keeps it for phrases: its pieces separated by single spaces, each line of
// the text (a paragraph) on a line of its own, so that a phrase never reaches across paragraphs.
QString tokenStream(QStringView text);
// The same, handing the pieces of each line of the stream to `eachLine` on the way.
QString tokenStream(QStringView text, const std::function<void(const QList<Piece>&)>& eachLine);
// The terms of such a stream, as indexTerms would give them for the text.
QList<Piece> streamPieces(QStringView stream);

// What a phrase (pieces in a row) looks like inside a token stream: words need a space on both sides;
// a CJK run may start or end anywhere inside a run unless a word stands next to it.
// `openEnd`: the last piece is the start of a word (a prefix).
QString streamNeedle(const QList<Piece>& phrase, bool openEnd = false);

// A text folded as words are (accents, case, compatibility forms) but keeping everything else, with
// the place in the original of each folded unit: for finding a typed text whatever its accents.
struct FoldedText {
    QString text;
    QList<qsizetype> from; // for each unit of text, where its character starts in the original
    QList<qsizetype> to;   // and where it ends
};
FoldedText foldText(QStringView text);
// Where `needle` occurs in `text`, folded alike: the original spans (start, length).
QList<QPair<qsizetype, qsizetype>> findFolded(const FoldedText& text, QStringView needle);

// One character's script class: part of a CJK run, of a word, or neither.
enum class CharClass { Other, Word, Cjk };
CharClass classify(char32_t c);

} // namespace Search
