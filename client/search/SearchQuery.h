#pragma once
// What the user typed into the search box, parsed:
//   words             all must occur                      budget plan
//   "a phrase"        the words in this order             "exact phrase"
//   prefix*           any word that begins so             calib*
//   -word, -"phrase"  leaves out what contains it         -draft
//   project:NAME      in that project only                project:"Big Plan"
//   owner:USER        documents owned by / messages written by
//   by:USER           documents last saved by / messages written by
//   in:documents      documents only (in:messages: messages only)
//   after:YYYY-MM-DD  saved (or posted) after that day; before:YYYY-MM-DD before it

#include "search/Tokenizer.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace Search {

// One word or phrase of the query. A word may fold into several pieces ("e-mail", "数据库"): they
// must then stand together, as in a phrase.
struct QueryTerm {
    QString typed;       // as the user wrote it, for messages
    QList<Piece> pieces; // folded
    bool prefix = false; // the last piece is the beginning of a word
    bool exclude = false;
    bool phrase = false; // written in quotes

    // True when the pieces must be found next to each other, not only each somewhere.
    bool needsAdjacency() const;
};

struct SearchQuery {
    enum class Scope { Everything, Documents, Messages };

    QList<QueryTerm> terms; // at least one not excluded
    QString project;        // as typed; empty: every project the user may see
    QString owner, savedBy; // upper case; empty: anyone
    Scope scope = Scope::Everything;
    std::optional<QDate> after, before;
};

// Limits that keep one search's statements bounded.
inline constexpr int MaxQueryTerms = 32;
inline constexpr int MaxQueryLength = 1000;

// Parses a query; on a malformed one answers nothing and says what is wrong in *error.
std::optional<SearchQuery> parseQuery(const QString& text, QString* error);

// The syntax in a few lines, for the box's tooltip and the command line's help.
QString querySyntaxHelp();

} // namespace Search
