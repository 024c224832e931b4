#pragma once
// The search index in the central database, shared by every workstation: a row per searchable thing
// (`search_entries`: a document, a message, a category or a project) holding the token stream that
// phrases are checked in and the text that snippets come from, and the postings (`search_postings`,
// see Postings.h): for each term and word pair, the things that contain it.
//
// Every write runs inside the caller's transaction (it joins it), so the index changes with the rows
// it follows, or not at all. A write changes only the records that differ from what the index held.

#include "login/Session.h"
#include "search/Postings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class Database;
class Query;
struct Body;

namespace Search {

// The part of a body's text that is indexed: beyond it a body is still found by what comes before.
inline constexpr qsizetype MaxIndexedChars = 1500000;

struct TableDefinition {
    QString name;
    QString createStatement;
};
// The tables as the prepared database defines them.
QList<TableDefinition> indexTables();
// Creates the index tables a database made before them lacks (run at login). Tables of an older
// layout are made anew, empty: the index is then built again as for a new install.
void ensureIndexTables(Database& db);
// The same from the rows of indexTablesStatement(), read ahead with other statements: `tables` stands
// on them.
QString indexTablesStatement();
void ensureIndexTables(Database& db, Query& tables);

// The plain text of a body: its paragraphs, one per line.
QString bodyText(const Body& body);
// The same from a stored value; empty when it does not read.
QString bodyText(QByteArrayView bytes);

// What the index holds of one thing.
struct IndexedText {
    Kind kind = Kind::Document;
    int id = 0;
    int projectID = 0;
    int documentID = 0; // a message's document; a document's own key
    QString title;      // topic, subject or name
    QString text;       // body or message text (none for names)
};

// The index's share of a body save, worked out on a worker thread while the save's own statements
// travel to the server: the body's text, its changed lines cut into words, the records that change
// and the compressed texts. Made before the save's transaction and handed to documentSaved() in it,
// which waits for the work and sends its statements there. The work reads and writes nothing of the
// database; an error in it comes out of documentSaved() and fails the save.
class PreparedBody {
public:
    PreparedBody(const Database& db, int documentID, int projectID, const QString& topic, const QByteArray& body);
    ~PreparedBody();
    PreparedBody(const PreparedBody&) = delete;
    PreparedBody& operator=(const PreparedBody&) = delete;

private:
    friend class IndexWriter;
    friend class IndexStatements;
    struct Work;
    // The work once done, or null when it was made for another document, topic or body.
    const Work* result(int documentID, int projectID, const QString& topic, const QByteArray& body) const;
    std::shared_ptr<Work> m_work;
};

// The index's share of a prepared body save as statements that go to the server after the save's own,
// in the same text, so that the index adds no round trip (IndexWriter::statementsFor()). They hold
// their values and bind none, and return no rows.
class IndexStatements {
public:
    // Sent last (Query::execAll), as statementsSent() reads the rows each changed.
    QStringList statements;

private:
    friend class IndexWriter;
    const PreparedBody::Work* work = nullptr;
};

class IndexWriter {
public:
    // The site's settings say where bodies are, for a document whose body must be read.
    IndexWriter(Database& db, const SiteSettings& site) : m_db(db), m_site(site) {}

    // A document saved: its topic, and its new body's bytes when the body was saved (else the body
    // indexed before stays, or is read from the store when there was none). What `prepared` worked
    // out for the same document, topic and body is used instead of working it out again.
    void documentSaved(int documentID, int projectID, const QString& topic, const QByteArray* body,
                       const PreparedBody* prepared = nullptr);
    // The same for a body saved without its bytes held whole (a large one): its text as bodyText()
    // gives it.
    void documentSaved(int documentID, int projectID, const QString& topic, const QString& bodyText);
    // What `prepared` worked out for a body save, as statements to send after the save's own (in its
    // transaction); none when the index's share must be written otherwise: made for another document,
    // topic or body, or for a document whose entry this workstation has not written.
    std::optional<IndexStatements> statementsFor(int documentID, int projectID, const QString& topic,
                                                 const QByteArray& body, const PreparedBody& prepared);
    // After `ran` sent them: what was written is kept for the next save, or, when another workstation
    // wrote the entry meanwhile (then nothing was), the entry is read and written anew.
    void statementsSent(const IndexStatements& sent, const Query& ran);

    void messagePosted(int msgID, int projectID, int documentID, const QString& subject, const QString& text);
    void categorySaved(int catagoryID, int projectID, const QString& name);
    void projectSaved(int projectID, const QString& name);
    // A new project with the categories it was made with (their keys and names, as the caller read them).
    void projectCreated(int projectID, const QString& name, const QList<QPair<int, QString>>& catagories);
    // Documents deleted, with their messages.
    void documentsDeleted(const QList<int>& documentIDs);
    // A category deleted with its documents (and their messages).
    void categoryDeleted(int catagoryID, const QList<int>& documentIDs);
    // A project deleted with everything in it.
    void projectDeleted(int projectID);
    // Things of one kind whose rows are gone.
    void remove(Kind kind, const QList<int>& ids);

    // Writes what the index holds of one thing, replacing what it held before. A document this
    // workstation wrote a moment ago is not read back: only its changed lines are cut into words.
    void put(const IndexedText& item);
    // Several at once (the backfill): fewer statements than one put each.
    void putAll(const QList<IndexedText>& items);

private:
    void putAll(const QList<IndexedText>& items, bool remember, const PreparedBody::Work* ready = nullptr);
    static std::optional<IndexStatements> statementsOf(const PreparedBody::Work& work);
    // Removes the things the condition on search_entries selects (written into the SQL; keys only).
    void removeWhere(const QString& condition);

    Database& m_db;
    const SiteSettings& m_site;
};

} // namespace Search
