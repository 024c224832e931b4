#pragma once
// Word-by-word comparison of two versions of a body: which words the newer one adds and which it
// removes, paragraph by paragraph, and the comparison as a body for the read-only viewer.

#include "richview/Body.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace WordCompare {

enum class Change : quint8 { Same, Added, Removed };

// Consecutive words of one kind, joined by single spaces.
struct Piece {
    Change change = Change::Same;
    QString text;
    bool operator==(const Piece& o) const { return change == o.change && text == o.text; }
};

struct Result {
    QList<QList<Piece>> paragraphs;
    int added = 0; // words
    int removed = 0;
    // The work the bounded search did: diagonals tried and matches followed inside the stretches
    // that differ (the common start and end cost a plain scan and are not counted).
    qint64 searchSteps = 0;
};

// Compares two texts given as their paragraphs. Paragraphs are matched first and words only inside
// the stretches that differ, so a small change in a large text stays cheap; stretches too different
// to match within a bounded effort are shown as removed and added whole.
Result compare(const QStringList& older, const QStringList& newer);

// The paragraphs of a body as plain text; a picture counts as the word "[picture]".
QStringList paragraphsOf(const Body& body);

// The comparison as a body: unchanged words in the normal style, added words in green, removed
// words struck through in red; lines wrap to the viewer's width.
Body toBody(const Result& result);

// "3 words added, 1 word removed"
QString countsText(const Result& result);

} // namespace WordCompare
