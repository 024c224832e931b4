#include "search/SearchIndex.h"

#include "db/Errors.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "documents/DocumentStore.h"
#include "richview/Body.h"
#include "richview/BodyFormat.h"
#include "search/Compression.h"
#include "search/TextTerms.h"
#include "search/Tokenizer.h"

#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <future>
#include <list>
#include <optional>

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
                        "  Version    BIGINT       NOT NULL DEFAULT 0,\n"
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
                        "  Items  VARBINARY(24576) NOT NULL DEFAULT '',\n"
                        "  PRIMARY KEY (Term, Kind, Bucket)\n"
                        ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4")},
    };
}

QString indexTablesStatement()
{
    // The tables there, and whether the entries have the column the present layout added last:
    // entries without it were written by an older program.
    return "select lower(table_name) as Name from information_schema.tables where table_schema = database() "
           "and lower(table_name) like 'search\\_%' union all select 'search_entries.version' from "
           "information_schema.columns where table_schema = database() and lower(table_name) = "
           "'search_entries' and lower(column_name) = 'version'";
}

void ensureIndexTables(Database& db)
{
    Query q(db, indexTablesStatement());
    q.open();
    ensureIndexTables(db, q);
}

void ensureIndexTables(Database& db, Query& tables)
{
    QSet<QString> present;
    for (; !tables.eof(); tables.next())
        present.insert(tables.text("Name"));
    const bool versioned = present.contains(QStringLiteral("search_entries.version"));
    const bool older = present.contains(QStringLiteral("search_entries")) && !versioned;
    if (older) {
        // What an older layout holds is rebuilt from the rows, as for a new install.
        for (const TableDefinition& table : indexTables())
            Query(db, "drop table if exists " + table.name).exec();
        present.clear();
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

namespace {
// Appends a paragraph's text; false once the text is long enough.
bool appendParagraph(QString& out, const BodyParagraph& p)
{
    if (!out.isEmpty())
        out += QLatin1Char('\n');
    for (const BodyItem& item : p.items)
        if (item.kind == BodyItem::Kind::Text)
            out += item.text;
        else
            out += QLatin1Char(' '); // a picture parts the words around it
    return out.size() <= MaxIndexedChars;
}
} // namespace

QString bodyText(const Body& body)
{
    QString out;
    for (const BodyParagraph& p : body.paragraphs)
        if (!appendParagraph(out, p))
            break;
    return out.left(MaxIndexedChars);
}

QString bodyText(QByteArrayView bytes)
{
    // Read a paragraph at a time and only as far as the index goes: a large body is not decoded whole.
    QString out;
    Body head;
    if (bytes.isEmpty() || !BodyReader::readHead(bytes, head))
        return out;
    BodyReader::readParagraphs(bytes, head, [&](BodyParagraph& p) { return appendParagraph(out, p); });
    return out.left(MaxIndexedChars);
}

namespace {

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

// The names of the slots' rows, made once.
const QString& slotTerm(int slot)
{
    static const QStringList terms = [] {
        QStringList out;
        for (int s = 0; s < PairSlots; ++s)
            out << pairTerm(s);
        return out;
    }();
    return terms[slot];
}

// A change of one postings row. Adds: a term row takes the thing's record in place of the one it
// had; a pair row takes the records appended (or those of several things new to the index). Drops:
// a term row loses the thing's record; a pair row loses the record given.
struct Change {
    QString term;
    int kind;
    int id;
    QByteArray record;
};

// In key order, so that two writers meet the rows they share in the same order.
void sortChanges(QList<Change>& changes)
{
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        if (const int c = a.term.compare(b.term))
            return c < 0;
        return std::make_tuple(a.kind, a.id / BlockSize, a.id) < std::make_tuple(b.kind, b.id / BlockSize, b.id);
    });
}

// The changes from what a thing held (`before`, -1 for a term it lacked) to what it holds now.
void termChange(const QString& term, int before, int now, const IndexedText& it, QList<Change>& adds,
                QList<Change>& drops)
{
    if (now < 0) {
        if (before >= 0)
            drops.append({term, int(it.kind), it.id, {}});
    }
    else if (now != before) {
        adds.append({term, int(it.kind), it.id, encodeRecord(it.id, now, it.projectID)});
    }
}

// The pair records going from `before` to `now` (both ascending, as TextTerms::pairRecords gives
// them): the new ones of a slot go into its row together.
void pairChanges(const QList<quint32>& before, const QList<quint32>& now, const IndexedText& it, QList<Change>& adds,
                 QList<Change>& drops)
{
    int slot = -1;
    QByteArray added;
    auto addTo = [&](int next) {
        if (!added.isEmpty())
            adds.append({slotTerm(slot), int(it.kind), it.id, added});
        added.clear();
        slot = next;
    };
    for (qsizetype i = 0, j = 0; i < before.size() || j < now.size();) {
        if (j == now.size() || (i < before.size() && before[i] < now[j])) {
            drops.append(
                {slotTerm(int(before[i] >> 11)), int(it.kind), it.id, pairRecord(it.id, int(before[i] & 0x7FF))});
            ++i;
        }
        else if (i == before.size() || now[j] < before[i]) {
            if (int(now[j] >> 11) != slot)
                addTo(int(now[j] >> 11));
            appendPairRecord(added, it.id, int(now[j] & 0x7FF));
            ++j;
        }
        else {
            ++i;
            ++j;
        }
    }
    addTo(-1);
}

// The new Items of a postings row that an insert meets already there: a term row's record of the
// thing is replaced where it stands (found by its first bytes), or appended when the row lacks one;
// a pair row takes the records appended. Rows are never read here and other things' records stay as
// they are. A record replaced in place leaves the rest of the row's bytes where they were, so the
// server logs only the change instead of the moved tail of a common word's long row.
QString mergedItems()
{
    return QStringLiteral("if(ascii(Term) = 32, concat(Items, values(Items)), "
                          "if(locate(substr(values(Items), 1, %1), Items) = 0, concat(Items, values(Items)), "
                          "insert(Items, locate(substr(values(Items), 1, %1), Items), %2, values(Items))))")
        .arg(RecordKeySize)
        .arg(RecordSize);
}

// Adds or replaces records (see mergedItems()).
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
        sql += " on duplicate key update Items = " + mergedItems();
        Query q(db, sql);
        for (qsizetype k = 0; k < n; ++k) {
            q.bindText(QStringLiteral("t%1").arg(k), adds[from + k].term);
            q.bindBlob(QStringLiteral("r%1").arg(k), adds[from + k].record);
        }
        q.execLater(); // with the transaction's next statement
    }
}

// Takes records out: reads the rows, drops the records and writes the rows back (or deletes them when
// nothing is left in them).
void dropRecords(Database& db, const QList<Change>& drops)
{
    if (drops.isEmpty())
        return;
    // What to drop per term and block: a term row's records by their things' keys, a pair row's whole.
    QHash<QString, QHash<BlockKey, QSet<QByteArray>>> wanted;
    for (const Change& c : drops)
        wanted[c.term][{c.kind, c.id / BlockSize}].insert(isPairTerm(c.term) ? c.record : recordKey(c.id));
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
            const QSet<QByteArray>& patterns = t->value(key);
            const bool pairs = isPairTerm(term);
            const int size = pairs ? PairRecordSize : RecordSize, match = pairs ? PairRecordSize : RecordKeySize;
            const QByteArray items = q.value(cItems).toByteArray();
            QByteArray kept;
            for (qsizetype i = 0; i + size <= items.size(); i += size)
                if (!patterns.contains(items.mid(i, match)))
                    kept += items.mid(i, size);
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
            w.execLater();
        }
        if (!rewritten.isEmpty()) {
            Query d(db, "delete" + where + " and Items = ''");
            for (qsizetype k = 0; k < chunk.size(); ++k)
                d.bindText(QStringLiteral("t%1").arg(k), chunk[k]);
            d.execLater();
        }
    }
}

void writeChanges(Database& db, QList<Change>& adds, QList<Change>& drops)
{
    sortChanges(adds);
    sortChanges(drops);
    dropRecords(db, drops);
    mergeRecords(db, adds);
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

// A new mark for an entry's content: the entry's Version says whether it still holds what a
// workstation wrote.
qint64 newVersion()
{
    return qint64(QRandomGenerator::global()->generate64());
}

// A thing as this workstation indexed it: its text by lines with each line's part of the token
// stream, and its terms and pairs.
struct Known {
    quint64 opening = 0; // the connection's Database::openingSerial() when it was written
    Kind kind = Kind::Document;
    int id = 0;
    qint64 version = 0;
    int projectID = 0;
    int documentID = 0;
    QString title, titleStream;
    QStringList lines, lineStreams;
    TextTerms terms;

    // The token stream's lines: the title's and the text's that have words.
    QStringList streamLines() const
    {
        QStringList out;
        for (const QString& s : lineStreams)
            if (!s.isEmpty())
                out << s;
        if (!titleStream.isEmpty())
            out.prepend(titleStream);
        return out;
    }
    QString stream() const { return streamLines().join(QLatin1Char('\n')); }

    // The stream and the text compressed for the entry: of the parts compressed for the last save,
    // those whose lines are unchanged are taken as they are.
    PartedText streamParts, textParts;
    QByteArray compressedStream() { return streamParts.compress(streamLines()); }
    QByteArray compressedText() { return textParts.compress(lines); }
};

Known analysed(const IndexedText& it)
{
    Known k;
    k.kind = it.kind;
    k.id = it.id;
    k.projectID = it.projectID;
    k.documentID = it.documentID;
    k.title = it.title;
    const auto add = [&k](const QList<Piece>& line) { k.terms.addLine(line); };
    k.titleStream = tokenStream(it.title, add);
    k.terms.setTitle(it.title);
    k.lines = it.text.split(QLatin1Char('\n'));
    k.lineStreams.reserve(k.lines.size());
    for (const QString& line : std::as_const(k.lines))
        k.lineStreams << tokenStream(line, add);
    return k;
}

// The documents this workstation wrote last, newest first: a save of one of them again cuts only
// its changed lines into words and writes only what changed, as long as its entry still holds the
// version written here.
std::list<Known>& knownTexts()
{
    static std::list<Known> known;
    return known;
}

std::optional<Known> takeKnown(const Database& db, Kind kind, int id)
{
    std::list<Known>& known = knownTexts();
    for (auto it = known.begin(); it != known.end(); ++it)
        if (it->opening == db.openingSerial() && it->kind == kind && it->id == id) {
            Known k = std::move(*it);
            known.erase(it);
            return k;
        }
    return std::nullopt;
}

void keepKnown(Known&& k)
{
    constexpr std::size_t Kept = 4;
    // A long text would hold tens of megabytes between saves; its next save reads the entry instead.
    constexpr qsizetype KeptChars = 1 << 20;
    std::list<Known>& known = knownTexts();
    // A transaction run again keeps its document a second time.
    known.remove_if([&k](const Known& o) { return o.opening == k.opening && o.kind == k.kind && o.id == k.id; });
    qsizetype chars = 0;
    for (const QString& line : k.lines)
        chars += line.size();
    if (chars > KeptChars)
        return;
    known.push_front(std::move(k));
    while (known.size() > Kept)
        known.pop_back();
}

// Brings what this workstation wrote of a document (`known`) up to the item's text and title, cutting
// only the changed lines into words, and gives the records that change. False, with nothing changed,
// when the item has moved to another project or document since.
bool diffKnown(const IndexedText& item, Known& known, QList<Change>& adds, QList<Change>& drops)
{
    if (item.projectID != known.projectID || item.documentID != known.documentID)
        return false;
    TextTerms::Before before;
    if (item.title != known.title) {
        known.terms.add(known.titleStream, -1, &before);
        known.titleStream = tokenStream(item.title);
        known.terms.add(known.titleStream, 1, &before);
        known.terms.setTitle(item.title, &before);
        known.title = item.title;
    }
    // The lines between the unchanged ones at the start and at the end are cut into words again.
    const QStringList lines = item.text.split(QLatin1Char('\n'));
    const qsizetype was = known.lines.size(), now = lines.size();
    qsizetype head = 0, tail = 0;
    while (head < was && head < now && known.lines[head] == lines[head])
        ++head;
    while (tail < was - head && tail < now - head && known.lines[was - 1 - tail] == lines[now - 1 - tail])
        ++tail;
    const QStringList replaced = known.lineStreams.mid(head, was - tail - head);
    QStringList added;
    for (qsizetype k = head; k < now - tail; ++k)
        added << tokenStream(lines[k]);
    // Within those, the words around the change (a line grows as it is typed).
    const QString from = replaced.join(QLatin1Char('\n')), to = added.join(QLatin1Char('\n'));
    const auto [gone, come] = changedParts(from, to);
    known.terms.add(gone, -1, &before);
    known.terms.add(come, 1, &before);
    known.lineStreams = known.lineStreams.mid(0, head) + added + known.lineStreams.mid(was - tail);
    known.lines = lines;

    for (auto it = before.weights.cbegin(); it != before.weights.cend(); ++it)
        termChange(it.key(), it.value(), known.terms.weight(it.key()), item, adds, drops);
    QList<int> touched = before.pairSlots.keys();
    std::sort(touched.begin(), touched.end());
    QList<quint32> had, has;
    for (const int slot : touched) {
        for (const int h : before.pairSlots.value(slot))
            had << (quint32(slot) << 11 | quint32(h));
        for (const int h : known.terms.pairHashes(slot))
            has << (quint32(slot) << 11 | quint32(h));
    }
    pairChanges(had, has, item, adds, drops);
    return true;
}

QString textLiteral(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("''") : "_utf8mb4 X'" + QString::fromLatin1(text.toUtf8().toHex()) + "'";
}

QString bytesLiteral(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QStringLiteral("''") : "X'" + QString::fromLatin1(bytes.toHex()) + "'";
}

// Statements that write a document's entry as `now` holds it (its version, its compressed token stream
// and text) and the records that changed since version `was`, to be sent in one text: the entry
// changes only while it holds `was`, and the records only once it holds the new version, so the
// server decides the check and a workstation that lost the race to another writes nothing; the first
// (the entry's update) changed a row when the entry took the new version. The entry's title and texts are the SQL given (placeholders, or literals); the records go as literals,
// being small and many.
QStringList guardedWrite(const IndexedText& item, qint64 now, qint64 was, QList<Change> adds, QList<Change> drops,
                         const QString& title, const QString& tokens, const QString& body)
{
    const int kind = int(item.kind);
    QStringList out;
    out << QStringLiteral("update search_entries set Title = %6, Stamp = %1, Tokens = %7, Body = %8, "
                          "Version = %2 where Kind = %3 and ItemID = %4 and Version = %5")
               .arg(stampSource(item))
               .arg(now)
               .arg(kind)
               .arg(item.id)
               .arg(was)
               .arg(title, tokens, body);
    const QString held =
        QStringLiteral("exists (select 1 from search_entries where Kind = %1 and ItemID = %2 and Version = %3)")
            .arg(kind)
            .arg(item.id)
            .arg(now);
    const QString rows = QStringLiteral(" where Kind = %1 and Bucket = %2 and Term in (").arg(kind).arg(item.id / BlockSize);
    // In key order, as the other writers take them.
    sortChanges(adds);
    sortChanges(drops);
    // A term row loses the thing's record, found by its first bytes; a pair row the records given.
    // Rows left empty go.
    for (qsizetype from = 0; from < drops.size(); from += RowsPerStatement) {
        QStringList terms, all;
        QMap<QString, QStringList> pairs;
        for (const Change& c : drops.mid(from, RowsPerStatement)) {
            if (isPairTerm(c.term))
                pairs[textLiteral(c.term)] << bytesLiteral(c.record);
            else
                terms << textLiteral(c.term);
            all << textLiteral(c.term);
        }
        if (!terms.isEmpty())
            out << QStringLiteral("update search_postings set Items = insert(Items, locate(%1, Items), %2, '')")
                           .arg(bytesLiteral(recordKey(item.id)))
                           .arg(RecordSize) +
                       rows + terms.join(", ") + ") and " + held;
        if (!pairs.isEmpty()) {
            QString cases;
            for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
                QString items = QStringLiteral("Items");
                for (const QString& record : it.value())
                    items = QStringLiteral("replace(%1, %2, '')").arg(items, record);
                cases += " when " + it.key() + " then " + items;
            }
            out << "update search_postings set Items = case Term" + cases + " else Items end" + rows +
                       pairs.keys().join(", ") + ") and " + held;
        }
        all.removeDuplicates();
        out << "delete from search_postings" + rows + all.join(", ") + ") and Items = '' and " + held;
    }
    for (qsizetype from = 0; from < adds.size(); from += RowsPerStatement) {
        QStringList values;
        for (const Change& c : adds.mid(from, RowsPerStatement))
            values << QStringLiteral("select %1%2, %3%4, %5%6, %7%8")
                          .arg(textLiteral(c.term), values.isEmpty() ? QStringLiteral(" as t") : QString())
                          .arg(c.kind)
                          .arg(values.isEmpty() ? QStringLiteral(" as k") : QString())
                          .arg(c.id / BlockSize)
                          .arg(values.isEmpty() ? QStringLiteral(" as b") : QString())
                          .arg(bytesLiteral(c.record), values.isEmpty() ? QStringLiteral(" as i") : QString());
        out << "insert into search_postings (Term, Kind, Bucket, Items) select t, k, b, i from (" +
                   values.join(" union all ") + ") v where " + held + " on duplicate key update Items = " +
                   mergedItems();
    }
    return out;
}

QString entryTitle(const IndexedText& item)
{
    return item.title.isNull() ? QStringLiteral("") : item.title.left(255);
}

// Whether the entry took the new version, from a run whose last statements were guardedWrite()'s.
bool entryHeld(const Query& ran, qsizetype statements)
{
    const QList<int>& each = ran.rowsAffectedEach();
    return each.size() >= statements && each[each.size() - statements] == 1;
}

// Writes a document's entry and the records that changed since version `was` in one round trip (see
// guardedWrite()). False, with nothing written, when its entry holds something else by now (another
// workstation wrote it, or it is gone).
bool sendKnown(Database& db, const IndexedText& item, const Known& now, qint64 was, const QByteArray& tokens,
               const QByteArray& body, const QList<Change>& adds, const QList<Change>& drops)
{
    const QStringList statements = guardedWrite(item, now.version, was, adds, drops, QStringLiteral(":Title"),
                                                QStringLiteral(":Tokens"), QStringLiteral(":Body"));
    Query q(db);
    q.bindText("Title", entryTitle(item));
    q.bindBlob("Tokens", tokens);
    q.bindBlob("Body", body);
    q.execAll(statements);
    return entryHeld(q, statements.size());
}

// Writes a document from what this workstation wrote of it last; false, with nothing written, when
// that is stale.
bool putKnown(Database& db, const IndexedText& item, Known& known)
{
    const qint64 was = known.version;
    QList<Change> adds, drops;
    if (!diffKnown(item, known, adds, drops))
        return false;
    known.version = newVersion();
    return sendKnown(db, item, known, was, known.compressedStream(), known.compressedText(), adds, drops);
}

// The worker thread of PreparedBody, one kept for good: its compression stream is set up once.
QThreadPool& preparingThread()
{
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(once);
    return pool;
}

} // namespace

struct PreparedBody::Work {
    quint64 opening = 0;
    IndexedText item;          // its text is the body's, once worked out
    QByteArray bytes;          // the body as saved
    std::optional<Known> from; // what this workstation wrote of the document last
    // Worked out on the worker:
    Known now;                 // the new text's terms, with a new version
    std::optional<qint64> was; // the version `now` was worked out from, when `from` served
    QByteArray tokens, body;   // compressed
    QList<Change> adds, drops; // from `was` to `now`
    QStringList statements;    // that write them, when `was` is known (guardedWrite())
    std::shared_future<void> done;

    void run()
    {
        Body decoded;
        // The body was just written from the editor: it reads. An empty value is an empty document.
        if (!bytes.isEmpty() && BodyReader::read(bytes, decoded))
            item.text = bodyText(decoded);
        if (from) {
            const qint64 version = from->version;
            if (diffKnown(item, *from, adds, drops)) {
                now = std::move(*from);
                was = version;
            }
            from.reset();
        }
        if (!was)
            now = analysed(item);
        now.opening = opening;
        now.version = newVersion();
        tokens = now.compressedStream();
        body = now.compressedText();
        // With the values in the text, the save's thread has nothing left to make of them.
        if (was)
            statements = guardedWrite(item, now.version, *was, adds, drops, textLiteral(entryTitle(item)),
                                      bytesLiteral(tokens), bytesLiteral(body));
    }
};

PreparedBody::PreparedBody(const Database& db, int documentID, int projectID, const QString& topic,
                           const QByteArray& body)
    : m_work(std::make_shared<Work>())
{
    m_work->opening = db.openingSerial();
    m_work->item = {Kind::Document, documentID, projectID, documentID, topic, {}};
    m_work->bytes = body;
    m_work->from = takeKnown(db, Kind::Document, documentID);
    auto task = std::make_shared<std::packaged_task<void()>>([work = m_work] { work->run(); });
    m_work->done = task->get_future().share();
    preparingThread().start([task] { (*task)(); });
}

PreparedBody::~PreparedBody()
{
    // The worker holds the work until it is done; waiting keeps it from outliving the save.
    m_work->done.wait();
}

const PreparedBody::Work* PreparedBody::result(int documentID, int projectID, const QString& topic,
                                               const QByteArray& body) const
{
    const Work& w = *m_work;
    if (w.item.id != documentID || w.item.projectID != projectID || w.item.title != topic || w.bytes != body)
        return nullptr;
    w.done.get(); // the worker's error, if any, is the save's
    return &w;
}

std::optional<IndexStatements> IndexWriter::statementsOf(const PreparedBody::Work& w)
{
    if (!w.was)
        return std::nullopt;
    IndexStatements s;
    s.statements = w.statements;
    s.work = &w;
    return s;
}

std::optional<IndexStatements> IndexWriter::statementsFor(int documentID, int projectID, const QString& topic,
                                                          const QByteArray& body, const PreparedBody& prepared)
{
    const PreparedBody::Work* w = prepared.result(documentID, projectID, topic, body);
    return w ? statementsOf(*w) : std::nullopt;
}

void IndexWriter::statementsSent(const IndexStatements& sent, const Query& ran)
{
    if (entryHeld(ran, sent.statements.size())) {
        keepKnown(Known(sent.work->now));
        return;
    }
    // Its entry holds what another workstation wrote.
    putAll({sent.work->item}, true, sent.work);
}

void IndexWriter::put(const IndexedText& item)
{
    runInTransaction(m_db, [&] {
        if (item.kind == Kind::Document) {
            std::optional<Known> known = takeKnown(m_db, item.kind, item.id);
            if (known && putKnown(m_db, item, *known)) {
                keepKnown(std::move(*known));
                return;
            }
        }
        putAll({item}, item.kind == Kind::Document);
    });
}

void IndexWriter::putAll(const QList<IndexedText>& given)
{
    putAll(given, false);
}

void IndexWriter::putAll(const QList<IndexedText>& given, bool remember, const PreparedBody::Work* ready)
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
        // What the index held of them: the records to take out or change follow from it.
        QHash<QPair<int, int>, QPair<QString, QString>> before; // title and token stream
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
                              {q.text("Title"), QString::fromUtf8(q.value("Tokens").toByteArray())});
        }
        QList<Change> adds, drops;
        // Records of things new to the index go into a row together: one per term and block.
        QHash<RowKey, QByteArray> fresh;
        QHash<BlockKey, QList<QByteArray>> freshPairs; // by slot
        QList<QByteArray> tokens, bodies;              // compressed
        QList<qint64> versions;
        std::optional<Known> kept;
        for (const IndexedText& it : items) {
            // What the worker made of a saved body stands for it.
            const bool isReady = ready && it.kind == ready->item.kind && it.id == ready->item.id;
            Known now = isReady ? ready->now : analysed(it);
            // Messages keep their text in their own row; a document's body is kept for snippets.
            tokens << (isReady ? ready->tokens : compressText(now.stream()));
            bodies << (isReady ? ready->body : compressText(it.kind == Kind::Document ? it.text : QString()));
            versions << (isReady ? ready->now.version : newVersion());
            const int kind = int(it.kind), block = it.id / BlockSize;
            const auto old = before.constFind({kind, it.id});
            if (old == before.cend()) {
                for (auto c = now.terms.counts().cbegin(); c != now.terms.counts().cend(); ++c)
                    appendRecord(fresh[{c.key(), kind, block}], it.id, now.terms.weight(c.key()), it.projectID);
                QList<QByteArray>& rows = freshPairs[{kind, block}];
                if (rows.isEmpty())
                    rows.resize(PairSlots);
                for (const quint32 r : now.terms.pairRecords())
                    appendPairRecord(rows[r >> 11], it.id, int(r & 0x7FF));
            }
            else {
                TextTerms was;
                was.add(old->second, 1);
                was.setTitle(old->first);
                for (auto c = now.terms.counts().cbegin(); c != now.terms.counts().cend(); ++c)
                    termChange(c.key(), was.weight(c.key()), now.terms.weight(c.key()), it, adds, drops);
                for (auto c = was.counts().cbegin(); c != was.counts().cend(); ++c)
                    if (!now.terms.counts().contains(c.key()))
                        termChange(c.key(), was.weight(c.key()), -1, it, adds, drops);
                pairChanges(was.pairRecords(), now.terms.pairRecords(), it, adds, drops);
            }
            if (remember) {
                now.opening = m_db.openingSerial();
                now.version = versions.last();
                kept = std::move(now);
            }
        }
        for (auto f = fresh.cbegin(); f != fresh.cend(); ++f)
            adds.append({f.key().term, f.key().kind, f.key().block * BlockSize, f.value()});
        for (auto f = freshPairs.cbegin(); f != freshPairs.cend(); ++f)
            for (int slot = 0; slot < PairSlots; ++slot)
                if (!f.value()[slot].isEmpty())
                    adds.append({slotTerm(slot), f.key().kind, f.key().block * BlockSize, f.value()[slot]});
        writeChanges(m_db, adds, drops);

        // The entries, several per statement as far as their texts allow.
        constexpr qint64 BytesPerStatement = 8000000;
        for (qsizetype from = 0; from < items.size();) {
            QStringList rows;
            QList<qsizetype> in;
            qint64 bytes = 0;
            while (from < items.size() && (in.isEmpty() || bytes < BytesPerStatement)) {
                const IndexedText& it = items[from];
                rows << QStringLiteral("(%1, %2, %3, %4, :Title%5, %6, %7, :Tokens%5, :Body%5)")
                            .arg(int(it.kind))
                            .arg(it.id)
                            .arg(it.projectID)
                            .arg(it.documentID)
                            .arg(in.size())
                            .arg(stampSource(it))
                            .arg(versions[from]);
                bytes += tokens[from].size() + bodies[from].size();
                in << from++;
            }
            Query q(m_db,
                    "insert into search_entries (Kind, ItemID, ProjectID, DocumentID, Title, Stamp, Version, Tokens, "
                    "Body) values " +
                        rows.join(", ") +
                        " on duplicate key update ProjectID = values(ProjectID), DocumentID = values(DocumentID), "
                        "Title = values(Title), Stamp = values(Stamp), Version = values(Version), "
                        "Tokens = values(Tokens), Body = values(Body)");
            // A null text would be bound as NULL.
            auto text = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
            for (qsizetype k = 0; k < in.size(); ++k) {
                const IndexedText& it = items[in[k]];
                q.bindText(QStringLiteral("Title%1").arg(k), text(it.title.left(255)));
                q.bindBlob(QStringLiteral("Tokens%1").arg(k), tokens[in[k]]);
                q.bindBlob(QStringLiteral("Body%1").arg(k), bodies[in[k]]);
            }
            q.execLater();
        }
        if (kept)
            keepKnown(std::move(*kept));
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
        // Their terms and pairs come from their token streams, a few hundred things at a time (a
        // project's streams together could take much memory).
        constexpr qsizetype ThingsPerRead = 200;
        for (qsizetype from = 0; from < things.size(); from += ThingsPerRead) {
            QMap<int, QList<int>> byKind;
            for (const auto& [kind, id] : things.mid(from, ThingsPerRead))
                byKind[kind] << id;
            QStringList conditions;
            for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
                conditions << QStringLiteral("(Kind = %1 and ItemID in (%2))").arg(it.key()).arg(keyList(it.value()));
            QList<Change> drops;
            Query q(m_db, "select Kind, ItemID, uncompress(Tokens) as Tokens from search_entries where " +
                              conditions.join(" or "));
            q.open();
            for (; !q.eof(); q.next()) {
                const int kind = int(q.integer("Kind")), id = int(q.integer("ItemID"));
                TextTerms terms;
                terms.add(QString::fromUtf8(q.value("Tokens").toByteArray()), 1);
                for (auto it = terms.counts().cbegin(); it != terms.counts().cend(); ++it)
                    drops.append({it.key(), kind, id, {}});
                for (const quint32 r : terms.pairRecords())
                    drops.append({slotTerm(int(r >> 11)), kind, id, pairRecord(id, int(r & 0x7FF))});
            }
            q.close();
            sortChanges(drops);
            dropRecords(m_db, drops);
        }
        Query(m_db, "delete from search_entries where " + condition).execLater();
    });
}

void IndexWriter::documentSaved(int documentID, int projectID, const QString& topic, const QString& bodyText)
{
    put({Kind::Document, documentID, projectID, documentID, topic, bodyText.left(MaxIndexedChars)});
}

void IndexWriter::documentSaved(int documentID, int projectID, const QString& topic, const QByteArray* body,
                                const PreparedBody* prepared)
{
    if (const PreparedBody::Work* w =
            body && prepared ? prepared->result(documentID, projectID, topic, *body) : nullptr) {
        runInTransaction(m_db, [&] {
            if (const std::optional<IndexStatements> s = statementsOf(*w)) {
                Query q(m_db);
                q.execAll(s->statements);
                statementsSent(*s, q);
                return;
            }
            // The document is new to this workstation.
            putAll({w->item}, true, w);
        });
        return;
    }
    IndexedText item{Kind::Document, documentID, projectID, documentID, topic, {}};
    if (body) {
        // The body was just written from the editor: it reads. An empty value is an empty document.
        item.text = bodyText(*body);
        put(item);
        return;
    }
    runInTransaction(m_db, [&] {
        // A topic-only save keeps the indexed body: the one written here, while the entry still
        // holds it, or else the one in the entry; a document never indexed has its body read.
        if (std::optional<Known> known = takeKnown(m_db, Kind::Document, documentID)) {
            item.text = known->lines.join(QLatin1Char('\n'));
            if (putKnown(m_db, item, *known)) {
                keepKnown(std::move(*known));
                return;
            }
        }
        Query q(m_db, "select uncompress(Body) as Body from search_entries where Kind = 1 and ItemID = " +
                          QString::number(documentID));
        q.open();
        if (!q.eof()) {
            item.text = QString::fromUtf8(q.value("Body").toByteArray());
        }
        else {
            q.close();
            const StoredBody stored = DocumentStore(m_db, m_site).readBody(documentID);
            item.text = stored.state == StoredBody::State::Found ? bodyText(stored.body) : QString();
        }
        put(item);
    });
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

void IndexWriter::projectCreated(int projectID, const QString& name, const QList<QPair<int, QString>>& catagories)
{
    QList<IndexedText> items{{Kind::Project, projectID, projectID, 0, name, {}}};
    for (const auto& [id, catagoryName] : catagories)
        items.append({Kind::Category, id, projectID, 0, catagoryName, {}});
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
