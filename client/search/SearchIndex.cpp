#include "search/SearchIndex.h"

#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "documents/DocumentStore.h"
#include "richview/Body.h"
#include "richview/BodyFormat.h"
#include "search/Tokenizer.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>

namespace Search {

QList<TableDefinition> indexTables()
{
    return {
        {QStringLiteral("search_entries"),
         QStringLiteral("CREATE TABLE search_entries (\n"
                        "  Kind       TINYINT      NOT NULL,\n"
                        "  ItemID     INT          NOT NULL,\n"
                        "  ProjectID  INT          NOT NULL DEFAULT 0,\n"
                        "  DocumentID INT          NOT NULL DEFAULT 0,\n"
                        "  Title      VARCHAR(255) NOT NULL DEFAULT '',\n"
                        "  Stamp      DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                        "  Tokens     MEDIUMBLOB   NOT NULL DEFAULT (''),\n"
                        "  Body       MEDIUMBLOB   NOT NULL DEFAULT (''),\n"
                        "  PRIMARY KEY (Kind, ItemID),\n"
                        "  KEY search_entries_project (ProjectID),\n"
                        "  KEY search_entries_document (DocumentID)\n"
                        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")},
        {QStringLiteral("search_postings"),
         QStringLiteral("CREATE TABLE search_postings (\n"
                        "  Term   VARCHAR(60)    CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,\n"
                        "  Kind   TINYINT        NOT NULL,\n"
                        "  Bucket INT            NOT NULL,\n"
                        "  Items  VARBINARY(7200) NOT NULL DEFAULT '',\n"
                        "  PRIMARY KEY (Term, Kind, Bucket)\n"
                        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")},
    };
}

void ensureIndexTables(Database& db)
{
    QSet<QString> present;
    {
        Query q(db, "select lower(table_name) as Name from information_schema.tables where table_schema = database() "
                    "and lower(table_name) like 'search\\_%'");
        q.open();
        for (; !q.eof(); q.next())
            present.insert(q.text("Name"));
    }
    constexpr int TableExists = 1050; // another workstation logging in just made it
    for (const TableDefinition& table : indexTables()) {
        if (present.contains(table.name))
            continue;
        try {
            Query create(db, table.createStatement);
            create.exec();
        }
        catch (const DatabaseError& e) {
            if (e.code() != TableExists)
                throw;
        }
    }
}

// A record: the thing's place in its block (the low seven bits with the high bit set, the only bytes
// with it set, so a record starts there and is found again by its first two bytes alone; then the
// eighth bit), the weight, and the project in seven-bit groups.
QByteArray recordKey(int id)
{
    const int offset = id % BlockSize;
    QByteArray k(RecordKeySize, '\0');
    k[0] = char(0x80 | (offset & 0x7F));
    k[1] = char(offset >> 7);
    return k;
}

QByteArray encodeRecord(int id, int weight, int projectID)
{
    QByteArray r;
    appendRecord(r, id, weight, projectID);
    return r;
}

void appendRecord(QByteArray& to, int id, int weight, int projectID)
{
    const int offset = id % BlockSize;
    const char r[RecordSize] = {char(0x80 | (offset & 0x7F)),  char(offset >> 7),
                                char(weight & 0x7F),           char(projectID & 0x7F),
                                char((projectID >> 7) & 0x7F), char((projectID >> 14) & 0x7F),
                                char((projectID >> 21) & 0x7F)};
    to.append(r, RecordSize);
}

QList<Posting> decodeRecords(Kind kind, int block, const QByteArray& items)
{
    QList<Posting> out;
    const auto* b = reinterpret_cast<const unsigned char*>(items.constData());
    const qsizetype n = items.size();
    for (qsizetype i = 0; i < n;) {
        if (!(b[i] & 0x80) || i + RecordSize > n) {
            ++i;
            continue;
        }
        bool whole = true;
        for (int k = 1; k < RecordSize; ++k)
            whole = whole && !(b[i + k] & 0x80);
        if (!whole) {
            ++i;
            continue;
        }
        Posting p;
        p.kind = kind;
        p.id = block * BlockSize + ((b[i] & 0x7F) | (b[i + 1] << 7));
        p.count = b[i + 2] & 0x3F;
        p.inTitle = b[i + 2] & 0x40;
        for (int k = 0; k < 4; ++k)
            p.projectID |= int(b[i + 3 + k]) << (7 * k);
        out << p;
        i += RecordSize;
    }
    return out;
}

int postingWeight(int count, bool inTitle)
{
    return std::min(count, 63) | (inTitle ? 0x40 : 0);
}

QString bodyText(const Body& body)
{
    QString out;
    for (const BodyParagraph& p : body.paragraphs) {
        if (!out.isEmpty())
            out += QLatin1Char('\n');
        for (const BodyItem& item : p.items)
            if (item.kind == BodyItem::Kind::Text)
                out += item.text;
            else
                out += QLatin1Char(' '); // a picture parts the words around it
        if (out.size() > MaxIndexedChars)
            break;
    }
    return out.left(MaxIndexedChars);
}

namespace {

using Weights = QHash<QString, int>;

// The weights of a thing's terms, from its title and its token stream (title first).
Weights weightsOf(const QString& title, const QString& stream)
{
    QHash<QString, int> counts;
    QSet<QString> inTitle;
    for (const Piece& p : pieces(title))
        for (const QString& t : indexTerms(p))
            inTitle.insert(t);
    for (const Piece& p : streamPieces(stream)) {
        if (!p.cjk) {
            ++counts[p.text];
            continue;
        }
        for (const QString& t : indexTerms(p))
            ++counts[t];
    }
    Weights out;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        out.insert(it.key(), postingWeight(it.value(), inTitle.contains(it.key())));
    return out;
}

// A thing's token stream and its terms' weights, in one pass over its text.
QString analyse(const QString& title, const QString& text, Weights& weights)
{
    QHash<QString, int> counts;
    QSet<QString> inTitle;
    auto count = [&](const Piece& p) {
        if (!p.cjk) {
            ++counts[p.text];
            return;
        }
        for (const QString& t : indexTerms(p))
            ++counts[t];
    };
    const QString head = tokenStream(title, [&](const Piece& p) {
        count(p);
        for (const QString& t : indexTerms(p))
            inTitle.insert(t);
    });
    const QString rest = tokenStream(text, count);
    weights.clear();
    weights.reserve(counts.size());
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        weights.insert(it.key(), postingWeight(it.value(), inTitle.contains(it.key())));
    return head.isEmpty() || rest.isEmpty() ? head + rest : head + QLatin1Char('\n') + rest;
}

// Rows per statement: long enough to keep round trips few, short enough for the packet limit.
constexpr qsizetype RowsPerStatement = 1000;

struct BlockKey {
    int kind;
    int block;
    friend bool operator==(const BlockKey& a, const BlockKey& b) { return a.kind == b.kind && a.block == b.block; }
};
size_t qHash(const BlockKey& k, size_t seed = 0)
{
    return ::qHash(qint64(k.kind) << 32 | quint32(k.block), seed);
}

// A postings row's key.
struct RowKey {
    QString term;
    int kind;
    int block;
    friend bool operator==(const RowKey& a, const RowKey& b)
    {
        return a.kind == b.kind && a.block == b.block && a.term == b.term;
    }
};
size_t qHash(const RowKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.term, k.kind, k.block);
}

struct Change {
    QString term;
    int kind;
    int id;
    QByteArray record; // its record, or the records of several things of one block; none: it goes
};

// Adds or replaces records: the server takes out the thing's old record (found by its lead byte) and
// appends the new one, so rows are never read here and other things' records stay as they are.
void mergeRecords(Database& db, const QList<Change>& adds)
{
    for (qsizetype from = 0; from < adds.size(); from += RowsPerStatement) {
        const qsizetype n = std::min(RowsPerStatement, adds.size() - from);
        QString sql = QStringLiteral("insert into search_postings (Term, Kind, Bucket, Items) values ");
        for (qsizetype k = 0; k < n; ++k) {
            const Change& c = adds[from + k];
            sql += QStringLiteral("%1(:t%2, %3, %4, :r%2)")
                       .arg(k ? QStringLiteral(", ") : QString())
                       .arg(k)
                       .arg(c.kind)
                       .arg(c.id / BlockSize);
        }
        sql +=
            QStringLiteral(" on duplicate key update Items = concat(insert(Items, locate(substr(values(Items), 1, %1), "
                           "Items), %2, ''), values(Items))")
                .arg(RecordKeySize)
                .arg(RecordSize);
        Query q(db, sql);
        for (qsizetype k = 0; k < n; ++k) {
            q.bindText(QStringLiteral("t%1").arg(k), adds[from + k].term);
            q.bindBlob(QStringLiteral("r%1").arg(k), adds[from + k].record);
        }
        q.exec();
    }
}

// Takes records out: reads the rows, drops the things' records and writes the rows back (or deletes
// them when nothing is left in them).
void dropRecords(Database& db, const QList<Change>& drops)
{
    if (drops.isEmpty())
        return;
    // The records to drop per term and block, by their keys.
    QHash<QString, QHash<BlockKey, QSet<QByteArray>>> wanted;
    for (const Change& c : drops)
        wanted[c.term][{c.kind, c.id / BlockSize}].insert(recordKey(c.id));
    const QStringList terms = wanted.keys();
    for (qsizetype from = 0; from < terms.size(); from += RowsPerStatement) {
        const QStringList chunk = terms.mid(from, RowsPerStatement);
        QSet<int> kinds, blocks;
        for (const QString& t : chunk)
            for (auto it = wanted[t].cbegin(); it != wanted[t].cend(); ++it) {
                kinds.insert(it.key().kind);
                blocks.insert(it.key().block);
            }
        auto list = [](const QSet<int>& s) {
            QStringList l;
            for (int v : s)
                l << QString::number(v);
            return l.join(',');
        };
        QString where = QStringLiteral(" from search_postings where Kind in (%1) and Bucket in (%2) and Term in (")
                            .arg(list(kinds), list(blocks));
        for (qsizetype k = 0; k < chunk.size(); ++k)
            where += (k ? QStringLiteral(", :t") : QStringLiteral(":t")) + QString::number(k);
        where += QLatin1Char(')');
        // The rows are written back whole: on a cluster they must be the latest.
        Query q(db, "select Term, Kind, Bucket, Items" + where + " for update");
        for (qsizetype k = 0; k < chunk.size(); ++k)
            q.bindText(QStringLiteral("t%1").arg(k), chunk[k]);
        q.openLatest();
        struct Row {
            QString term;
            int kind, block;
            QByteArray items;
        };
        QList<Row> rewritten;
        const int cTerm = q.column("Term"), cKind = q.column("Kind"), cBucket = q.column("Bucket"),
                  cItems = q.column("Items");
        for (; !q.eof(); q.next()) {
            const QString term = q.text(cTerm);
            const BlockKey key{int(q.integer(cKind)), int(q.integer(cBucket))};
            const auto t = wanted.constFind(term);
            if (t == wanted.cend() || !t->contains(key))
                continue;
            const QSet<QByteArray>& keys = t->value(key);
            const QByteArray items = q.value(cItems).toByteArray();
            QByteArray kept;
            for (qsizetype i = 0; i + RecordSize <= items.size(); i += RecordSize)
                if (!keys.contains(items.mid(i, RecordKeySize)))
                    kept += items.mid(i, RecordSize);
            if (kept != items)
                rewritten.append({term, key.kind, key.block, kept});
        }
        q.close();
        for (qsizetype at = 0; at < rewritten.size(); at += RowsPerStatement) {
            const qsizetype n = std::min(RowsPerStatement, rewritten.size() - at);
            QString up = QStringLiteral("insert into search_postings (Term, Kind, Bucket, Items) values ");
            for (qsizetype k = 0; k < n; ++k)
                up += QStringLiteral("%1(:t%2, %3, %4, :r%2)")
                          .arg(k ? QStringLiteral(", ") : QString())
                          .arg(k)
                          .arg(rewritten[at + k].kind)
                          .arg(rewritten[at + k].block);
            up += QStringLiteral(" on duplicate key update Items = values(Items)");
            Query w(db, up);
            for (qsizetype k = 0; k < n; ++k) {
                w.bindText(QStringLiteral("t%1").arg(k), rewritten[at + k].term);
                w.bindBlob(QStringLiteral("r%1").arg(k), rewritten[at + k].items);
            }
            w.exec();
        }
        if (!rewritten.isEmpty()) {
            Query d(db, "delete" + where + " and Items = ''");
            for (qsizetype k = 0; k < chunk.size(); ++k)
                d.bindText(QStringLiteral("t%1").arg(k), chunk[k]);
            d.exec();
        }
    }
}

// A text as the server's compress() writes it (the length, four bytes low first, then the zlib
// stream), so that its uncompress() reads it back; made here at the fastest level, which takes a
// fraction of the server's time for nearly the same size.
QByteArray compressed(const QString& text)
{
    if (text.isEmpty())
        return QByteArray("");
    QByteArray z = qCompress(text.toUtf8(), 1);
    std::swap(z[0], z[3]); // qCompress puts the length high byte first
    std::swap(z[1], z[2]);
    return z;
}

QString stampSource(const IndexedText& item)
{
    const QString id = QString::number(item.id);
    switch (item.kind) {
    case Kind::Document:
        return "coalesce((select modified from requirements where RequirementID = " + id + "), now())";
    case Kind::Message:
        return "coalesce((select created from req_messages where msgID = " + id + "), now())";
    default:
        return QStringLiteral("now()");
    }
}

QString keyList(const QList<int>& keys)
{
    QStringList l;
    for (int k : keys)
        l << QString::number(k);
    return l.join(',');
}

} // namespace

void IndexWriter::put(const IndexedText& item)
{
    putAll({item});
}

void IndexWriter::putAll(const QList<IndexedText>& given)
{
    // A thing named twice is written as it was named last.
    QList<IndexedText> items;
    {
        QSet<QPair<int, int>> seen;
        for (auto it = given.crbegin(); it != given.crend(); ++it)
            if (!seen.contains({int(it->kind), it->id})) {
                seen.insert({int(it->kind), it->id});
                items.prepend(*it);
            }
    }
    if (items.isEmpty())
        return;
    runInTransaction(m_db, [&] {
        // What the index held of them: the terms to take out or change follow from it.
        QHash<QPair<int, int>, Weights> before;
        {
            QStringList conditions;
            QMap<int, QList<int>> byKind;
            for (const IndexedText& it : items)
                byKind[int(it.kind)] << it.id;
            for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
                conditions << QStringLiteral("(Kind = %1 and ItemID in (%2))").arg(it.key()).arg(keyList(it.value()));
            Query q(m_db, "select Kind, ItemID, Title, uncompress(Tokens) as Tokens from search_entries where " +
                              conditions.join(" or ") + " for update");
            q.openLatest();
            for (; !q.eof(); q.next())
                before.insert({int(q.integer("Kind")), int(q.integer("ItemID"))},
                              weightsOf(q.text("Title"), QString::fromUtf8(q.value("Tokens").toByteArray())));
        }
        QList<Change> adds, drops;
        // Records of things new to the index go into a row together: one per term and block.
        QHash<RowKey, QByteArray> fresh;
        QList<QString> streams;
        for (const IndexedText& it : items) {
            Weights now;
            streams << analyse(it.title, it.text, now);
            const auto old = before.constFind({int(it.kind), it.id});
            if (old == before.cend()) {
                for (auto w = now.cbegin(); w != now.cend(); ++w)
                    appendRecord(fresh[{w.key(), int(it.kind), it.id / BlockSize}], it.id, w.value(), it.projectID);
                continue;
            }
            for (auto w = now.cbegin(); w != now.cend(); ++w)
                if (old->value(w.key(), -1) != w.value())
                    adds.append({w.key(), int(it.kind), it.id, encodeRecord(it.id, w.value(), it.projectID)});
            for (auto w = old->cbegin(); w != old->cend(); ++w)
                if (!now.contains(w.key()))
                    drops.append({w.key(), int(it.kind), it.id, {}});
        }
        for (auto f = fresh.cbegin(); f != fresh.cend(); ++f)
            adds.append({f.key().term, f.key().kind, f.key().block * BlockSize, f.value()});
        // In key order, so that two writers meet the rows they share in the same order.
        auto order = [](const Change& a, const Change& b) {
            if (const int c = a.term.compare(b.term))
                return c < 0;
            return std::make_tuple(a.kind, a.id / BlockSize, a.id) < std::make_tuple(b.kind, b.id / BlockSize, b.id);
        };
        std::sort(adds.begin(), adds.end(), order);
        std::sort(drops.begin(), drops.end(), order);
        dropRecords(m_db, drops);
        mergeRecords(m_db, adds);

        // The entries, several per statement as far as their texts allow.
        constexpr qint64 BytesPerStatement = 8000000;
        for (qsizetype from = 0; from < items.size();) {
            QStringList rows;
            QList<qsizetype> in;
            qint64 bytes = 0;
            while (from < items.size() && (in.isEmpty() || bytes < BytesPerStatement)) {
                const IndexedText& it = items[from];
                rows << QStringLiteral("(%1, %2, %3, %4, :Title%5, %6, :Tokens%5, :Body%5)")
                            .arg(int(it.kind))
                            .arg(it.id)
                            .arg(it.projectID)
                            .arg(it.documentID)
                            .arg(in.size())
                            .arg(stampSource(it));
                bytes += 3 * (streams[from].size() + (it.kind == Kind::Document ? it.text.size() : 0));
                in << from++;
            }
            Query q(m_db,
                    "insert into search_entries (Kind, ItemID, ProjectID, DocumentID, Title, Stamp, Tokens, Body) "
                    "values " +
                        rows.join(", ") +
                        " on duplicate key update ProjectID = values(ProjectID), DocumentID = values(DocumentID), "
                        "Title = values(Title), Stamp = values(Stamp), Tokens = values(Tokens), Body = values(Body)");
            // A null text would be bound as NULL.
            auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
            for (qsizetype k = 0; k < in.size(); ++k) {
                const IndexedText& it = items[in[k]];
                q.bindText(QStringLiteral("Title%1").arg(k), text(it.title.left(255)));
                q.bindBlob(QStringLiteral("Tokens%1").arg(k), compressed(streams[in[k]]));
                // Messages keep their text in their own row; a document's body is kept for snippets.
                q.bindBlob(QStringLiteral("Body%1").arg(k),
                           compressed(it.kind == Kind::Document ? it.text : QString()));
            }
            q.exec();
        }
    });
}

void IndexWriter::removeWhere(const QString& condition)
{
    runInTransaction(m_db, [&] {
        QList<QPair<int, int>> things;
        {
            Query q(m_db, "select Kind, ItemID from search_entries where " + condition + " for update");
            q.openLatest();
            for (; !q.eof(); q.next())
                things.append({int(q.integer("Kind")), int(q.integer("ItemID"))});
        }
        if (things.isEmpty())
            return;
        // Their terms come from their token streams, a few hundred things at a time (a project's
        // streams together could take much memory).
        constexpr qsizetype ThingsPerRead = 200;
        for (qsizetype from = 0; from < things.size(); from += ThingsPerRead) {
            QMap<int, QList<int>> byKind;
            for (const auto& [kind, id] : things.mid(from, ThingsPerRead))
                byKind[kind] << id;
            QStringList conditions;
            for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
                conditions << QStringLiteral("(Kind = %1 and ItemID in (%2))").arg(it.key()).arg(keyList(it.value()));
            QList<Change> drops;
            Query q(m_db, "select Kind, ItemID, Title, uncompress(Tokens) as Tokens from search_entries where " +
                              conditions.join(" or "));
            q.open();
            for (; !q.eof(); q.next()) {
                const int kind = int(q.integer("Kind")), id = int(q.integer("ItemID"));
                const Weights w = weightsOf(q.text("Title"), QString::fromUtf8(q.value("Tokens").toByteArray()));
                for (auto it = w.cbegin(); it != w.cend(); ++it)
                    drops.append({it.key(), kind, id, {}});
            }
            q.close();
            dropRecords(m_db, drops);
        }
        Query(m_db, "delete from search_entries where " + condition).exec();
    });
}

void IndexWriter::documentSaved(int documentID, int projectID, const QString& topic, const QByteArray* body)
{
    IndexedText item{Kind::Document, documentID, projectID, documentID, topic, {}};
    if (body) {
        Body decoded;
        // The body was just written from the editor: it reads. An empty value is an empty document.
        if (!body->isEmpty() && BodyReader::read(*body, decoded))
            item.text = bodyText(decoded);
    }
    else {
        // A topic-only save keeps the indexed body; a document never indexed has its body read.
        Query q(m_db, "select uncompress(Body) as Body from search_entries where Kind = 1 and ItemID = " +
                          QString::number(documentID));
        q.open();
        if (!q.eof()) {
            item.text = QString::fromUtf8(q.value("Body").toByteArray());
        }
        else {
            q.close();
            const StoredBody stored = DocumentStore(m_db, m_site).readBody(documentID);
            if (stored.state == StoredBody::State::Found)
                item.text = bodyText(stored.body);
        }
    }
    put(item);
}

void IndexWriter::messagePosted(int msgID, int projectID, int documentID, const QString& subject, const QString& text)
{
    put({Kind::Message, msgID, projectID, documentID, subject, text});
}

void IndexWriter::categorySaved(int catagoryID, int projectID, const QString& name)
{
    put({Kind::Category, catagoryID, projectID, 0, name, {}});
}

void IndexWriter::projectSaved(int projectID, const QString& name)
{
    put({Kind::Project, projectID, projectID, 0, name, {}});
}

void IndexWriter::projectCreated(int projectID, const QString& name)
{
    QList<IndexedText> items{{Kind::Project, projectID, projectID, 0, name, {}}};
    Query q(m_db, "select CatagoryID, CatagoryName from catagories where ProjectID = " + QString::number(projectID));
    q.open();
    for (; !q.eof(); q.next())
        items.append({Kind::Category, int(q.integer("CatagoryID")), projectID, 0, q.text("CatagoryName"), {}});
    putAll(items);
}

void IndexWriter::documentsDeleted(const QList<int>& documentIDs)
{
    if (documentIDs.isEmpty())
        return;
    for (qsizetype from = 0; from < documentIDs.size(); from += RowsPerStatement) {
        const QString keys = keyList(documentIDs.mid(from, RowsPerStatement));
        removeWhere(QStringLiteral("(Kind = 1 and ItemID in (%1)) or (Kind = 2 and DocumentID in (%1))").arg(keys));
    }
}

void IndexWriter::categoryDeleted(int catagoryID, const QList<int>& documentIDs)
{
    runInTransaction(m_db, [&] {
        removeWhere(QStringLiteral("Kind = 3 and ItemID = %1").arg(catagoryID));
        documentsDeleted(documentIDs);
    });
}

void IndexWriter::remove(Kind kind, const QList<int>& ids)
{
    for (qsizetype from = 0; from < ids.size(); from += RowsPerStatement)
        removeWhere(QStringLiteral("Kind = %1 and ItemID in (%2)")
                        .arg(int(kind))
                        .arg(keyList(ids.mid(from, RowsPerStatement))));
}

void IndexWriter::projectDeleted(int projectID)
{
    removeWhere(QStringLiteral("ProjectID = %1").arg(projectID));
}

} // namespace Search
