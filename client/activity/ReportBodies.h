#pragma once
// The bodies of many documents, read in the order they are asked for, a batch at a time: from the
// central database first their sizes in one statement, then as many bodies per statement as fit in
// a byte budget; from the shared folder, file by file. The memory held stays near the budget
// whatever the number of documents.

#include "documents/DocumentStore.h"

#include <QByteArray>
#include <QHash>
#include <QList>

class Database;

class ReportBodies {
public:
    static constexpr qint64 DefaultBudget = 8 << 20;

    // `ids`: every document that will be asked for, in the order they will be.
    ReportBodies(Database& db, const SiteSettings& site, QList<int> ids, qint64 budget = DefaultBudget);

    // The body of the next document of the list, which must be `id`. Database errors are thrown; a
    // missing or damaged body is an answer, as from DocumentStore::readBody.
    StoredBody take(int id);

private:
    void readSizes();
    void readBatch();

    Database& m_db;
    const SiteSettings& m_site;
    QList<int> m_ids;
    qint64 m_budget;
    qsizetype m_next = 0;     // of m_ids: the next asked for
    qsizetype m_batchEnd = 0; // of m_ids: the first not yet read
    bool m_sizesRead = false;
    QHash<int, qint64> m_sizes;     // documents with a body row: its size
    QHash<int, QByteArray> m_batch; // read and not yet taken
};
