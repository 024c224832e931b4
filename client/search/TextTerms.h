#pragma once
// What the index holds of one thing, worked out from its token stream: how often each term occurs,
// which terms are in its title, and which word pairs stand next to each other in a line (and how
// often). Lines can be taken away and added again, so that a save works on the lines it changed.

#include "search/Postings.h"
#include "search/Tokenizer.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringView>

namespace Search {

class TextTerms {
public:
    // What the terms and slots a change touched held before it, for writing only what changed.
    struct Before {
        QHash<QString, int> weights;      // -1: the term was not there
        QHash<int, QList<int>> pairSlots; // the slot's pair hashes (pairHashes())
    };

    // Adds (sign 1) or takes away (sign -1) the terms and pairs of token stream lines, noting in
    // *before what each touched term and slot held first.
    void add(QStringView stream, int sign, Before* before = nullptr);
    // Adds the pieces of one line of a token stream as the tokeniser cut them: the same as adding
    // that line, without reading it again.
    void addLine(const QList<Piece>& line);
    // The terms of the title (they weigh more), noting what their terms held first.
    void setTitle(QStringView title, Before* before = nullptr);

    // A term's record weight; -1 when the thing lacks the term.
    int weight(const QString& term) const;
    // The pair hashes a slot holds for the thing, ascending: {AnyPair} over the limit, none when empty.
    QList<int> pairHashes(int slot) const;
    // Every pair record of the thing as its slot and hash (slot * 2048 + hash), ascending.
    QList<quint32> pairRecords() const;

    const QHash<QString, int>& counts() const { return m_counts; }

private:
    void note(const QString& term, Before* before) const;
    void noteSlot(int slot, Before* before) const;
    void sortPairs() const;

    QHash<QString, int> m_counts;
    QSet<QString> m_title;
    // Every pair occurrence as its slot and hash in one number: sorted, a slot's pairs stand together.
    // Built by appending and sorted once when first asked.
    mutable QList<quint32> m_pairs;
    mutable bool m_sorted = true;
};

// The parts of two token streams that differ, cut at word ends and taking in the word before and
// the word after them in their lines: the words and pairs outside those parts are the same in both,
// so taking the first part away and adding the second gives what the whole streams give.
QPair<QStringView, QStringView> changedParts(QStringView before, QStringView after);

} // namespace Search
