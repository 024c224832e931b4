/*
 * Brings the search index in line with the tables it is built from. pending() compares the source
 * rows with the index entries and lists what is missing, outdated or gone; backfillAll() cuts that
 * list into batches and hands them to run(), which applies each batch in a transaction through an
 * IndexWriter. For documents, run() needs two helpers: projectsOf() finds the project by walking
 * up the tree, and readBodies() fetches the stored text. The list has to stay sorted by kind and
 * key as pending() leaves it, since the batches are cut at key blocks. clear() empties the index,
 * whole or for one project.
 */
#include "search/Backfill.h"

#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "documents/DocumentStore.h"
#include "richview/BodyFormat.h"

#include <QHash>
#include <QSet>

namespace Search {
namespace {

// An empty list would lead to "in ()", which is not valid SQL, so at least one key has to be
// passed.
QString keyList(const QList<int>& keys)
{
    QStringList l;
    for (int k : keys)
        l << QString::number(k);
    return l.join(',');
}

} // namespace

// Walks from each document up to level 2, whose parent is a category, and takes the project from
// the category's row. Say document 30 is at level 4 under 20, 20 at level 3 under 10, and 10 at
// level 2 with parent 5: three statements read the rows, and the way ends at category 5. A
// document whose way breaks off, or whose category has no row, is absent from the result.
QHash<int, int> Backfill::projectsOf(const QList<int>& documentIDs)
{
    // Every document on the way up, one level per statement: its level and parent.
    QHash<int, QPair<int, int>> parentOf;
    QSet<int> wanted(documentIDs.cbegin(), documentIDs.cend());
    // One statement reads the next step up for all documents together, so the number of statements
    // follows the depth of the tree and not the number of documents. The limit of 200 bounds the
    // loop on a deeper tree.
    for (int round = 0; round < 200 && !wanted.isEmpty(); ++round) {
        Query q(m_db, "select RequirementID, Level, ParentID from requirements where RequirementID in (" +
                          keyList(wanted.values()) + ")");
        q.open();
        QSet<int> next;
        for (; !q.eof(); q.next()) {
            const int id = int(q.integer("RequirementID")), level = int(q.integer("Level")),
                      parent = int(q.integer("ParentID"));
            parentOf.insert(id, {level, parent});
            // At level 2 or less the parent is a category's key, which must not be looked up as a
            // document. A parent already read is not asked for again, so rows that point at each
            // other in a circle also come to an end.
            if (level > 2 && !parentOf.contains(parent))
                next.insert(parent);
        }
        wanted = next;
    }
    // Each document's category: the parent of the first document on its way at level 2.
    QHash<int, int> categoryOf;
    QSet<int> categories;
    // This second walk runs over the collected rows only, without further statements.
    for (int id : documentIDs) {
        QSet<int> seen; // rows whose parents run in a circle end the way
        int at = id;
        while (parentOf.contains(at) && !seen.contains(at)) {
            seen.insert(at);
            const auto [level, parent] = parentOf.value(at);
            if (level <= 2) {
                categoryOf.insert(id, parent);
                categories.insert(parent);
                break;
            }
            at = parent;
        }
    }
    QHash<int, int> out;
    if (categories.isEmpty())
        return out;
    Query q(m_db,
            "select CatagoryID, ProjectID from catagories where CatagoryID in (" + keyList(categories.values()) + ")");
    q.open();
    QHash<int, int> projectOfCategory;
    for (; !q.eof(); q.next())
        projectOfCategory.insert(int(q.integer("CatagoryID")), int(q.integer("ProjectID")));
    for (auto it = categoryOf.cbegin(); it != categoryOf.cend(); ++it)
        if (projectOfCategory.contains(it.value()))
            out.insert(it.key(), projectOfCategory.value(it.value()));
    return out;
}

// A source row is listed when it has no index entry or when its entry no longer fits: documents
// are compared by stamp, categories and projects by name, while messages are listed only when the
// entry is missing. The last part of the union looks the other way and finds entries whose source
// row no longer exists; those come out with gone set.
QList<BackfillItem> Backfill::pending(std::optional<int> projectID)
{
    // Compared as stored: a rename that only changes case is a rename.
    Query q(m_db,
            "select 1 as Kind, r.RequirementID as ID, 0 as Gone from requirements r left join search_entries e on "
            "e.Kind = 1 and e.ItemID = r.RequirementID where e.ItemID is null or e.Stamp <> r.modified "
            "union all select 2, m.msgID, 0 from req_messages m left join search_entries e on e.Kind = 2 and "
            "e.ItemID = m.msgID where e.ItemID is null "
            "union all select 3, c.CatagoryID, 0 from catagories c left join search_entries e on e.Kind = 3 and "
            "e.ItemID = c.CatagoryID where e.ItemID is null or binary e.Title <> binary c.CatagoryName "
            "union all select 4, p.ProjectID, 0 from projects p left join search_entries e on e.Kind = 4 and "
            "e.ItemID = p.ProjectID where e.ItemID is null or binary e.Title <> binary p.ProjectName "
            "union all select e.Kind, e.ItemID, 1 from search_entries e where "
            "(e.Kind = 1 and not exists (select 1 from requirements r where r.RequirementID = e.ItemID)) or "
            "(e.Kind = 2 and not exists (select 1 from req_messages m where m.msgID = e.ItemID)) or "
            "(e.Kind = 3 and not exists (select 1 from catagories c where c.CatagoryID = e.ItemID)) or "
            "(e.Kind = 4 and not exists (select 1 from projects p where p.ProjectID = e.ItemID))");
    q.open();
    QList<BackfillItem> out;
    for (; !q.eof(); q.next())
        out.append({Kind(q.integer("Kind")), int(q.integer("ID")), q.integer("Gone") != 0});
    // By kind and key: a batch then fills whole blocks of the postings.
    std::sort(out.begin(), out.end(), [](const BackfillItem& a, const BackfillItem& b) {
        return std::make_pair(int(a.kind), a.id) < std::make_pair(int(b.kind), b.id);
    });
    if (!projectID)
        return out;

    // Only the project's: messages, categories and entries know their project; documents are walked up.
    QList<int> documents;
    for (const BackfillItem& it : out)
        if (it.kind == Kind::Document && !it.gone)
            documents << it.id;
    // Deleted documents are left out of the walk, as they have no row to start from; the project
    // noted in their index entry decides for them below.
    const QHash<int, int> projects = projectsOf(documents);
    // Each row read here belongs to the wanted project, so what counts is whether a key is in the
    // map at all; the -1 used below stands for absent. Entries cover items that are gone, and the
    // message and category tables cover rows not indexed yet.
    QHash<QPair<int, int>, int> known;
    {
        Query k(m_db,
                "select Kind, ItemID, ProjectID from search_entries where ProjectID = " + QString::number(*projectID) +
                    " union all select 2, msgID, ProjectID from req_messages where ProjectID = " +
                    QString::number(*projectID) +
                    " union all select 3, CatagoryID, ProjectID from catagories where ProjectID = " +
                    QString::number(*projectID));
        k.open();
        for (; !k.eof(); k.next())
            known.insert({int(k.integer("Kind")), int(k.integer("ItemID"))}, int(k.integer("ProjectID")));
    }
    QList<BackfillItem> mine;
    for (const BackfillItem& it : out) {
        const QPair<int, int> key{int(it.kind), it.id};
        const bool ours = it.kind == Kind::Project                ? it.id == *projectID
                          : it.kind == Kind::Document && !it.gone ? projects.value(it.id) == *projectID
                                                                  : known.value(key, -1) == *projectID;
        if (ours)
            mine << it;
    }
    return mine;
}

// Answers the stored bodies by document, from files or from the database as the site is set up.
// From the database, a document without a body row gets no entry, and one whose bytes cannot be
// parsed gets the state Unreadable along with the reader's error.
QHash<int, StoredBody> Backfill::readBodies(const QList<int>& documentIDs)
{
    QHash<int, StoredBody> out;
    if (m_site.documentsAsFiles) {
        DocumentStore store(m_db, m_site);
        for (int id : documentIDs)
            out.insert(id, store.readBody(id));
        return out;
    }
    // Bodies go up to 16 MB each: they are fetched together only as far as their sizes allow.
    QList<QPair<int, qint64>> sizes;
    {
        Query q(m_db, "select RequirementID, length(Document) as Size from req_objects where RequirementID in (" +
                          keyList(documentIDs) + ") order by RequirementID, ObjectID");
        q.open();
        QSet<int> seen;
        for (; !q.eof(); q.next()) {
            const int id = int(q.integer("RequirementID"));
            // Rows of one document come in ObjectID order, so the size kept is that of its first
            // body row, the same row whose body is used below.
            if (!seen.contains(id))
                sizes.append({id, q.integer("Size")});
            seen.insert(id);
        }
    }
    constexpr qint64 BytesPerStatement = 16000000;
    for (qsizetype from = 0; from < sizes.size();) {
        QList<int> group;
        qint64 bytes = 0;
        // The first body of a group is taken whatever its size, or one above the limit would keep
        // the loop from advancing. Sizes of 9, 6 and 5 million give two groups: 9 + 6 = 15 fits,
        // adding 5 would make 20, so the third body gets a statement of its own.
        while (from < sizes.size() && (group.isEmpty() || bytes + sizes[from].second <= BytesPerStatement)) {
            bytes += sizes[from].second;
            group << sizes[from++].first;
        }
        Query q(m_db, "select RequirementID, Document from req_objects where RequirementID in (" + keyList(group) +
                          ") order by ObjectID");
        q.open();
        for (; !q.eof(); q.next()) {
            const int id = int(q.integer("RequirementID"));
            if (out.contains(id))
                continue; // the first body row counts, as when the document is loaded
            StoredBody body;
            const QByteArray bytes = q.bytes("Document");
            // Zero bytes count as Found without being parsed: that is a document with no text, not
            // a damaged one.
            body.state = bytes.isEmpty() || BodyReader::read(bytes, body.body, &body.error)
                             ? StoredBody::State::Found
                             : StoredBody::State::Unreadable;
            out.insert(id, body);
        }
    }
    return out;
}

// Applies one batch as a whole: index entries of vanished rows are removed, then the current
// contents of the other items are read and put in together. The batch carries only kinds and keys,
// so a row deleted since pending() returns nothing from the selects here and is not put in.
void Backfill::run(const QList<BackfillItem>& batch, QStringList* skipped)
{
    QHash<int, QList<int>> byKind, goneByKind;
    for (const BackfillItem& it : batch)
        (it.gone ? goneByKind : byKind)[int(it.kind)] << it.id;
    IndexWriter writer(m_db, m_site);
    // Run again whole when refused: the lines for what could not be read are the last run's.
    const QStringList unreadable = runInTransaction(m_db, [&] {
        QStringList unreadable;
        for (auto it = goneByKind.cbegin(); it != goneByKind.cend(); ++it)
            writer.remove(Kind(it.key()), it.value());

        QList<IndexedText> items;
        if (byKind.contains(1)) {
            const QList<int> ids = byKind[1];
            const QHash<int, int> projects = projectsOf(ids);
            // Locked, so that a save of one of them waits for this batch (or this batch for the save):
            // the index never ends up with an older body than the row's.
            Query q(m_db, "select RequirementID, RequirementName from requirements where RequirementID in (" +
                              keyList(ids) + ") for update");
            q.openLatest();
            QList<QPair<int, QString>> documents;
            for (; !q.eof(); q.next())
                documents.append({int(q.integer("RequirementID")), q.text("RequirementName")});
            q.close();
            const QHash<int, StoredBody> bodies = readBodies(ids);
            for (const auto& [id, topic] : documents) {
                // value() answers 0 when no project was found, so such a document is indexed under
                // project 0 and not left out.
                IndexedText t{Kind::Document, id, projects.value(id), id, topic, {}};
                const StoredBody body = bodies.value(id);
                if (body.state == StoredBody::State::Found)
                    t.text = bodyText(body.body);
                else if (body.state == StoredBody::State::Unreadable)
                    unreadable << QStringLiteral("Document %1 \"%2\": %3").arg(id).arg(topic, body.error);
                // An unreadable document is passed on as well, with its name and an empty text;
                // only its body is missing from the index, and the line in unreadable tells why.
                items << t;
            }
        }
        if (byKind.contains(2)) {
            Query q(m_db, "select msgID, ProjectID, RequirementID, Subject, msg from req_messages where msgID in (" +
                              keyList(byKind[2]) + ")");
            q.open();
            for (; !q.eof(); q.next())
                items.append({Kind::Message, int(q.integer("msgID")), int(q.integer("ProjectID")),
                              int(q.integer("RequirementID")), q.text("Subject"), q.text("msg")});
        }
        if (byKind.contains(3)) {
            Query q(m_db, "select CatagoryID, ProjectID, CatagoryName from catagories where CatagoryID in (" +
                              keyList(byKind[3]) + ")");
            q.open();
            // The 0 takes the place of the document number, which a category does not have.
            for (; !q.eof(); q.next())
                items.append({Kind::Category,
                              int(q.integer("CatagoryID")),
                              int(q.integer("ProjectID")),
                              0,
                              q.text("CatagoryName"),
                              {}});
        }
        if (byKind.contains(4)) {
            Query q(m_db,
                    "select ProjectID, ProjectName from projects where ProjectID in (" + keyList(byKind[4]) + ")");
            q.open();
            // A project is its own project, so its key fills both the item and the project number.
            for (; !q.eof(); q.next())
                items.append({Kind::Project,
                              int(q.integer("ProjectID")),
                              int(q.integer("ProjectID")),
                              0,
                              q.text("ProjectName"),
                              {}});
        }
        writer.putAll(items);
        return unreadable;
    });
    // Reached only once the transaction has gone through, so a run that fails with an exception
    // adds no lines. Appending keeps the lines of earlier batches in the caller's list.
    if (skipped)
        *skipped << unreadable;
}

// For one project the writer removes its part in a single transaction. Without a project both
// index tables are emptied directly, outside a common transaction, so a failure midway leaves part
// of the work done.
void Backfill::clear(std::optional<int> projectID)
{
    if (projectID) {
        runInTransaction(m_db, [&] { IndexWriter(m_db, m_site).projectDeleted(*projectID); });
        return;
    }
    for (const char* table : {"search_postings", "search_entries"}) {
        try {
            Query(m_db, QStringLiteral("truncate table %1").arg(QLatin1String(table))).exec();
        }
        catch (const DatabaseError&) {
            // Without the right to truncate: in parts, each its own transaction.
            for (;;) {
                // Small parts keep each transaction short on a large table. With 45000 rows the
                // statements delete 20000, 20000, 5000 and then 0, and the 0 ends the loop. An
                // error in one of these deletes goes on to the caller.
                Query q(m_db, QStringLiteral("delete from %1 limit 20000").arg(QLatin1String(table)));
                q.exec();
                if (q.rowsAffected() == 0)
                    break;
            }
        }
    }
}

// Runs all items batch by batch and reports after each one. The answer is true when everything was
// done and false when progress stopped the work early; an empty list answers true without calling
// progress. An exception from a batch ends the loop, while the batches before it stay applied.
bool backfillAll(Backfill& backfill, const QList<BackfillItem>& items, QStringList* skipped,
                 const std::function<bool(int done, int total)>& progress)
{
    const int total = int(items.size());
    // A batch ends with a block of keys: each postings row is then written once by one batch.
    auto block = [&](int k) { return std::make_pair(int(items[k].kind), items[k].id / BlockSize); };
    for (int done = 0; done < total;) {
        int end = done + 1;
        // BatchSize is a minimum here: a batch grows past it until the next item lies in another
        // block or is of another kind. With a batch size of 2 and blocks of 100, the documents 98,
        // 101, 150 and 201 give a first batch of 98, 101 and 150, because 101 and 150 share block
        // 1, and 201 in block 2 starts the next.
        while (end < total && (end - done < Backfill::BatchSize || block(end) == block(end - 1)))
            ++end;
        backfill.run(items.mid(done, end - done), skipped);
        done = end;
        // A stop asked for after the last batch still answers true, as nothing was left to do.
        // Batches already run are kept, each having had its own transaction.
        if (progress && !progress(done, total))
            return done >= total;
    }
    return true;
}

} // namespace Search
