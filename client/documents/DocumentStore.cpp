#include "documents/DocumentStore.h"

#include "db/Errors.h"
#include "db/Query.h"
#include "documents/FileWrite.h"
#include "richview/BodyFormat.h"
#include "search/SearchIndex.h"

#include <QDir>
#include <QFile>

QString DocumentStore::filePath(const SiteSettings& site, int requirementID)
{
    // The separator goes in even when the folder already ends with one.
    return site.documentsDir + QDir::separator() + QString::number(requirementID) + ".rvf";
}

std::optional<StoredDocument> DocumentStore::readDocument(int requirementID)
{
    Query q(m_db, "Select * from Requirements where RequirementID = " + QString::number(requirementID));
    q.open();
    if (q.eof())
        return std::nullopt;
    StoredDocument d;
    d.topic = q.text("RequirementName");
    d.version = q.text("Version");
    d.status = q.text("Status");
    d.priority = q.text("Priority");
    d.owner = q.text("Owner");
    d.bodySaved = q.value("BodySaved").toDateTime();
    d.bodySavedBy = q.value("BodySavedBy").toString();
    return d;
}

StoredBody DocumentStore::readBody(int requirementID)
{
    StoredBody out;
    QByteArray bytes;
    if (m_site.documentsAsFiles) {
        out.path = filePath(m_site, requirementID);
        if (!QFile::exists(out.path))
            return out;
        QFile file(out.path);
        if (!file.open(QIODevice::ReadOnly)) {
            out.state = StoredBody::State::Unreadable;
            out.error = QStringLiteral("Cannot read %1: %2").arg(out.path, file.errorString());
            return out;
        }
        bytes = file.readAll();
    }
    else {
        // The select itself tells whether the document has a body. The key is in the text: a
        // prepared statement would have the driver hold the value twice more while it is fetched.
        Query q(m_db, "select Document from req_objects where RequirementID = " + QString::number(requirementID) +
                          " order by ObjectID limit 1");
        q.open();
        if (q.eof())
            return out;
        bytes = q.bytes("Document");
    }
    out.size = bytes.size();
    const bool read = bytes.isEmpty() || BodyReader::read(bytes, out.body, &out.error);
    out.state = read ? StoredBody::State::Found : StoredBody::State::Unreadable;
    return out;
}

StoredBody DocumentStore::readBodySlices(int requirementID, const SliceReader& read, qsizetype sliceBytes)
{
    StoredBody out;
    auto readWith = [&](const BodyReader::Source& slices) {
        out.state = out.size == 0 || read(out.size, slices, &out.error) ? StoredBody::State::Found
                                                                         : StoredBody::State::Unreadable;
    };
    if (m_site.documentsAsFiles) {
        out.path = filePath(m_site, requirementID);
        if (!QFile::exists(out.path))
            return out;
        QFile file(out.path);
        if (!file.open(QIODevice::ReadOnly)) {
            out.state = StoredBody::State::Unreadable;
            out.error = QStringLiteral("Cannot read %1: %2").arg(out.path, file.errorString());
            return out;
        }
        out.size = file.size();
        readWith([&] { return file.read(sliceBytes); });
        if (file.error() != QFileDevice::NoError) { // what the reader made of the bytes that came is beside the point
            out.state = StoredBody::State::Unreadable;
            out.error = QStringLiteral("Cannot read %1: %2").arg(out.path, file.errorString());
        }
        return out;
    }
    // One statement, a row a slice: the server numbers the slices up to the body's length, all read
    // in one snapshot, and the rows are taken one at a time as they arrive. A small body is one row.
    const QString id = QString::number(requirementID);
    const QString slice = QString::number(sliceBytes);
    const QString body = "(select ObjectID from req_objects where RequirementID = " + id + " order by ObjectID limit 1)";
    StreamedRows rows(m_db, "with recursive Slices (N) as (select 0 union all select N + 1 from Slices where (N + 1) * " +
                                slice + " < (select length(Document) from req_objects where ObjectID = " + body +
                                ")) select length(o.Document) as Size, Slices.N, substring(o.Document, Slices.N * " +
                                slice + " + 1, " + slice + ") as Slice from Slices join req_objects o on o.ObjectID = " +
                                body);
    if (!rows.next())
        return out;
    if (rows.value(0).isNull()) // as the whole value's read says it
        throw ConversionError(QStringLiteral("Could not convert the NULL value of field 'Document' into bytes"));
    out.size = rows.integer(0);
    qint64 expected = 0; // the slice the next row must hold
    qint64 received = 0;
    bool pending = true; // the row at hand is yet to be handed out
    readWith([&] {
        if (!pending && !rows.next()) {
            // The server numbers at most so many slices (max_recursive_iterations).
            if (received < out.size)
                throw DatabaseError(QStringLiteral("The server answered %1 of the %2 bytes of the document's text.")
                                        .arg(received)
                                        .arg(out.size));
            return QByteArray();
        }
        pending = false;
        if (rows.integer(1) != expected++)
            throw DatabaseError(QStringLiteral("The server answered the slices of the document's text out of order."));
        QByteArray slice = rows.value(2).toByteArray();
        received += slice.size();
        return slice;
    });
    return out;
}

int DocumentStore::projectOf(int requirementID)
{
    // Documents under a category have Level 2 and their ParentID is the category's; deeper ones
    // name their parent document. One statement climbs the whole chain; the depth bound keeps a
    // damaged chain that loops from running on.
    Query q(m_db, "with recursive up (ParentID, Level, Depth) as ("
                  "select ParentID, Level, 0 from requirements where RequirementID = " +
                      QString::number(requirementID) +
                      " union all select r.ParentID, r.Level, up.Depth + 1 from requirements r join up on "
                      "r.RequirementID = up.ParentID where up.Level > 2 and up.Depth < 10000) "
                      "select c.ProjectID from up join catagories c on c.CatagoryID = up.ParentID where up.Level = 2 "
                      "limit 1");
    q.open();
    return q.eof() ? 0 : int(q.integer("ProjectID"));
}

std::optional<History::DocumentRow> DocumentStore::lockDocument(int requirementID)
{
    const QString id = QString::number(requirementID);
    // One statement answers whether the document and its body row exist, who saved the body last
    // and how many versions are kept.
    Query q(m_db, "select r.RequirementName, r.BodySaved, r.BodySavedBy, o.ObjectID, "
                  "(select count(*) from req_history where RequirementID = " +
                      id +
                      ") as Versions from Requirements r left join Req_Objects o on o.RequirementID = "
                      "r.RequirementID where r.RequirementID = " +
                      id + " order by o.ObjectID limit 1 for update");
    q.openLatest();
    if (q.eof())
        return std::nullopt;
    History::DocumentRow row;
    row.topic = q.text("RequirementName");
    row.bodySaved = q.dateTime("BodySaved");
    row.bodySavedBy = q.text("BodySavedBy");
    row.objectID = q.isNull("ObjectID") ? 0 : int(q.integer("ObjectID"));
    row.versions = int(q.integer("Versions"));
    return row;
}

void DocumentStore::updateDocument(int requirementID, const QString& topic, const QString& user, bool bodySaved)
{
    Query q(m_db, "update Requirements set RequirementName = :RequirementName, Modified = now(), "
                  "ModifiedBy = :ModifiedBy" +
                      QString(bodySaved ? ", BodySaved = now(), BodySavedBy = :BodySavedBy" : "") +
                      " where RequirementID = " + QString::number(requirementID));
    q.bindText("RequirementName", topic);
    q.bindText("ModifiedBy", user);
    if (bodySaved)
        q.bindText("BodySavedBy", user);
    q.exec();
}

DocumentStore::BodyWrite::BodyWrite() = default;
DocumentStore::BodyWrite::BodyWrite(BodyWrite&&) noexcept = default;
DocumentStore::BodyWrite& DocumentStore::BodyWrite::operator=(BodyWrite&&) noexcept = default;
DocumentStore::BodyWrite::~BodyWrite() = default;

void DocumentStore::BodyWrite::finish()
{
    if (m_file)
        m_file->commit();
    m_file.reset();
}

DocumentStore::BodyWrite DocumentStore::writeBody(int requirementID, const History::DocumentRow& locked,
                                                  const BodyOutput& body)
{
    BodyWrite write;
    if (m_site.documentsAsFiles) {
        write.m_file = std::make_unique<StagedFile>(filePath(m_site, requirementID), "The document");
        if (body.whole) {
            write.m_file->write(body.bytes);
            return write;
        }
        qint64 written = 0;
        const bool whole = body.write([&](QByteArrayView slice) {
            write.m_file->write(slice);
            written += slice.size();
        });
        if (!whole || written != body.size) // the staged file is dropped with `write`
            throw FileError("The document's text changed while it was being written; it was not stored.");
        return write;
    }
    // The update counts changed rows only, so the lock's select is what tells a missing body row.
    if (locked.objectID == 0)
        throw DatabaseError("The document's text could not be stored: the central database holds no text for this "
                            "document.");
    Query q(m_db, "update req_objects\n  set Document = :doc where requirementID = :reqID");
    if (body.whole)
        q.bindBlob("doc", body.bytes);
    else
        q.bindBlobSlices("doc", body.size, body.write);
    q.bindInteger("reqID", requirementID);
    q.exec();
    return write;
}

DocumentStore::BodyWrite DocumentStore::saveDocument(int requirementID, const History::DocumentRow& locked,
                                                     int projectID, const QString& topic, const QString& user,
                                                     const BodyOutput* body, const Search::PreparedBody* indexing)
{
    BodyWrite write;
    if (body && body->whole && !m_site.documentsAsFiles) {
        // The row's stamps and the body in one round trip.
        if (locked.objectID == 0)
            throw DatabaseError("The document's text could not be stored: the central database holds no text for "
                                "this document.");
        const QString id = QString::number(requirementID);
        const QStringList statements{
            "update Requirements set RequirementName = :RequirementName, Modified = now(), ModifiedBy = "
            ":ModifiedBy, BodySaved = now(), BodySavedBy = :BodySavedBy where RequirementID = " +
                id,
            "update req_objects\n  set Document = :doc where requirementID = :reqID"};
        // The index's statements, when worked out beforehand, go in the same text.
        Search::IndexWriter index(m_db, m_site);
        const std::optional<Search::IndexStatements> indexed =
            m_keepsIndex && indexing ? index.statementsFor(requirementID, projectID, topic, body->bytes, *indexing)
                                     : std::nullopt;
        Query q(m_db);
        q.bindText("RequirementName", topic);
        q.bindText("ModifiedBy", user);
        q.bindText("BodySavedBy", user);
        q.bindBlob("doc", body->bytes);
        q.bindInteger("reqID", requirementID);
        q.execAll(indexed ? statements + indexed->statements : statements);
        if (indexed) {
            index.statementsSent(*indexed, q);
            return write;
        }
    }
    else {
        updateDocument(requirementID, topic, user, body != nullptr);
        if (body)
            write = writeBody(requirementID, locked, *body);
    }
    if (m_keepsIndex) {
        Search::IndexWriter index(m_db, m_site);
        if (body && !body->whole)
            index.documentSaved(requirementID, projectID, topic, body->text());
        else
            index.documentSaved(requirementID, projectID, topic, body ? &body->bytes : nullptr, indexing);
    }
    return write;
}
