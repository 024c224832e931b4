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
    return readStored(requirementID, true);
}

StoredBody DocumentStore::readBodyBytes(int requirementID)
{
    return readStored(requirementID, false);
}

StoredBody DocumentStore::readStored(int requirementID, bool decode)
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
        Query q(m_db, "select Document from req_objects where RequirementID = " + QString::number(requirementID));
        q.open();
        if (q.eof())
            return out;
        bytes = q.bytes("Document");
    }
    out.size = bytes.size();
    if (bytes.isEmpty()) {
        out.state = StoredBody::State::Found;
        return out;
    }
    const bool read = decode ? BodyReader::read(bytes, out.body, &out.error) : [&] {
        Body head;
        return BodyReader::readHead(bytes, head, &out.error);
    }();
    out.state = read ? StoredBody::State::Found : StoredBody::State::Unreadable;
    if (read && !decode)
        out.bytes = std::move(bytes);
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
                                                  const QByteArray& body)
{
    BodyWrite write;
    if (m_site.documentsAsFiles) {
        write.m_file = std::make_unique<StagedFile>(filePath(m_site, requirementID), "The document");
        write.m_file->write(body);
        return write;
    }
    // The update counts changed rows only, so the lock's select is what tells a missing body row.
    if (locked.objectID == 0)
        throw DatabaseError("The document's text could not be stored: the central database holds no text for this "
                            "document.");
    Query q(m_db, "update req_objects\n  set Document = :doc where requirementID = :reqID");
    q.bindBlob("doc", body);
    q.bindInteger("reqID", requirementID);
    q.exec();
    return write;
}

DocumentStore::BodyWrite DocumentStore::saveDocument(int requirementID, const History::DocumentRow& locked,
                                                     int projectID, const QString& topic, const QString& user,
                                                     const QByteArray* body, const Search::PreparedBody* indexing)
{
    BodyWrite write;
    if (body && !m_site.documentsAsFiles) {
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
            m_keepsIndex && indexing ? index.statementsFor(requirementID, projectID, topic, *body, *indexing)
                                     : std::nullopt;
        Query q(m_db);
        q.bindText("RequirementName", topic);
        q.bindText("ModifiedBy", user);
        q.bindText("BodySavedBy", user);
        q.bindBlob("doc", *body);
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
    if (m_keepsIndex)
        Search::IndexWriter(m_db, m_site).documentSaved(requirementID, projectID, topic, body, indexing);
    return write;
}
