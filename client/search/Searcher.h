#pragma once
// A search over the index, with the rights of a session: a user finds things of the projects they
// are a member of (an administrator of every project), and the messages that reached them.
//
// Ranking: a word counts more the rarer it is among all things indexed, and a great deal more when
// it is in the title (topic, subject or name); more occurrences count a little more.

#include "login/Session.h"
#include "search/SearchIndex.h"
#include "search/SearchQuery.h"
#include "search/Snippet.h"

#include <QDateTime>
#include <QList>
#include <QString>

class Database;

namespace Search {

struct SearchResult {
    Kind kind = Kind::Document;
    int id = 0;         // the document's, message's, category's or project's key
    int documentID = 0; // a message's document (a document's own key)
    int projectID = 0;
    QString projectName;
    QStringList path;   // the categories and parent documents down to the thing, without it
    QString title;      // topic, subject or name
    QString who;        // a document's owner, a message's author, a project's manager
    QDateTime when;     // last saved, posted or created; invalid for a category
    Snippet snippet;
    double score = 0;
};

struct SearchOutcome {
    QList<SearchResult> results; // best first
    bool more = false;           // there are more results than the limit
    QString problem;             // why the query cannot run (too wide a prefix, an unknown project)
    bool noSuchProject = false;  // the problem is that the project named is not one the user may see
};

inline const QString NoResultsText = QStringLiteral("No documents or messages match.");

class Searcher {
public:
    Searcher(Database& db, const Session& session) : m_db(db), m_session(session) {}

    // The best `limit` results. Database errors are thrown.
    SearchOutcome run(const SearchQuery& query, int limit);

private:
    Database& m_db;
    const Session& m_session;
};

// A prefix may stand for at most this many different words.
inline constexpr int MaxPrefixTerms = 1000;

} // namespace Search
