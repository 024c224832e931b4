/*
 * Serves document bodies one by one while reading them from the database in groups. The
 * constructor fills the facts, the ObjectID and the body size of each listed document, in hashes
 * keyed by RequirementID. take() answers from those hashes: with documentsAsFiles it reads the
 * file, otherwise it hands out a body already fetched, or calls fetchBatch() to load that one and
 * those after it. Asking in list order is what makes the batches pay off.
 */
#include "pdf/PdfBodies.h"

#include "db/Query.h"
#include "documents/DocumentStore.h"
#include "pdf/PdfSections.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QString keyList(const QList<int>& keys)
{
    QStringList out;
    out.reserve(keys.size());
    for (int k : keys)
        out << QString::number(k);
    return out.join(QLatin1Char(','));
}
} // namespace

PdfBodies::PdfBodies(Database& db, const SiteSettings& site, const QList<int>& ids) : m_db(db), m_site(site), m_ids(ids)
{
    readFacts();
}

void PdfBodies::readFacts()
{
    // With 2000 ids this runs three statements, of 999, 999 and 2 keys; an empty list runs none.
    for (qsizetype from = 0; from < m_ids.size(); from += KeysPerStatement) {
        const QString keys = keyList(m_ids.mid(from, KeysPerStatement));
        // The first body row of a document is the one the client shows.
        Query q(m_db, m_site.documentsAsFiles
                          ? QStringLiteral("select RequirementID, Owner, modified from requirements "
                                           "where RequirementID in (%1)")
                                .arg(keys)
                          : QStringLiteral("select r.RequirementID, r.Owner, r.modified, o.ObjectID, "
                                           "length(o.Document) as Bytes from requirements r left join req_objects o "
                                           "on o.RequirementID = r.RequirementID where r.RequirementID in (%1) "
                                           "order by r.RequirementID, o.ObjectID")
                                .arg(keys));
        q.open();
        const int idColumn = q.column("RequirementID");
        const int ownerColumn = q.column("Owner");
        const int savedColumn = q.column("modified");
        // The statement for documents kept as files selects neither column, so they are not looked
        // up; -1 also switches off the body part of the loop below.
        const int objectColumn = m_site.documentsAsFiles ? -1 : q.column("ObjectID");
        const int bytesColumn = m_site.documentsAsFiles ? -1 : q.column("Bytes");
        for (; !q.eof(); q.next()) {
            const int id = int(q.integer(idColumn));
            // The join gives one row for each body row of a document, lowest ObjectID first, so
            // skipping an id already seen keeps the first. An id listed twice across two
            // statements is skipped here too.
            if (m_facts.contains(id))
                continue;
            // An old row may hold no date; it must not stop the export.
            m_facts.insert(id, Facts{true, q.value(ownerColumn).toString(), q.value(savedColumn).toDateTime()});
            // The left join leaves ObjectID null for a document without a body row. It then has
            // facts but no entry in m_objectOf, which take() reports as having no body.
            if (objectColumn >= 0 && !q.value(objectColumn).isNull()) {
                m_objectOf.insert(id, q.value(objectColumn).toInt());
                m_bytesOf.insert(id, q.value(bytesColumn).toLongLong());
            }
        }
    }
}

// Loads bodies from list position `from` onwards, passing over documents without a body row and
// bodies still held in m_fetched.
void PdfBodies::fetchBatch(int from)
{
    QList<int> objects;
    QHash<int, int> requirementOf;
    qint64 bytes = 0;
    for (qsizetype i = from; i < m_ids.size() && objects.size() < KeysPerStatement; ++i) {
        const int id = m_ids[i];
        if (!m_objectOf.contains(id) || m_fetched.contains(id))
            continue;
        const qint64 size = m_bytesOf.value(id);
        // The first body is taken whatever its size, or one above BatchBytes could never be read.
        // Sizes of 5,000,000, 2,000,000 and 4,000,000 give a batch of two, as the third would
        // bring it to 11,000,000.
        if (!objects.isEmpty() && bytes + size > BatchBytes)
            break;
        objects << m_objectOf.value(id);
        // The rows come back in no set order and carry only the ObjectID, so this leads each one
        // back to its document.
        requirementOf.insert(m_objectOf.value(id), id);
        bytes += size;
    }
    if (objects.isEmpty())
        return;
    Query q(m_db,
            QStringLiteral("select ObjectID, Document from req_objects where ObjectID in (%1)").arg(keyList(objects)));
    q.open();
    const int objectColumn = q.column("ObjectID");
    const int documentColumn = q.column("Document");
    for (; !q.eof(); q.next())
        m_fetched.insert(requirementOf.value(int(q.integer(objectColumn))), q.value(documentColumn).toByteArray());
}

// `index` must lie within the list, and `reason` must point to a string; it is written only when
// nullopt is returned.
std::optional<QByteArray> PdfBodies::take(int index, QString* reason)
{
    const int id = m_ids.at(index);
    if (!m_facts.contains(id)) {
        *reason = QStringLiteral("The document no longer exists.");
        return std::nullopt;
    }
    if (m_site.documentsAsFiles) {
        const QString path = QDir::toNativeSeparators(DocumentStore::filePath(m_site, id));
        QFile file(DocumentStore::filePath(m_site, id));
        if (!file.exists()) {
            *reason = PdfSections::noFileText(path);
            return std::nullopt;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            *reason = QStringLiteral("Its file %1 cannot be opened: %2").arg(path, file.errorString());
            return std::nullopt;
        }
        QByteArray bytes = file.readAll();
        // readAll() returns what it got even when reading broke off, so without this check a
        // truncated body would pass for a whole one.
        if (file.error() != QFileDevice::NoError) {
            *reason = QStringLiteral("Its file %1 cannot be read: %2").arg(path, file.errorString());
            return std::nullopt;
        }
        return bytes;
    }
    if (!m_objectOf.contains(id)) {
        *reason = PdfSections::NoBodyText;
        return std::nullopt;
    }
    if (!m_fetched.contains(id))
        fetchBatch(index);
    if (!m_fetched.contains(id)) { // deleted since its facts were read
        *reason = PdfSections::NoBodyText;
        return std::nullopt;
    }
    // Moves the bytes out of the hash, so memory holds just the bodies fetched ahead.
    return m_fetched.take(id);
}
