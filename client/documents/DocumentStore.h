#pragma once
// Where documents are kept: a `requirements` row each, and a body in `req_objects` or, when the site
// keeps bodies as files, `<key>.rvf` in the shared documents folder.

#include "db/Query.h"
#include "history/History.h"
#include "login/Session.h"
#include "richview/Body.h"
#include "richview/BodyFormat.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Database;
class StagedFile;
namespace Search {
class PreparedBody;
}

// A document's body as the store holds it.
struct StoredBody {
    enum class State { Found, Missing, Unreadable };
    State state = State::Missing;
    Body body;       // when found by readBody(); an empty stored value (written by other tools) is an empty body
    qint64 size = 0; // of the stored value, when found
    QString path;     // the body's file, when the site keeps bodies as files
    QString error;    // when unreadable: why the file cannot be read, or why its content is not a body
};

// A body to be stored: held whole, or written from the editor a slice at a time as it is stored (a
// large one), with the text the search index takes of it.
struct BodyOutput {
    BodyOutput(const QByteArray& bytes) : size(bytes.size()), bytes(bytes), whole(true) {}
    BodyOutput(qint64 size, Query::SliceWriter write, std::function<QString()> text)
        : size(size), write(std::move(write)), text(std::move(text))
    {
    }
    qint64 size = 0;
    Query::SliceWriter write; // when not whole; may be called again when the transaction runs again
    QByteArray bytes;         // when whole
    std::function<QString()> text;
    bool whole = false;
};

// A document's row as the document panel shows it.
struct StoredDocument {
    QString topic;
    QString version;
    QString status;
    QString priority;
    QString owner;
    // The last body save, for History's notices only: an old row's NULL leaves them empty.
    QDateTime bodySaved;
    QString bodySavedBy;
};

class DocumentStore {
public:
    // The settings are looked at on every call: Options may change them while the program runs.
    DocumentStore(Database& db, const SiteSettings& site) : m_db(db), m_site(site) {}

    Database& database() const { return m_db; }
    const SiteSettings& site() const { return m_site; }

    // The body file of a document in the site's shared documents folder.
    static QString filePath(const SiteSettings& site, int requirementID);

    // --- Reading. Database errors are thrown; a missing row or body is an answer.
    // Throws ConversionError on a NULL in a shown column.
    std::optional<StoredDocument> readDocument(int requirementID);
    StoredBody readBody(int requirementID);
    // The same for a reader that decodes the body as it arrives (the editor): `read` is given the
    // body's size and its slices of `sliceBytes`, never the whole value, and answers whether it read
    // the body (else why not). A small body comes in one statement and one slice; a large one in
    // one statement too, a slice a row. An empty value is found with size 0 and not handed to `read`.
    using SliceReader = std::function<bool(qint64 size, const BodyReader::Source& slices, QString* error)>;
    static constexpr qsizetype SliceBytes = 1 << 20;
    StoredBody readBodySlices(int requirementID, const SliceReader& read, qsizetype sliceBytes = SliceBytes);
    // The project a document belongs to, found up its chain of parent documents to its category; 0
    // when the document or a link of that chain is gone.
    int projectOf(int requirementID);

    // --- Saving: each of these runs in the caller's transaction.
    // Locks the document's row and its body row until the transaction ends, so that two saves of one
    // document keep both bodies; nullopt when the document was deleted. On a cluster it first waits
    // for the commits other nodes made before it: whose body is replaced must be the latest answer.
    std::optional<History::DocumentRow> lockDocument(int requirementID);
    // The topic and who saved when; a body save also stamps the body's own save.
    void updateDocument(int requirementID, const QString& topic, const QString& user, bool bodySaved);

    // A body written in a transaction. In the database it is part of the transaction; in the shared
    // folder it waits beside the document's file until finish(), which runs after the commit: a
    // transaction rolled back must leave the old file. Dropped unfinished, it leaves the old file.
    class BodyWrite {
    public:
        BodyWrite();
        BodyWrite(BodyWrite&&) noexcept;
        BodyWrite& operator=(BodyWrite&&) noexcept;
        ~BodyWrite();
        // Puts the file in place (nothing to do for the database). Throws FileError.
        void finish();

    private:
        friend class DocumentStore;
        std::unique_ptr<StagedFile> m_file;
    };
    // Writes the body of the document that lockDocument() answered `locked` for. Throws DatabaseError
    // when the database holds no body row to update (a save never creates one), FileError when the
    // shared folder refuses the file.
    BodyWrite writeBody(int requirementID, const History::DocumentRow& locked, const BodyOutput& body);

    // The save of a document that lockDocument() answered `locked` for: the topic and stamps, the body
    // when one is given, and what the search index holds of the document, all in the caller's
    // transaction, so a search never sees half of a save. `indexing`, started before the transaction
    // for the same body, has worked out the index's share meanwhile.
    BodyWrite saveDocument(int requirementID, const History::DocumentRow& locked, int projectID, const QString& topic,
                           const QString& user, const BodyOutput* body, const Search::PreparedBody* indexing = nullptr);
    // Off, saveDocument() leaves the index alone: only the search benchmark turns it off, to measure
    // what indexing adds to a save.
    void setKeepsSearchIndex(bool keeps) { m_keepsIndex = keeps; }

private:

    Database& m_db;
    const SiteSettings& m_site;
    bool m_keepsIndex = true;
};
