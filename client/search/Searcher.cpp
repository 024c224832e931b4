/*
 * Answers a parsed query from an index kept in the database, in which each term has packed lists
 * of the things that contain it. The query first becomes plans of keys, whose postings are loaded
 * and intersected in memory to give scored candidates. These are then checked in batches by SQL
 * against the phrase streams and the live rows, until one more than the limit has passed. Last
 * come the names, paths and snippets of the results that stay. Rights are applied twice: by
 * project on the candidates, and for messages by recipient in the SQL.
 */
#include "search/Searcher.h"

#include "db/Query.h"
#include "projects/Rights.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace Search {
namespace {

// One thing a result must contain: a term, or the beginning of one.
struct Key {
    QString text;
    bool prefix = false;
};

// What one word or phrase of the query asks for.
struct TermPlan {
    QList<Key> keys;
    QString needle; // when its pieces must stand together: what the token stream must contain
    QList<PairKey> pairs; // the word pairs in it that the index keeps (none for CJK runs and a prefix)
    bool exclude = false;
};

// Plans come out in the order of the query's terms, and each piece gives at least one key, so a
// wanted term cannot end up without a key to look for.
QList<TermPlan> planOf(const SearchQuery& query)
{
    QList<TermPlan> out;
    for (const QueryTerm& t : query.terms) {
        TermPlan plan;
        plan.exclude = t.exclude;
        for (qsizetype k = 0; k < t.pieces.size(); ++k) {
            const Piece& p = t.pieces[k];
            if (!p.cjk) {
                // The star belongs to the last piece only: e-mai* gives the whole word e and the
                // beginning mai.
                plan.keys.append({p.text, t.prefix && k == t.pieces.size() - 1});
                continue;
            }
            const QStringList pairs = queryPairs(p);
            if (pairs.isEmpty())
                plan.keys.append({p.text, true}); // one character: any pair it begins, or a run's last
            for (const QString& pair : pairs)
                plan.keys.append({pair, false});
        }
        if (t.needsAdjacency()) {
            plan.needle = streamNeedle(t.pieces, t.prefix && !t.pieces.last().cjk);
            for (qsizetype k = 0; k + 1 < t.pieces.size(); ++k) {
                // True for the last pair of a term with a star: with three pieces that is k = 1.
                // Its second word is unfinished, so the pair cannot be looked up by its full text.
                const bool prefix = t.prefix && k + 2 == t.pieces.size();
                if (!t.pieces[k].cjk && !t.pieces[k + 1].cjk && !prefix)
                    plan.pairs << pairKey(t.pieces[k].text, t.pieces[k + 1].text);
            }
        }
        out << plan;
    }
    return out;
}

// Puts the kind in the upper 32 bits and the id in the lower, so equal ids of different kinds stay
// apart: kind 2, id 5 gives 8589934597. The casts to quint32 keep a negative number from spreading
// into the other half.
quint64 thingKey(int kind, int id)
{
    return quint64(quint32(kind)) << 32 | quint32(id);
}

// The list goes into the statement as it is, which works because it holds nothing but numbers.
// Callers must not pass an empty list: "in ()" is a syntax error in MySQL.
QString keyList(const QList<int>& keys)
{
    QStringList l;
    for (int k : keys)
        l << QString::number(k);
    return l.join(',');
}

QString likePattern(const QString& prefix)
{
    QString p = prefix;
    // The escape sign must be doubled first, or the signs put before % and _ would be doubled too.
    // The prefix a_b becomes a|_b%, which matches a real underscore and not just any character.
    p.replace(QLatin1Char('|'), QLatin1String("||"))
        .replace(QLatin1Char('%'), QLatin1String("|%"))
        .replace(QLatin1Char('_'), QLatin1String("|_"));
    return p + QLatin1Char('%');
}

struct Candidate {
    int kind;
    int id;
    int projectID;
    double score;
};

// Where a thing's best match is likely to be, so that only that part of a long text is fetched: the
// query's rarest whole word.
QString excerptAnchor(const QList<TermPlan>& plans, const QHash<QString, qsizetype>& df)
{
    QString best;
    qsizetype bestDf = -1;
    for (const TermPlan& p : plans) {
        if (p.exclude)
            continue;
        for (const Key& k : p.keys) {
            const qsizetype d = df.value(k.text, 0);
            // On a tie the earlier key stays, and a key that found nothing counts as 0.
            if (bestDf < 0 || d < bestDf) {
                best = k.text;
                bestDf = d;
            }
        }
    }
    return best;
}

} // namespace

// Expects at least one term that is not excluded, as parseQuery makes sure of. It can end early
// with outcome.problem set and no results: for an unknown project, or for a prefix that too many
// words share.
SearchOutcome Searcher::run(const SearchQuery& query, int limit)
{
    SearchOutcome outcome;
    limit = std::max(limit, 1);
    const QList<TermPlan> plans = planOf(query);
    const bool admin = Rights::isAdministrator(m_session);

    // The projects the user may see, the one the query names, and about how many things are indexed
    // (the server's estimate: it weighs words by how rare they are).
    QSet<int> visible, named;
    double things = 1;
    {
        // Up to three questions share one statement to save round trips; Source tells the rows
        // apart. The row estimate travels in the ProjectID column, because the parts of a union
        // must have the same columns.
        QStringList parts{QStringLiteral("select 3 as Source, coalesce(max(table_rows), 1) as ProjectID from "
                                         "information_schema.tables where table_schema = database() and "
                                         "lower(table_name) = 'search_entries'")};
        if (!admin)
            parts << QStringLiteral("select 1 as Source, ProjectID from projectmembers where UserName = :user");
        if (!query.project.isEmpty())
            parts << QStringLiteral("select 2 as Source, ProjectID from projects where ProjectName = :project");
        Query q(m_db, parts.join(QLatin1String(" union all ")));
        if (!admin)
            q.bindText("user", m_session.user);
        if (!query.project.isEmpty())
            q.bindText("project", query.project);
        q.open();
        for (; !q.eof(); q.next()) {
            const qint64 source = q.integer("Source");
            // An estimate of 0 is raised to 1, so that the weights below have something to divide.
            if (source == 3)
                things = double(std::max<qint64>(q.integer("ProjectID"), 1));
            else
                (source == 1 ? visible : named).insert(int(q.integer("ProjectID")));
        }
        // A project the user may not see is answered as none, so a search does not tell that it exists.
        if (!admin)
            named.intersect(visible);
        if (!query.project.isEmpty() && named.isEmpty()) {
            outcome.noSuchProject = true;
            outcome.problem = QStringLiteral("No project is named \"%1\".").arg(query.project);
            return outcome;
        }
    }
    // An empty named means here that no project was asked for: a name that matched nothing has
    // already returned above.
    auto mayShow = [&](int projectID) {
        return (admin || visible.contains(projectID)) && (named.isEmpty() || named.contains(projectID));
    };

    // Prefixes become the terms that begin so.
    QHash<QString, QStringList> expansions;
    {
        QStringList prefixes;
        for (const TermPlan& p : plans)
            for (const Key& k : p.keys)
                if (k.prefix && !prefixes.contains(k.text))
                    prefixes << k.text;
        if (!prefixes.isEmpty()) {
            QStringList parts;
            // The brackets give each select its own limit. One term more than allowed is asked
            // for, so that too many can be told from just enough without counting them all.
            for (qsizetype k = 0; k < prefixes.size(); ++k)
                parts << QStringLiteral("(select %1 as P, Term from search_postings where Term like :p%1 escape '|' "
                                        "group by Term limit %2)")
                             .arg(k)
                             .arg(MaxPrefixTerms + 1);
            Query q(m_db, parts.join(QLatin1String(" union all ")));
            for (qsizetype k = 0; k < prefixes.size(); ++k)
                q.bindText(QStringLiteral("p%1").arg(k), likePattern(prefixes[k]));
            q.open();
            for (; !q.eof(); q.next())
                expansions[prefixes[int(q.integer("P"))]] << q.text("Term");
            // Refuses instead of cutting the list: with some of the words left out, the search
            // would miss things without a word about it.
            for (const QString& p : prefixes)
                if (expansions.value(p).size() > MaxPrefixTerms) {
                    outcome.problem =
                        QStringLiteral("Too many words begin with \"%1\": type more of the word before the *.").arg(p);
                    return outcome;
                }
        }
    }
    // A prefix that no indexed term begins with gives an empty list, and so a key without hits;
    // for a wanted term the search then finds nothing.
    auto termsOf = [&](const Key& k) { return k.prefix ? expansions.value(k.text) : QStringList{k.text}; };

    // The postings of every term the query names, and the records of the slots its phrases' word
    // pairs are kept in.
    QHash<QString, QList<Posting>> postings;
    QHash<int, QSet<quint64>> pairHolders; // by slot and hash: the things that may hold such a pair
    // Packs slot and hash into one number, from which a division by PairHashes + 1 gives the slot
    // back. This holds as long as the hash lies between 0 and PairHashes.
    auto pairIndex = [](int slot, int hash) { return slot * (PairHashes + 1) + hash; };
    {
        QStringList terms;
        QSet<QString> seen;
        for (const TermPlan& p : plans)
            for (const Key& k : p.keys)
                for (const QString& t : termsOf(k))
                    if (!seen.contains(t)) {
                        // A term is asked for once: if it stood in two of the statements below,
                        // its postings would be appended twice.
                        seen.insert(t);
                        terms << t;
                    }
        for (const TermPlan& p : plans)
            if (!p.exclude)
                for (const PairKey& k : p.pairs) {
                    // The empty set marks the pair as wanted; records whose hash has no entry here
                    // are passed over when the rows are read.
                    pairHolders.insert(pairIndex(k.slot, k.hash), {});
                    if (!seen.contains(pairTerm(k.slot))) {
                        seen.insert(pairTerm(k.slot));
                        terms << pairTerm(k.slot);
                    }
                }
        // Without a scope all kinds are read. Categories and projects, kinds 3 and 4, can
        // therefore turn up only in a search over everything.
        QString kinds;
        if (query.scope == SearchQuery::Scope::Documents)
            kinds = QStringLiteral(" and Kind = 1");
        else if (query.scope == SearchQuery::Scope::Messages)
            kinds = QStringLiteral(" and Kind = 2");
        // Expanded prefixes can bring in many terms, so they are split up to bound the
        // placeholders of one statement: 2500 terms make three statements, each counting again
        // from :t0.
        constexpr qsizetype TermsPerStatement = 1000;
        for (qsizetype from = 0; from < terms.size(); from += TermsPerStatement) {
            const QStringList chunk = terms.mid(from, TermsPerStatement);
            QStringList names;
            for (qsizetype k = 0; k < chunk.size(); ++k)
                names << QStringLiteral(":t%1").arg(k);
            Query q(m_db, "select Term, Kind, Bucket, Items from search_postings where Term in (" + names.join(", ") +
                              ")" + kinds);
            for (qsizetype k = 0; k < chunk.size(); ++k)
                q.bindText(QStringLiteral("t%1").arg(k), chunk[k]);
            q.open();
            const int cTerm = q.column("Term"), cKind = q.column("Kind"), cBucket = q.column("Bucket"),
                      cItems = q.column("Items");
            for (; !q.eof(); q.next()) {
                const QString term = q.text(cTerm);
                const Kind kind = Kind(q.integer(cKind));
                const int block = int(q.integer(cBucket));
                if (!isPairTerm(term)) {
                    // Appends, because a term's postings are spread over several rows, by kind and
                    // bucket.
                    postings[term] += decodeRecords(kind, block, q.value(cItems).toByteArray());
                    continue;
                }
                // A thing with too many pairs in the slot may hold any of them.
                const int slot = term.mid(1).toInt(nullptr, 16);
                for (const PairPosting& p : decodePairRecords(block, q.value(cItems).toByteArray())) {
                    const quint64 thing = thingKey(int(kind), p.id);
                    if (p.hash == AnyPair) {
                        for (auto it = pairHolders.begin(); it != pairHolders.end(); ++it)
                            if (it.key() / (PairHashes + 1) == slot)
                                it->insert(thing);
                    }
                    else if (const auto it = pairHolders.find(pairIndex(slot, p.hash)); it != pairHolders.end()) {
                        it->insert(thing);
                    }
                }
            }
        }
    }

    // For each key, the things that contain it (any term a prefix stands for), with their best posting.
    QList<QHash<quint64, Posting>> keyHits;
    // Runs parallel to keyHits. Both are filled plan by plan and key by key, and the scoring loop
    // counts k in that same order.
    QList<int> keyOwner; // the plan each key belongs to
    QHash<QString, qsizetype> df;
    for (qsizetype pi = 0; pi < plans.size(); ++pi)
        for (const Key& k : plans[pi].keys) {
            QHash<quint64, Posting> hits;
            for (const QString& t : termsOf(k))
                for (const Posting& p : postings.value(t)) {
                    // The lookup creates an entry for a thing met for the first time, recognised
                    // by its id of 0. Further terms of a prefix raise the count to the highest,
                    // not to the sum: with 3 for calibrate and 5 for calibration, calib* counts 5.
                    Posting& best = hits[thingKey(int(p.kind), p.id)];
                    if (best.id == 0)
                        best = p;
                    best.count = std::max(best.count, p.count);
                    best.inTitle = best.inTitle || p.inTitle;
                }
            df.insert(k.text, hits.size());
            keyHits << hits;
            keyOwner << int(pi);
        }

    // Things with every wanted key, none of a left-out word's keys (phrases left out are checked
    // against the stream below), and in a project the user may see.
    QList<Candidate> candidates;
    {
        // A result must be in the hits of every wanted key, so walking the shortest list loses
        // nothing and costs least. Excluded keys must not be chosen, as their list holds the
        // things to leave out.
        qsizetype smallest = -1;
        for (qsizetype k = 0; k < keyHits.size(); ++k)
            if (!plans[keyOwner[k]].exclude && (smallest < 0 || keyHits[k].size() < keyHits[smallest].size()))
                smallest = k;
        for (auto it = keyHits[smallest].cbegin(); it != keyHits[smallest].cend(); ++it) {
            const Posting& first = it.value();
            if (!mayShow(first.projectID))
                continue;
            bool keep = true;
            double score = 0;
            for (qsizetype pi = 0, k = 0; pi < plans.size() && keep; ++pi) {
                bool all = true; // every key of this plan
                double planScore = 0;
                for (qsizetype n = 0; n < plans[pi].keys.size(); ++n, ++k) {
                    const auto hit = keyHits[k].constFind(it.key());
                    if (hit == keyHits[k].cend()) {
                        all = false;
                        // Goes on instead of breaking off, because k must step over all keys of
                        // this plan to stand at the first key of the next one.
                        continue;
                    }
                    const double df = double(std::max<qsizetype>(keyHits[k].size(), 1));
                    // Rare words weigh more. With 1000 things, a key found in 10 weighs log(101),
                    // about 4.62; a count of 3 makes that about 9.7, and a match in the title
                    // about 32.8. The estimate can be lower than the real number of hits, so the
                    // larger of the two is used and the weight never falls below log(2).
                    const double idf = std::log(1.0 + std::max(things, df) / df);
                    planScore += idf * (1.0 + std::log(double(std::max(hit->count, 1))) + (hit->inTitle ? 5.0 : 0.0));
                }
                if (plans[pi].exclude) {
                    // A left-out word drops the thing here. For a left-out phrase, having all the
                    // words proves nothing yet, so the thing stays in until its stream is checked.
                    keep = !(all && plans[pi].needle.isEmpty());
                }
                else {
                    // A phrase stands only where all its word pairs do.
                    for (const PairKey& pk : plans[pi].pairs)
                        all = all && pairHolders.value(pairIndex(pk.slot, pk.hash)).contains(it.key());
                    keep = all;
                    score += planScore;
                }
            }
            if (keep)
                candidates.append({int(first.kind), first.id, first.projectID, score});
        }
    }
    // Kind and id break ties. No two candidates share both, so the order is fully determined and
    // does not depend on the order of the hash.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.kind != b.kind)
            return a.kind < b.kind;
        return a.id > b.id;
    });

    // The candidates are checked in their order, in growing batches, against what postings cannot
    // tell: phrases, the filters on rows, whether the message reached the user and whether the thing
    // still exists. The same statement brings what a result shows.
    const QString anchor = excerptAnchor(plans, df);
    QStringList needles, excluded;
    // A plan without a needle has been settled by its keys alone and needs no check in the stream.
    for (const TermPlan& p : plans)
        if (!p.needle.isEmpty())
            (p.exclude ? excluded : needles) << p.needle;
    const bool rowFilters = !query.owner.isEmpty() || !query.savedBy.isEmpty() || query.after || query.before;
    QHash<quint64, SearchResult> found;
    QHash<quint64, QPair<int, int>> place; // a document's level and parent
    QList<quint64> order;
    qsizetype next = 0;
    // Each row of a batch costs its excerpt, read from its whole text, and its stream when a phrase
    // is checked in it: without checks that turn candidates away, the first batch asks for no more
    // than are shown. Phrases whose words all pair have had their candidates narrowed to those that
    // hold every pair: nearly all of them hold the phrase too.
    bool narrowed = true;
    for (const TermPlan& p : plans)
        if (!p.exclude && !p.needle.isEmpty())
            narrowed = narrowed && !p.pairs.isEmpty() && p.pairs.size() + 1 == p.keys.size();
    const bool checks = (!needles.isEmpty() && !narrowed) || !excluded.isEmpty() || rowFilters;
    // The one beyond the limit shows whether there are more results. For a limit of 20 the batches
    // are 21, 84, 336 without checks, and 64, 256, 1024 with them.
    qsizetype batch = checks ? std::max<qsizetype>(64, 2 * (limit + 1)) : limit + 1;
    while (next < candidates.size() && order.size() <= limit) {
        const QList<Candidate> part = candidates.mid(next, batch);
        // Must move on before the statement is built, because a batch that leaves nothing to ask
        // goes straight to the next round.
        next += part.size();
        batch *= 4;
        QHash<int, QList<int>> byKind;
        for (const Candidate& c : part)
            byKind[c.kind] << c.id;

        // The placeholders have the same names in every part of the union, so each value is bound
        // once for all of them.
        auto streamChecks = [&](QString& sql) {
            for (qsizetype k = 0; k < needles.size(); ++k)
                sql += QStringLiteral(" and instr(uncompress(e.Tokens), :n%1) > 0").arg(k);
            for (qsizetype k = 0; k < excluded.size(); ++k)
                sql += QStringLiteral(" and instr(uncompress(e.Tokens), :x%1) = 0").arg(k);
        };
        // The column names come from the calls below, while what the user typed is bound as a
        // value. A filter that was not given adds no condition.
        auto rowChecks = [&](QString& sql, const QString& owner, const QString& savedBy, const QString& stamp) {
            if (!query.owner.isEmpty())
                sql += " and " + owner + " = :owner";
            if (!query.savedBy.isEmpty())
                sql += " and " + savedBy + " = :savedBy";
            if (query.after)
                sql += " and " + stamp + " >= :after";
            if (query.before)
                sql += " and " + stamp + " < :before";
        };
        // Starts 300 characters before the anchor and takes 1200: a match at 1000 gives the text
        // from 700 on. When the anchor does not occur, locate answers 0 and greatest brings the
        // start back to 1, the beginning of the text.
        auto excerpt = [](const QString& text) {
            return QStringLiteral("coalesce(substring(%1, greatest(1, locate(:anchor, %1) - 300), 1200), '')").arg(text);
        };
        QStringList parts;
        if (byKind.contains(1)) {
            // The union matches columns by position, so all four selects must list the same
            // columns in the same order. They also use the same names, because any of them can be
            // the first, whose names count. The join drops entries whose document is gone.
            QString sql = "select 1 as Kind, e.ItemID, e.ProjectID, e.ItemID as DocumentID, r.RequirementName as Title, "
                          "r.Owner as Who, r.modified as Stamp, r.Level, r.ParentID, " +
                          excerpt(QStringLiteral("convert(uncompress(e.Body) using utf8mb4)")) +
                          " as Excerpt from search_entries e join requirements r on r.RequirementID = e.ItemID "
                          "where e.Kind = 1 and e.ItemID in (" +
                          keyList(byKind[1]) + ")";
            streamChecks(sql);
            rowChecks(sql, "r.Owner", "r.modifiedBy", "r.modified");
            parts << sql;
        }
        if (byKind.contains(2)) {
            // The row in msg_state is required of administrators too. A message has one writer and
            // no later saver, so owner: and by: both compare m.Name.
            QString sql = "select 2 as Kind, e.ItemID, e.ProjectID, m.RequirementID as DocumentID, m.Subject as Title, "
                          "m.Name as Who, m.created as Stamp, 0 as Level, m.RequirementID as ParentID, " +
                          excerpt(QStringLiteral("m.msg")) +
                          " as Excerpt from search_entries e join req_messages m on m.msgID = e.ItemID where e.Kind = 2 and "
                          "e.ItemID in (" +
                          keyList(byKind[2]) +
                          ") and exists (select 1 from msg_state s where s.msgID = m.msgID and s.username = :user)";
            streamChecks(sql);
            rowChecks(sql, "m.Name", "m.Name", "m.created");
            parts << sql;
        }
        // Names have no saver; a category has no date and no owner.
        if (byKind.contains(3) && !rowFilters) {
            QString sql = "select 3 as Kind, e.ItemID, e.ProjectID, 0 as DocumentID, c.CatagoryName as Title, '' as Who, "
                          "null as Stamp, 1 as Level, 0 as ParentID, '' as Excerpt from search_entries e "
                          "join catagories c on c.CatagoryID = e.ItemID where e.Kind = 3 and e.ItemID in (" +
                          keyList(byKind[3]) + ")";
            streamChecks(sql);
            parts << sql;
        }
        if (byKind.contains(4) && query.savedBy.isEmpty()) {
            QString sql = "select 4 as Kind, e.ItemID, e.ProjectID, 0 as DocumentID, p.ProjectName as Title, "
                          "p.ProjectManager as Who, p.createdate as Stamp, 0 as Level, 0 as ParentID, '' as Excerpt from search_entries e join projects p on p.ProjectID = e.ItemID where e.Kind = 4 and "
                          "e.ItemID in (" +
                          keyList(byKind[4]) + ")";
            streamChecks(sql);
            // The empty column name is never used: this part is built only when no saver is asked
            // for.
            rowChecks(sql, "p.ProjectManager", "", "p.createdate");
            parts << sql;
        }
        // Happens, for example, when a batch holds only categories and a filter on rows is set.
        if (parts.isEmpty())
            continue;
        const QString sql = parts.join(QLatin1String(" union all "));
        Query q(m_db, sql);
        // Which placeholders occur depends on the kinds in this batch: :user stands only in the
        // message part, and :anchor only in those for documents and messages.
        const QStringList used = Query::placeholders(sql);
        auto bindIfUsed = [&](const QString& name, const QVariant& value) {
            if (used.contains(name))
                q.bind(name, value);
        };
        bindIfUsed("anchor", anchor);
        bindIfUsed("user", m_session.user);
        bindIfUsed("owner", query.owner);
        bindIfUsed("savedBy", query.savedBy);
        // Both bounds leave out the day named. after:2024-05-31 becomes from 2024-06-01 00:00 on,
        // and before:2024-05-31 becomes earlier than 2024-05-31 00:00.
        if (query.after)
            bindIfUsed("after", QDateTime(query.after->addDays(1), QTime(0, 0)));
        if (query.before)
            bindIfUsed("before", QDateTime(*query.before, QTime(0, 0)));
        for (qsizetype k = 0; k < needles.size(); ++k)
            bindIfUsed(QStringLiteral("n%1").arg(k), needles[k]);
        for (qsizetype k = 0; k < excluded.size(); ++k)
            bindIfUsed(QStringLiteral("x%1").arg(k), excluded[k]);
        q.open();
        QHash<quint64, SearchResult> rows;
        for (; !q.eof(); q.next()) {
            SearchResult r;
            r.kind = Kind(q.integer("Kind"));
            r.id = int(q.integer("ItemID"));
            r.projectID = int(q.integer("ProjectID"));
            r.documentID = int(q.integer("DocumentID"));
            r.title = q.text("Title");
            r.who = q.text("Who");
            r.when = q.value("Stamp").toDateTime();
            place.insert(thingKey(int(r.kind), r.id), {int(q.integer("Level")), int(q.integer("ParentID"))});
            // Holds the raw excerpt for now; the last loop cuts the real snippet out of it.
            r.snippet.text = q.text("Excerpt");
            rows.insert(thingKey(int(r.kind), r.id), r);
        }
        // The rows of a union come in no promised order, so the batch is walked again in order of
        // score. A candidate without a row has failed a check or no longer exists.
        for (const Candidate& c : part) {
            const quint64 key = thingKey(c.kind, c.id);
            if (!rows.contains(key) || order.size() > limit)
                continue;
            SearchResult r = rows.value(key);
            r.score = c.score;
            found.insert(key, r);
            order << key;
        }
    }
    outcome.more = order.size() > limit;
    if (outcome.more)
        order.resize(limit);

    // The paths: documents up to their category, one statement per level for all results.
    QHash<int, QPair<int, int>> parentOf; // document: level, parent
    QHash<int, QString> topicOf;
    QSet<int> wanted;
    for (quint64 key : order) {
        const SearchResult& r = found[key];
        if (r.kind == Kind::Document) {
            // From level 3 on, the parent is another document; at level 2 and below it is a
            // category. The parents of documents are therefore fetched only for the deeper levels.
            const auto [level, parent] = place.value(key);
            parentOf.insert(r.id, {level, parent});
            topicOf.insert(r.id, r.title);
            if (level > 2)
                wanted.insert(parent);
        }
        else if (r.kind == Kind::Message) {
            wanted.insert(r.documentID);
        }
    }
    // Each round climbs one level. From a result at level 4, the first round reads its parent at
    // level 3 and the second the one at level 2, where it stops. The bound of 100 ends the climb
    // even if the stored levels and parents do not fit together.
    for (int round = 0; round < 100 && !wanted.isEmpty(); ++round) {
        Query q(m_db, "select RequirementID, Level, ParentID, RequirementName from requirements where RequirementID in (" +
                          keyList(wanted.values()) + ")");
        q.open();
        QSet<int> more;
        for (; !q.eof(); q.next()) {
            const int id = int(q.integer("RequirementID"));
            const int level = int(q.integer("Level")), parent = int(q.integer("ParentID"));
            parentOf.insert(id, {level, parent});
            topicOf.insert(id, q.text("RequirementName"));
            if (level > 2 && !parentOf.contains(parent))
                more.insert(parent);
        }
        wanted = more;
    }
    QSet<int> categories, projects;
    // Documents at the top of their branch name the categories; deeper ones reach theirs through
    // their parents.
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it)
        if (it.value().first <= 2)
            categories.insert(it.value().second);
    for (quint64 key : order)
        projects.insert(found[key].projectID);
    QHash<int, QString> categoryName, projectName;
    {
        QStringList parts;
        if (!categories.isEmpty())
            parts << "select 1 as Source, CatagoryID as ID, CatagoryName as Name from catagories where CatagoryID in (" +
                         keyList(categories.values()) + ")";
        if (!projects.isEmpty())
            parts << "select 2 as Source, ProjectID as ID, ProjectName as Name from projects where ProjectID in (" +
                         keyList(projects.values()) + ")";
        // Without results there is nothing to look up, and no statement is sent.
        if (!parts.isEmpty()) {
            Query q(m_db, parts.join(QLatin1String(" union all ")));
            q.open();
            for (; !q.eof(); q.next())
                (q.integer("Source") == 1 ? categoryName : projectName).insert(int(q.integer("ID")), q.text("Name"));
        }
    }
    // The path above a document: its category and parent documents, top first.
    auto pathAbove = [&](int document, bool withItself) {
        QStringList path;
        QSet<int> seen;
        int id = document;
        if (withItself)
            path.prepend(topicOf.value(id));
        // Ends at a document that was not read, and also at one already passed, so parents that
        // form a ring cannot keep it going.
        while (parentOf.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            const auto [level, parent] = parentOf.value(id);
            if (level <= 2) {
                path.prepend(categoryName.value(parent));
                break;
            }
            path.prepend(topicOf.value(parent));
            id = parent;
        }
        return path;
    };

    const SnippetMatcher matcher(query);
    for (quint64 key : order) {
        // Taking the entry out is possible because each key stands in order only once.
        SearchResult r = found.take(key);
        r.projectName = projectName.value(r.projectID);
        if (r.kind == Kind::Document)
            r.path = pathAbove(r.id, false);
        else if (r.kind == Kind::Message)
            r.path = pathAbove(r.documentID, true);
        const QString excerptText = r.snippet.text;
        // Categories and projects select an empty excerpt, so their snippet comes from the title;
        // so does that of a document or message without text.
        r.snippet = excerptText.isEmpty() ? matcher.snippet(r.title) : matcher.snippet(excerptText);
        outcome.results << r;
    }
    return outcome;
}

} // namespace Search
