#pragma once
// Bringing the index up to the rows: things it lacks (a new install, an upgraded site, rows written
// by other tools), documents changed behind its back, renamed categories and projects, and entries
// whose rows are gone. The work goes in small batches, each its own transaction, so other users
// keep working meanwhile and an interrupted run keeps what it did: the next run goes on from there.
//
// Bodies are read by the client's own reader; a body that cannot be read leaves its document found
// by its topic only, and is named in the result.

#include "documents/DocumentStore.h"
#include "login/Session.h"
#include "search/SearchIndex.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Database;

namespace Search {

struct BackfillItem {
    Kind kind = Kind::Document;
    int id = 0;
    bool gone = false; // its row no longer exists: the entry goes
};

class Backfill {
public:
    Backfill(Database& db, const SiteSettings& site) : m_db(db), m_site(site) {}

    // What the index lacks or holds wrongly, documents first; only a project's things when given.
    QList<BackfillItem> pending(std::optional<int> projectID = std::nullopt);

    // Indexes these things (a batch) in one transaction. A damaged body is described in *skipped.
    void run(const QList<BackfillItem>& batch, QStringList* skipped);

    // Empties the index (of one project when given), for a rebuild.
    void clear(std::optional<int> projectID = std::nullopt);

    // The projects of documents, found by walking up the outline (one statement per level).
    QHash<int, int> projectsOf(const QList<int>& documentIDs);

    // Things per batch at least; a batch goes on to the end of its block of keys.
    static constexpr int BatchSize = 200;

private:
    // The bodies of documents from the site's store (missing ones are left out).
    QHash<int, StoredBody> readBodies(const QList<int>& documentIDs);

    Database& m_db;
    const SiteSettings& m_site;
};

// Runs a whole backfill: `progress` is told how far it came after each batch (done, total) and
// answers false to stop after that batch. Answers whether it reached the end.
bool backfillAll(Backfill& backfill, const QList<BackfillItem>& items, QStringList* skipped,
                 const std::function<bool(int done, int total)>& progress);

} // namespace Search
