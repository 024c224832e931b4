/*
 * Hands out document bodies one at a time in a fixed order while fetching them from the database
 * in groups. The constructor only stores the list; the first take that needs the database reads
 * all the sizes, and later ones trigger a new batch when the previous one is used up. m_next and
 * m_batchEnd are both positions in m_ids and drive this. With documents kept as files, each take
 * reads directly and no batch is used.
 */
#include "activity/ReportBodies.h"

#include "db/Errors.h"
#include "db/Query.h"
#include "richview/BodyFormat.h"

#include <QStringList>

namespace {
// Keys per statement: the `in` list stays a few kilobytes of text.
constexpr qsizetype KeysPerStatement = 1000;

// The range must lie within ids and should not be empty, since "in ()" is not valid SQL. readBatch
// meets this because take has already found a size for the first document it wants.
QString keyList(const QList<int>& ids, qsizetype from, qsizetype count)
{
    QStringList keys;
    for (qsizetype i = from; i < from + count; ++i)
        keys << QString::number(ids[i]);
    return keys.join(',');
}
} // namespace

ReportBodies::ReportBodies(Database& db, const SiteSettings& site, QList<int> ids, qint64 budget)
    : m_db(db), m_site(site), m_ids(std::move(ids)), m_budget(budget)
{
}

// Each id should be listed once, because taking a body removes it from the batch.
StoredBody ReportBodies::take(int id)
{
    if (m_next >= m_ids.size() || m_ids[m_next] != id)
        throw DatabaseError(QStringLiteral("The report asked for document %1 out of its order.").arg(id));
    ++m_next;
    if (m_site.documentsAsFiles)
        return DocumentStore(m_db, m_site).readBody(id);

    if (!m_sizesRead)
        readSizes();
    if (!m_sizes.contains(id))
        return {}; // no body row: missing
    // m_next has already moved past the requested document. With m_batchEnd at 3, positions 0 to 2
    // are covered; the fourth call makes m_next 4 and starts a new batch.
    if (m_next > m_batchEnd)
        readBatch();
    StoredBody out;
    const auto it = m_batch.find(id);
    if (it == m_batch.end())
        return out; // its row went between the two reads
    const QByteArray bytes = std::move(it.value());
    m_batch.erase(it);
    out.size = bytes.size();
    if (bytes.isEmpty()) {
        out.state = StoredBody::State::Found;
        return out;
    }
    out.state =
        BodyReader::read(bytes, out.body, &out.error) ? StoredBody::State::Found : StoredBody::State::Unreadable;
    return out;
}

void ReportBodies::readSizes()
{
    m_sizesRead = true;
    // 2500 ids take three statements, of 1000, 1000 and 500 keys.
    for (qsizetype from = 0; from < m_ids.size(); from += KeysPerStatement) {
        // A document with more than one body row shows the first, as a single read does.
        Query q(m_db, "select RequirementID, length(Document) as Size from req_objects where RequirementID in (" +
                          keyList(m_ids, from, std::min(KeysPerStatement, m_ids.size() - from)) +
                          ") order by ObjectID");
        q.open();
        const int idColumn = q.column("RequirementID"), sizeColumn = q.column("Size");
        for (; !q.eof(); q.next()) {
            const int id = int(q.integer(idColumn));
            if (!m_sizes.contains(id))
                m_sizes.insert(id, q.integer(sizeColumn));
        }
    }
}

void ReportBodies::readBatch()
{
    // From the document asked for on, the bodies that fit in the budget (one at least).
    m_batch.clear();
    QList<int> wanted;
    qint64 bytes = 0;
    qsizetype i = m_next - 1;
    for (; i < m_ids.size() && wanted.size() < KeysPerStatement; ++i) {
        const auto size = m_sizes.constFind(m_ids[i]);
        if (size == m_sizes.cend())
            continue;
        // With a budget of 8 MB, bodies of 5, 2 and 4 MB give a batch of the first two, as 7 + 4
        // exceeds it. A single 20 MB body is still read, alone, because the test is skipped while
        // nothing is wanted yet.
        if (!wanted.isEmpty() && bytes + *size > m_budget)
            break;
        wanted << m_ids[i];
        bytes += *size;
    }
    m_batchEnd = i;
    Query q(m_db, "select RequirementID, Document from req_objects where RequirementID in (" +
                      keyList(wanted, 0, wanted.size()) + ") order by ObjectID");
    q.open();
    const int idColumn = q.column("RequirementID"), bodyColumn = q.column("Document");
    for (; !q.eof(); q.next()) {
        const int id = int(q.integer(idColumn));
        if (!m_batch.contains(id))
            m_batch.insert(id, q.value(bodyColumn).toByteArray());
    }
}
