#pragma once
// The search index in the central database, shared by every workstation: a row per searchable thing
// (`search_entries`: a document, a message, a category or a project) holding the token stream that
// phrases are checked in and the text that snippets come from, and the postings (`search_postings`):
// for each term, the things that contain it.
//
// Postings are kept per block of 1,024 neighbouring keys: one row holds, for a term, every thing of
// the block that contains it, as records of seven bytes (which thing, how often and whether in its title,
// its project). A row per term and thing would cost four times the text it indexes.
//
// Every write runs inside the caller's transaction (it joins it), so the index changes with the rows
// it follows, or not at all.

#include "login/Session.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class Database;
struct Body;

namespace Search {

enum class Kind { Document = 1, Message = 2, Category = 3, Project = 4 };

// Things per postings row, and the size of one record in it.
inline constexpr int BlockSize = 1024;
inline constexpr int RecordSize = 7;
inline constexpr int RecordKeySize = 2; // the bytes that name the thing; a record is found by them
// The part of a body's text that is indexed: beyond it a body is still found by what comes before.
inline constexpr qsizetype MaxIndexedChars = 1500000;

struct TableDefinition {
    QString name;
    QString createStatement;
};
// The tables as the prepared database defines them.
QList<TableDefinition> indexTables();
// Creates the index tables a database made before them lacks (run at login).
void ensureIndexTables(Database& db);

// One posting: a thing that contains a term.
struct Posting {
    Kind kind = Kind::Document;
    int id = 0;
    int projectID = 0;
    int count = 0;        // occurrences, at most 63
    bool inTitle = false; // in the topic, subject or name
};
// A record's bytes, and the records of a postings row (malformed bytes are skipped).
QByteArray encodeRecord(int id, int weight, int projectID);
void appendRecord(QByteArray& to, int id, int weight, int projectID);
// The first bytes of a thing's record: its place in its block.
QByteArray recordKey(int id);
QList<Posting> decodeRecords(Kind kind, int block, const QByteArray& items);
// The weight byte of a record: the count (capped) and the title flag.
int postingWeight(int count, bool inTitle);

// The plain text of a body: its paragraphs, one per line.
QString bodyText(const Body& body);

// What the index holds of one thing.
struct IndexedText {
    Kind kind = Kind::Document;
    int id = 0;
    int projectID = 0;
    int documentID = 0; // a message's document; a document's own key
    QString title;      // topic, subject or name
    QString text;       // body or message text (none for names)
};

class IndexWriter {
public:
    // The site's settings say where bodies are, for a document whose body must be read.
    IndexWriter(Database& db, const SiteSettings& site) : m_db(db), m_site(site) {}

    // A document saved: its topic, and its new body's bytes when the body was saved (else the body
    // indexed before stays, or is read from the store when there was none).
    void documentSaved(int documentID, int projectID, const QString& topic, const QByteArray* body);
    void messagePosted(int msgID, int projectID, int documentID, const QString& subject, const QString& text);
    void categorySaved(int catagoryID, int projectID, const QString& name);
    void projectSaved(int projectID, const QString& name);
    // A new project with the categories it was made with.
    void projectCreated(int projectID, const QString& name);
    // Documents deleted, with their messages.
    void documentsDeleted(const QList<int>& documentIDs);
    // A category deleted with its documents (and their messages).
    void categoryDeleted(int catagoryID, const QList<int>& documentIDs);
    // A project deleted with everything in it.
    void projectDeleted(int projectID);
    // Things of one kind whose rows are gone.
    void remove(Kind kind, const QList<int>& ids);

    // Writes what the index holds of one thing, replacing what it held before.
    void put(const IndexedText& item);
    // Several at once (the backfill): fewer statements than one put each.
    void putAll(const QList<IndexedText>& items);

private:
    // Removes the things the condition on search_entries selects (written into the SQL; keys only).
    void removeWhere(const QString& condition);

    Database& m_db;
    const SiteSettings& m_site;
};

} // namespace Search
