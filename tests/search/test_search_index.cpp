// The index and the search against the real server: what a search finds, in which order, with
// whose rights, and that the index follows every change exactly.
#include "SearchSite.h"

#include "db/Transaction.h"
#include "documents/DocumentStore.h"
#include "search/Backfill.h"
#include "search/TextTerms.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <memory>

using namespace Search;

namespace {
// A session holds just a name and a role. What Bob and Carol may see comes from the member and
// reader rows of the site, while the administrator's role reaches projects that do not list him.
const Session Admin = SearchSite::user("ADMIN", "ADMIN");
const Session Bob = SearchSite::user("BOB");
const Session Carol = SearchSite::user("CAROL");

// Every record of the postings table, as "term kind id weight project" lines (a word pair's as
// "slot kind id pair hash"), sorted.
QStringList postingLines(const TestDatabase& db)
{
    QSqlQuery q(db.connection());
    q.exec("select Term, Kind, Bucket, Items from search_postings");
    QStringList out;
    while (q.next()) {
        const QString term = q.value(0).toString();
        // Pair terms have records of another layout, so the term must be tested before its bytes
        // are decoded.
        if (isPairTerm(term)) {
            for (const PairPosting& p : decodePairRecords(q.value(2).toInt(), q.value(3).toByteArray()))
                out << QString("%1 %2 %3 pair %4").arg(term).arg(q.value(1).toInt()).arg(p.id).arg(p.hash);
            continue;
        }
        // A row packs many records, and an id can be told only together with the row's bucket.
        // Count and title mark are put back into one weight, so a difference in either shows up in
        // the line.
        for (const Posting& p : decodeRecords(Kind(q.value(1).toInt()), q.value(2).toInt(), q.value(3).toByteArray()))
            out << QString("%1 %2 %3 %4 %5")
                       .arg(term)
                       .arg(int(p.kind))
                       .arg(p.id)
                       .arg(postingWeight(p.count, p.inTitle))
                       .arg(p.projectID);
    }
    // The query asks for no order, so the lines are sorted to make two readings comparable.
    out.sort();
    return out;
}

// Every entry with its texts as the server reads them back.
QStringList entryLines(const TestDatabase& db)
{
    QSqlQuery q(db.connection());
    q.exec("select Kind, ItemID, ProjectID, DocumentID, Title, uncompress(Tokens), uncompress(Body) from "
           "search_entries order by Kind, ItemID");
    QStringList out;
    while (q.next()) {
        QStringList fields;
        for (int k = 0; k < 7; ++k)
            fields << q.value(k).toString();
        out << fields.join('|');
    }
    return out;
}
} // namespace

// The finds, snippet and rights tests share one site; the others that need data make their own. Qt
// Test runs the slots in the order declared, and rights() must stay after finds(): it adds a
// message about the budget dated now, which the query "budget after:2024-03-10" would otherwise
// find.
class TestSearchIndex : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void finds_data();
    void finds();
    void snippetsAndPaths();
    void ranking();
    void rights();
    void followsChanges();
    void postingsMatchARebuild();
    void editsMatchARebuild();
    void preparedSavesMatchARebuild_data();
    void preparedSavesMatchARebuild();
    void phrasesOfALongDocument();
    void backfillBatchRunsAgainAfterAConflict();
    void recordsRoundTrip();
    void tablesMadeAtLoginMatchTheSchema();
    void olderIndexIsMadeAnew();

private:
    // Made in initTestCase() and released in cleanupTestCase(), so its database lives exactly as
    // long as the tests that need it.
    std::unique_ptr<SearchSite> site; // the shared site of finds()
};

// Bob belongs to Apollo and Carol to Zephyr, and the administrator is not listed in Zephyr. The
// texts are chosen so that the rows of finds_data() can tell one item from another; changing a
// word here can change several expected lists.
void TestSearchIndex::initTestCase()
{
    site = std::make_unique<SearchSite>();
    SearchSite& s = *site;
    const int apollo = s.project("Apollo", {"ADMIN", "BOB"});
    const int drawings = s.catagory(apollo, "Drawings");
    const int guide = s.document(apollo, drawings, "Calibration guide",
                                 "How to calibrate the sensor.\nCafé au lait de la maison, und so weiter.");
    s.document(apollo, drawings, "Budget", "我们的数据库很快 and the budget plan for next year");
    const int notes = s.document(apollo, drawings, "Meeting notes", "The exact phrase is here. Draft only: x y z.", "BOB");
    // The parent is Meeting notes and the level 3, which makes this a sub-document for the path
    // test.
    s.document(apollo, notes, "Appendix", "データベースの設計 and an e-mail address", "ADMIN", 3);
    s.message(apollo, guide, "Question about sensors", "Is the sensor calibrated?\r\nThanks", {"ADMIN", "BOB"});
    const int zephyr = s.project("Zephyr", {"CAROL"});
    const int secret = s.catagory(zephyr, "Private");
    s.document(zephyr, secret, "Secret calibration", "classified numbers", "CAROL");
    // Gives one document a fixed date, while the others keep the time of the run. The index writer
    // is not told, so the date filters can only work from the row itself.
    s.f.db.exec("update requirements set modified = '2024-03-10 12:00:00' where RequirementName = 'Budget'");
}

void TestSearchIndex::cleanupTestCase()
{
    site.reset();
}

void TestSearchIndex::finds_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("titles"); // in any order
    QTest::newRow("accents and case") << "CAFE" << QStringList{"Calibration guide"};
    QTest::newRow("accented query") << "café" << QStringList{"Calibration guide"};
    QTest::newRow("short and common words") << "de la und" << QStringList{"Calibration guide"};
    QTest::newRow("one letter") << "x" << QStringList{"Meeting notes"};
    QTest::newRow("cjk word inside a sentence") << "数据库" << QStringList{"Budget"};
    // These characters run past the end of a word inside 数据库很快, so matching must not depend on
    // where words are taken to end.
    QTest::newRow("cjk across word ends") << "据库很" << QStringList{"Budget"};
    QTest::newRow("one cjk character") << "库" << QStringList{"Budget"};
    QTest::newRow("last cjk character of a run") << "快" << QStringList{"Budget"};
    QTest::newRow("katakana word") << "データベース" << QStringList{"Appendix"};
    // Both characters occur in 我们的数据库很快 but with others between them. Finding nothing shows that
    // neighbouring characters of a query must also be neighbours in the text.
    QTest::newRow("cjk pairs not next to each other") << "我数" << QStringList{};
    QTest::newRow("word of two pieces") << "e-mail" << QStringList{"Appendix"};
    QTest::newRow("phrase") << "\"exact phrase\"" << QStringList{"Meeting notes"};
    QTest::newRow("phrase in the wrong order") << "\"phrase exact\"" << QStringList{};
    // "sensor" ends the first paragraph of the guide and "Café" begins the second, so the phrase
    // must not run across the break.
    QTest::newRow("phrase across paragraphs") << "\"sensor cafe\"" << QStringList{};
    // The beginning is matched against topics as well as bodies: Secret calibration has it in its
    // topic only.
    QTest::newRow("prefix") << "calib*"
                             << QStringList{"Calibration guide", "Question about sensors", "Secret calibration"};
    QTest::newRow("topic words") << "guide" << QStringList{"Calibration guide"};
    // The guide has one word and Budget the other, but no single item has both.
    QTest::newRow("all words must occur") << "sensor budget" << QStringList{};
    // Four items contain "the"; Meeting notes is the one that also contains "Draft" and drops out.
    QTest::newRow("excluded word") << "the -draft" << QStringList{"Calibration guide", "Budget", "Question about sensors"};
    QTest::newRow("excluded phrase") << "the -\"exact phrase\""
                                     << QStringList{"Calibration guide", "Budget", "Question about sensors"};
    // Both items with "sensor" also have a word beginning with "calib", so the exclusion leaves
    // nothing.
    QTest::newRow("excluded prefix") << "sensor -calib*" << QStringList{};
    // One word stands in the subject and the other in the text: a message matches when its parts
    // together have all the words.
    QTest::newRow("message subject and text") << "sensors thanks" << QStringList{"Question about sensors"};
    QTest::newRow("only messages") << "sensor in:messages" << QStringList{"Question about sensors"};
    QTest::newRow("only documents") << "sensor in:documents" << QStringList{"Calibration guide"};
    QTest::newRow("category name") << "drawings" << QStringList{"Drawings"};
    QTest::newRow("project name") << "zephyr" << QStringList{"Zephyr"};
    QTest::newRow("project filter") << "calib* project:zephyr" << QStringList{"Secret calibration"};
    // The word itself occurs, so an empty list would hide the mistake in the filter; the search
    // has to report it.
    QTest::newRow("unknown project") << "x project:Nowhere" << QStringList{"problem: No project is named \"Nowhere\"."};
    QTest::newRow("owner") << "the owner:bob" << QStringList{"Meeting notes"};
    QTest::newRow("message author as owner") << "sensor owner:admin" << QStringList{"Calibration guide", "Question about sensors"};
    // Bob owns Meeting notes, which contains "the", yet nothing is found: by: asks who saved an
    // item, not who owns it.
    QTest::newRow("saved by nobody yet") << "the by:bob" << QStringList{};
    QTest::newRow("before") << "the before:2024-03-11" << QStringList{"Budget"};
    // Budget was modified at noon on 10 March. That lies before the 11th and after the 9th, but
    // after:2024-03-10 leaves out the whole day, not just the time up to midnight at its start.
    QTest::newRow("after excludes the day") << "budget after:2024-03-10" << QStringList{};
    QTest::newRow("after") << "budget after:2024-03-09" << QStringList{"Budget"};
    QTest::newRow("nothing") << "zzz" << QStringList{};
}

void TestSearchIndex::finds()
{
    QFETCH(QString, query);
    QFETCH(QStringList, titles);
    QStringList found = site->titles(query);
    // Both lists are sorted because order is the business of ranking(); here only the set of
    // titles counts.
    found.sort();
    titles.sort();
    QCOMPARE(found, titles);
}

void TestSearchIndex::snippetsAndPaths()
{
    const SearchOutcome o = site->run(Admin, "cafe");
    QCOMPARE(o.results.size(), 1);
    const SearchResult& r = o.results.first();
    QCOMPARE(r.kind, Kind::Document);
    QCOMPARE(r.projectName, QString("Apollo"));
    // The path names what lies above the item, without the project and without the item itself.
    QCOMPARE(r.path, QStringList{"Drawings"});
    QCOMPARE(r.who, QString("ADMIN"));
    QCOMPARE(r.snippet.text, QString("How to calibrate the sensor. Café au lait de la maison, und so weiter."));
    // The query has no accent, but the snippet marks the word as it is written in the text.
    // Paragraphs are joined by a space.
    QCOMPARE(r.snippet.html(), QString("How to calibrate the sensor. <b>Café</b> au lait de la maison, und so weiter."));

    // A sub-document lies below its parent; a message below its document.
    const SearchOutcome sub = site->run(Admin, "データベース");
    QCOMPARE(sub.results.size(), 1);
    QCOMPARE(sub.results.first().path, (QStringList{"Drawings", "Meeting notes"}));
    QCOMPARE(sub.results.first().snippet.html(), QString("<b>データベース</b>の設計 and an e-mail address"));
    const SearchOutcome msg = site->run(Admin, "thanks");
    QCOMPARE(msg.results.size(), 1);
    QCOMPARE(msg.results.first().kind, Kind::Message);
    QCOMPARE(msg.results.first().path, (QStringList{"Drawings", "Calibration guide"}));
    QVERIFY(msg.results.first().when.isValid());

    // The limit, and whether there is more.
    const SearchOutcome two = site->run(Admin, "the", 2);
    QCOMPARE(two.results.size(), 2);
    QVERIFY(two.more);
    const SearchOutcome all = site->run(Admin, "the", 20);
    QCOMPARE(all.results.size(), 4);
    QVERIFY(!all.more);
}

// Uses a site of its own, because the order depends on how many items contain each word. "common"
// is in all eight documents and "rare" in three, so "rare" weighs more.
void TestSearchIndex::ranking()
{
    SearchSite s;
    const int p = s.project("P", {});
    const int c = s.catagory(p, "C");
    s.document(p, c, "Few", "common common common common rare");
    s.document(p, c, "Many", "common rare rare rare");
    s.document(p, c, "Rare in the topic", "common");
    for (int k = 0; k < 5; ++k)
        s.document(p, c, "Filler " + QString::number(k), "common words only");
    // The topic first, then more of the rarer word.
    QCOMPARE(s.titles("common rare"), (QStringList{"Rare in the topic", "Many", "Few"}));
    // Among equals, more occurrences first.
    QCOMPARE(s.titles("common").mid(0, 1), QStringList{"Few"});
}

void TestSearchIndex::rights()
{
    // Bob is a member of Apollo only; Carol of Zephyr only; a message reaches its readers only.
    SearchSite& s = *site;
    QCOMPARE(s.titles(Bob, "classified"), QStringList{});
    QCOMPARE(s.titles(Carol, "classified"), QStringList{"Secret calibration"});
    QCOMPARE(s.titles(Admin, "classified"), QStringList{"Secret calibration"});
    QStringList bobs = s.titles(Bob, "calib*");
    bobs.sort();
    QCOMPARE(bobs, (QStringList{"Calibration guide", "Question about sensors"}));
    // Another team's project is as unknown as one that does not exist.
    QCOMPARE(s.titles(Bob, "calib* project:zephyr"), QStringList{"problem: No project is named \"zephyr\"."});
    // Dave is a member of no project, so even a word in four items finds nothing for him.
    QCOMPARE(s.titles(SearchSite::user("DAVE"), "the"), QStringList{});
    const int apollo = s.f.db.scalar("select ProjectID from projects where ProjectName = 'Apollo'").toInt();
    // The id is that of Budget, so both messages added below belong to that document, in a project
    // Bob can see. Only the reader list keeps them from him.
    const int guide = s.f.db.scalar("select RequirementID from requirements where RequirementName = 'Budget'").toInt();
    s.message(apollo, guide, "For admin only", "quarterly", {"ADMIN"});
    QCOMPARE(s.titles(Admin, "quarterly"), QStringList{"For admin only"});
    QCOMPARE(s.titles(Bob, "quarterly"), QStringList{});
    // The best candidate turned away, the search goes on to the next ones.
    s.message(apollo, guide, "Budget for admin", "budget budget budget budget", {"ADMIN"});
    QCOMPARE(s.titles(Admin, "budget", 1), QStringList{"Budget for admin"});
    // With a limit of 1, the message with the most hits comes first but Bob may not read it. The
    // search has to go on to Budget, and the message turned away must not count as something more
    // to show.
    const SearchOutcome bobs1 = s.run(Bob, "budget", 1);
    QCOMPARE(bobs1.results.size(), 1);
    QCOMPARE(bobs1.results.first().title, QString("Budget"));
    QVERIFY(!bobs1.more);
}

// Follows one small site through edits, renames and deletions. Each change to a row is made by SQL
// and then told to the index writer, and searches check both that new words are found and that old
// ones are gone.
void TestSearchIndex::followsChanges()
{
    SearchSite s;
    const int p = s.project("Alpha", {});
    const int c = s.catagory(p, "Drafts");
    const int d = s.document(p, c, "Plan", "first words");
    const int m = s.message(p, d, "Note", "remark", {"ADMIN"});
    const int sub = s.document(p, d, "Child", "inner", "ADMIN", 3);
    Q_UNUSED(m);

    // A new body and topic replace the old ones.
    const QByteArray body = bodyOf({"second words"});
    s.f.db.exec("update requirements set RequirementName = 'Scheme' where RequirementID = :id", {{"id", d}});
    s.writer.documentSaved(d, p, "Scheme", &body);
    QCOMPARE(s.titles("first"), QStringList{});
    QCOMPARE(s.titles("second"), QStringList{"Scheme"});
    QCOMPARE(s.titles("plan"), QStringList{});
    // A topic-only save keeps the body indexed.
    s.f.db.exec("update requirements set RequirementName = 'Layout' where RequirementID = :id", {{"id", d}});
    // A null body means that the body did not change, so "second" must still be found, now under
    // the new topic.
    s.writer.documentSaved(d, p, "Layout", nullptr);
    QCOMPARE(s.titles("second"), QStringList{"Layout"});
    QCOMPARE(s.titles("scheme"), QStringList{});

    // Renames.
    s.f.db.exec("update catagories set CatagoryName = 'Finals' where CatagoryID = :id", {{"id", c}});
    s.writer.categorySaved(c, p, "Finals");
    s.f.db.exec("update projects set ProjectName = 'Beta' where ProjectID = :id", {{"id", p}});
    s.writer.projectSaved(p, "Beta");
    QCOMPARE(s.titles("drafts alpha"), QStringList{});
    QCOMPARE(s.titles("finals"), QStringList{"Finals"});
    QCOMPARE(s.titles("beta"), QStringList{"Beta"});

    // Deleting documents takes their messages along; deleting the project takes everything.
    s.writer.documentsDeleted({d});
    QCOMPARE(s.titles("remark"), QStringList{});
    QCOMPARE(s.titles("second"), QStringList{});
    QCOMPARE(s.titles("inner"), QStringList{"Child"});
    s.writer.categoryDeleted(c, {sub});
    QCOMPARE(s.titles("inner finals"), QStringList{});
    QCOMPARE(s.titles("finals"), QStringList{});
    s.writer.projectDeleted(p);
    // Nothing may remain in either table: a postings row has to go when its last record does.
    QCOMPARE(s.f.db.scalar("select count(*) from search_entries").toInt(), 0);
    QCOMPARE(s.f.db.scalar("select count(*) from search_postings").toInt(), 0);
}

void TestSearchIndex::postingsMatchARebuild()
{
    // Random puts, changes and removals over things that share blocks and words leave exactly the
    // postings that indexing what remains from scratch gives.
    SearchSite s;
    // A fixed seed makes each run the same, so a failure can be repeated.
    QRandomGenerator random(7);
    // So few words, with accented and plain spellings of one name, make items share terms and a
    // later text often repeat part of an earlier one.
    const QStringList words{"a", "b", "c", "dd", "ee", "数据", "库", "Zürich", "zurich", "x"};
    auto text = [&] {
        QStringList out;
        for (int k = int(random.bounded(1, 12)); k > 0; --k)
            out << words[random.bounded(int(words.size()))];
        return out.join(' ');
    };
    QMap<QPair<int, int>, IndexedText> live; // by kind and key
    for (int step = 0; step < 400; ++step) {
        const int id = int(random.bounded(1, 700));
        // About seven steps in ten store an item and the rest delete. Ids run from 1 to 699, so
        // over 400 steps some items are stored again and some deletions name nothing that exists.
        if (random.bounded(10) < 7) {
            const Kind kind = random.bounded(2) ? Kind::Document : Kind::Message;
            const QPair<int, int> key{int(kind), id};
            // A thing keeps its project and (a message) its document.
            const int project = live.contains(key) ? live[key].projectID : int(random.bounded(1, 4));
            const int document = kind == Kind::Document ? id
                                 : live.contains(key) ? live[key].documentID
                                                      : int(random.bounded(1, 700));
            const IndexedText t{kind, id, project, document, text(), text() + "\n" + text()};
            s.writer.put(t);
            live[key] = t;
        }
        else {
            s.writer.documentsDeleted({id});
            // Mirrors documentsDeleted(): a document carries its own id as documentID, so this one
            // condition removes the document and its messages.
            live.removeIf([id](auto it) { return it.value().documentID == id; });
        }
    }
    const QStringList incremental = postingLines(s.f.db);
    // Two empty lists would be equal and prove nothing.
    QVERIFY(!incremental.isEmpty());
    // Both tables are emptied, so the second indexing starts with no earlier entries to compare
    // against.
    s.f.db.exec("delete from search_postings");
    s.f.db.exec("delete from search_entries");
    s.writer.putAll(live.values());
    QCOMPARE(incremental, postingLines(s.f.db));
}

void TestSearchIndex::editsMatchARebuild()
{
    // Documents saved again and again as they are edited (words typed into a line, lines added and
    // taken out, topics changed), some by another workstation in between, one save replayed after a
    // refused commit and some saves failed: the index ends as indexing the last texts anew makes it.
    // One long document has more pairs in some slots than a slot keeps.
    SearchSite s;
    // A second connection to the same database. What it writes does not pass through the first
    // writer, so the first must notice that the stored text is no longer the one it saved last.
    Database elsewhere("another workstation");
    elsewhere.setHostName(s.f.db.server().host + ":" + QString::number(s.f.db.server().port));
    elsewhere.setDatabaseName(s.f.db.name());
    elsewhere.setUserName(s.f.db.server().user);
    elsewhere.setPassword(s.f.db.server().password);
    elsewhere.open();
    IndexWriter otherWriter(elsewhere, s.site);

    QRandomGenerator random(3);
    const QStringList words{"a", "b", "c", "dd", "ee", "数据", "库", "Zürich", "zurich", "x", "y", "z"};
    auto word = [&] { return words[random.bounded(int(words.size()))]; };
    struct Doc {
        QString topic;
        QStringList lines;
    };
    QMap<int, Doc> saved;
    // The empty middle line is deliberate: edits are made around and inside lines without words.
    for (int id = 1; id <= 5; ++id)
        saved[id] = {"Topic " + word(), {word() + " " + word(), "", word()}};
    // 600 lines of 50 words are 30,000 words drawn from only 400, which yields enough different
    // neighbours to fill slots.
    Doc& longDoc = saved[1030]; // in a block of its own
    for (int line = 0; line < 600; ++line) {
        QStringList l;
        for (int k = 0; k < 50; ++k)
            l << "w" + QString::number(random.bounded(400));
        longDoc.lines << l.join(' ');
    }
    // The documents exist only in the index: the writer gets the texts directly, with project 1
    // and no rows in the document tables.
    auto item = [](int id, const Doc& d) {
        return IndexedText{Kind::Document, id, 1, id, d.topic, d.lines.join('\n')};
    };
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        s.writer.put(item(it.key(), it.value()));

    int failed = 0;
    for (int step = 0; step < 300; ++step) {
        // Every seventh step edits the long document, 42 of the 300; the others choose among ids 1
        // to 5.
        const int id = step % 7 == 6 ? 1030 : int(random.bounded(1, 6));
        // The edit is made on a copy, so a failed save can drop it and leave the stored text as
        // the expected one.
        Doc d = saved[id];
        const int at = int(random.bounded(int(d.lines.size())));
        switch (random.bounded(6)) {
        case 0:
            d.lines[at] += " " + word();
            break;
        case 1:
            d.lines.insert(at, word() + " " + word());
            break;
        case 2:
            // A short document keeps at least one line, because choosing a line above needs a
            // count over zero. The long one loses up to 20 lines, fewer near its end: at 595 of
            // 600, five go.
            if (d.lines.size() > 1)
                d.lines.remove(at, std::min<qsizetype>(id == 1030 ? 20 : 1, d.lines.size() - at));
            break;
        case 3:
            d.topic = "Topic " + word() + " " + word();
            break;
        case 4:
            d.lines[at] = word() + d.lines[at] + word(); // words at both ends change
            break;
        default:
            // One word is drawn and put into every gap, so "a b c" becomes "a x b x c". A line
            // without spaces stays as it is, which also tries saving an unchanged text.
            d.lines[at].replace(" ", " " + word() + " ");
            break;
        }
        switch (random.bounded(8)) {
        case 0:
            otherWriter.put(item(id, d));
            break;
        case 1:
            // The refused commit makes the put run a second time, and the repeat must not apply
            // the same change twice.
            s.f.connection.failNextCommit("Deadlock found when trying to get lock; try restarting transaction");
            s.writer.put(item(id, d));
            break;
        case 2:
            try {
                // The put itself succeeds, then the exception undoes the transaction. Whatever the
                // writer noted about the new text must not be relied on at the next save, since
                // the tables still hold the old one.
                runInTransaction(s.f.connection, [&] {
                    s.writer.put(item(id, d));
                    throw DatabaseError("The save failed after the index was written.", 1146);
                });
            }
            catch (const DatabaseError&) {
                ++failed;
                continue; // the text saved before stays
            }
            break;
        default:
            s.writer.put(item(id, d));
            break;
        }
        saved[id] = d;
    }
    // Makes sure that the random choices really included failed saves.
    QVERIFY(failed > 0);
    const QStringList postings = postingLines(s.f.db), entries = entryLines(s.f.db);
    // Without such a record the run would not have covered slots with too many pairs, and the
    // comparison below would say less than it seems to.
    QVERIFY(postings.filter(" pair 2047").size() > 0); // the long document's full slots
    s.f.db.exec("delete from search_postings");
    s.f.db.exec("delete from search_entries");
    QList<IndexedText> items;
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        items << item(it.key(), it.value());
    s.writer.putAll(items);
    QCOMPARE(entries, entryLines(s.f.db));
    QCOMPARE(postings, postingLines(s.f.db));
}

void TestSearchIndex::preparedSavesMatchARebuild_data()
{
    // What happens between two saves of a long body whose index share was worked out beforehand.
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("withRows"); // saved with the document's rows, as the editor saves
    // Five situations, each saved in two ways, give ten rows. The name of the row tells which way
    // failed.
    for (const bool withRows : {false, true}) {
        const char* how = withRows ? "with the document's rows" : "index alone";
        QTest::addRow("nothing, %s", how) << "" << withRows;
        QTest::addRow("another workstation wrote it, %s", how) << "elsewhere" << withRows;
        QTest::addRow("a save failed after the index was written, %s", how) << "failed" << withRows;
        QTest::addRow("the commit was refused once, %s", how) << "refused" << withRows;
        QTest::addRow("worked out for another body, %s", how) << "other body" << withRows;
    }
}

void TestSearchIndex::preparedSavesMatchARebuild()
{
    // One word changed in the middle of a long body, then the first and the last line: a search finds
    // the new words and none of the old ones, and the index is what indexing the text anew makes it.
    QFETCH(QString, between);
    QFETCH(bool, withRows);
    SearchSite s;
    const int p = s.project("Long", {});
    const int c = s.catagory(p, "C");
    QStringList lines;
    for (int line = 0; line < 400; ++line)
        lines << QString("line%1 alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu").arg(line);
    const int d = s.document(p, c, "Manual", lines.join('\n'));
    // Saves as the program does: the costly index work is done first, from the topic and body
    // given, and only then is anything written. With prepareFor set, that work belongs to a
    // different text than the body saved, and the result must still be right for the body.
    auto save = [&](const QString& topic, const QStringList& text, const QStringList* prepareFor = nullptr) {
        const QByteArray body = bodyOf(text);
        const PreparedBody prepared(s.f.connection, d, p, topic, prepareFor ? bodyOf(*prepareFor) : body);
        if (!withRows) {
            s.writer.documentSaved(d, p, topic, &body, &prepared);
            return;
        }
        // Here row and index are written in one transaction. The document is locked first so that
        // its row cannot change before the save, and a missing row throws, which leaves nothing
        // half written.
        DocumentStore store(s.f.connection, s.site);
        runInTransaction(s.f.connection, [&] {
            const std::optional<History::DocumentRow> row = store.lockDocument(d);
            if (!row)
                throw DatabaseError("The document is gone.");
            const BodyOutput output(body);
            store.saveDocument(d, *row, p, topic, "ADMIN", &output, &prepared);
        });
    };

    lines[200].replace("line200", "walrus");
    save("Manual", lines);
    QCOMPARE(s.titles("walrus"), QStringList{"Manual"});
    QCOMPARE(s.titles("line200"), QStringList{});
    // The phrase joins the new word to two unchanged neighbours, so the pairs around an edit have
    // to be renewed along with the word.
    QCOMPARE(s.titles("\"walrus alpha beta\""), QStringList{"Manual"});

    QString topic = "Manual";
    if (between == "elsewhere") {
        Database elsewhere("another workstation");
        elsewhere.setHostName(s.f.db.server().host + ":" + QString::number(s.f.db.server().port));
        elsewhere.setDatabaseName(s.f.db.name());
        elsewhere.setUserName(s.f.db.server().user);
        elsewhere.setPassword(s.f.db.server().password);
        elsewhere.open();
        // Body and topic both change behind the first writer's back. The new word is also added to
        // the local lines, so the later save keeps it and "narwhal" must still be found at the
        // end.
        lines[100] += " narwhal";
        topic = "Handbook";
        s.f.db.exec("update requirements set RequirementName = :t where RequirementID = :id",
                    {{"t", topic}, {"id", d}});
        IndexWriter(elsewhere, s.site).put({Kind::Document, d, p, d, topic, lines.join('\n')});
        QCOMPARE(s.titles("narwhal"), QStringList{"Handbook"});
    }
    else if (between == "failed") {
        const QStringList postings = postingLines(s.f.db), entries = entryLines(s.f.db);
        // A copy takes the extra word, so the lines used below stay those of the last successful
        // save.
        QStringList lost = lines;
        lost[300] += " platypus";
        // The save runs inside a larger transaction that fails afterwards. All its writes have to
        // disappear with it, which the comparison of the whole index before and after shows.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, runInTransaction(s.f.connection, [&] {
                                     save("Lost", lost);
                                     throw DatabaseError("The save failed after the index was written.", 1146);
                                 }));
        QCOMPARE(postingLines(s.f.db), postings);
        QCOMPARE(entryLines(s.f.db), entries);
        QCOMPARE(s.titles("platypus"), QStringList{});
    }
    else if (between == "refused") {
        // Nothing is committed between this and the save below, so that save meets the refusal;
        // the replay count checked later confirms it.
        s.f.connection.failNextCommit("Deadlock found when trying to get lock; try restarting transaction");
    }

    const QStringList prepared = lines; // what the work was made for, when the body differs
    // First and last lines are replaced to try both edges of the text, where a changed stretch has
    // no neighbour on one side.
    lines.first() = "opening ocelot";
    lines.last() = "closing capybara";
    if (between == "other body")
        save(topic, lines, &prepared);
    else
        save(topic, lines);
    if (between == "refused")
        QCOMPARE(s.f.connection.replays(), 1);

    // "alpha" stands for the many lines left alone, "walrus" for the earlier edit, and the other
    // two for the new lines.
    for (const char* word : {"ocelot", "capybara", "walrus", "alpha"})
        QVERIFY2(s.titles(word) == QStringList{topic}, word);
    for (const char* word : {"line0", "line399", "line200", "platypus"})
        QVERIFY2(s.titles(word).isEmpty(), word);
    QCOMPARE(s.titles("narwhal"), between == "elsewhere" ? QStringList{topic} : QStringList{});
    QCOMPARE(s.titles("\"opening ocelot\""), QStringList{topic});
    // The old first line had "alpha" as its second word. If only "line0" had been exchanged, or an
    // old pair had stayed, this phrase would be found.
    QCOMPARE(s.titles("\"ocelot alpha\""), QStringList{});
    if (withRows) {
        QCOMPARE(s.f.db.scalar("select Document from req_objects where RequirementID = :id", {{"id", d}}).toByteArray(),
                 bodyOf(lines));
        QCOMPARE(s.f.db.scalar("select RequirementName from requirements where RequirementID = :id", {{"id", d}}),
                 QVariant(topic));
    }

    const QStringList postings = postingLines(s.f.db), entries = entryLines(s.f.db);
    s.f.db.exec("delete from search_postings");
    s.f.db.exec("delete from search_entries");
    // The tables held the category and the project as well, so these are indexed again too;
    // otherwise the comparison would fail on them and not on the document.
    s.writer.putAll({{Kind::Category, c, p, 0, "C", {}},
                     {Kind::Project, p, p, 0, "Long", {}},
                     {Kind::Document, d, p, d, topic, lines.join('\n')}});
    QCOMPARE(entries, entryLines(s.f.db));
    QCOMPARE(postings, postingLines(s.f.db));
}

void TestSearchIndex::phrasesOfALongDocument()
{
    // A document with more word pairs in a slot than the slot keeps holds one record there that
    // stands for all of them: its phrases are still found, and a phrase it lacks is not.
    SearchSite s;
    const int p = s.project("Long", {});
    const int c = s.catagory(p, "C");
    QRandomGenerator random(5);
    QStringList words;
    // 60,000 words from a set of 1,000 give nearly as many neighbouring pairs, enough that some
    // slots receive more than they keep.
    for (int k = 0; k < 60000; ++k)
        words << "w" + QString::number(random.bounded(1000));
    s.document(p, c, "Long", words.join(' '));
    // The test works out the document's records with the same functions as the index, to learn
    // which slots are full without reading the tables.
    TextTerms terms;
    terms.add(tokenStream(words.join(' ')), 1);
    const QList<quint32> records = terms.pairRecords();
    QSet<QString> together;
    QString full; // a pair of the text whose slot holds the record for all
    for (qsizetype k = 0; k + 1 < words.size(); ++k) {
        together.insert(words[k] + ' ' + words[k + 1]);
        const PairKey key = pairKey(words[k], words[k + 1]);
        // A record is the slot shifted up by eleven bits with the pair's hash below it. AnyPair in
        // place of the hash marks a slot whose single record stands for all its pairs.
        if (full.isEmpty() && records.contains(quint32(key.slot) << 11 | AnyPair))
            full = words[k] + ' ' + words[k + 1];
    }
    QVERIFY(!full.isEmpty());
    QString apart = "w1 w2";
    // Looks for two words that never stand side by side. The words end at w999, so the loop stops
    // at "w1 w1000" at the latest.
    for (int k = 3; together.contains(apart); ++k)
        apart = "w1 w" + QString::number(k);
    // The full slot alone cannot tell which pairs the document has, so finding this phrase shows
    // that such a document is not passed over.
    QCOMPARE(s.titles('"' + full + '"'), QStringList{"Long"});
    QCOMPARE(s.titles('"' + apart + '"'), QStringList{});
}

// Rows written without the index, built while a commit is refused as a cluster refuses one that
// conflicts: the batch runs again whole, and the damaged body is named once.
void TestSearchIndex::backfillBatchRunsAgainAfterAConflict()
{
    SearchSite s;
    // Uses the data helper directly and not the site's own builders, which would tell the index
    // about each row.
    const int p = s.data.project("Gamma", "ADMIN", {"BOB"});
    const int c = s.data.catagory(p, "Notes");
    const int good = s.data.document(c, 2, "Harbour");
    const int bad = s.data.document(c, 2, "Lighthouse");
    s.f.db.exec("insert into req_objects (RequirementID, Document) values (:g, :b1), (:d, :b2)",
                {{"g", good}, {"b1", bodyOf({"tides and ferries"})}, {"d", bad},
                 {"b2", QByteArrayLiteral("VMBD\x01\x00 not a body")}});

    Backfill backfill(s.f.connection, s.site);
    const QList<BackfillItem> items = backfill.pending();
    QCOMPARE(items.size(), 4); // two documents, a category, a project
    s.f.connection.failNextCommit("Deadlock found when trying to get lock; try restarting transaction");
    QStringList skipped;
    QVERIFY(backfillAll(backfill, items, &skipped, {}));
    QCOMPARE(s.f.connection.replays(), 1);
    QCOMPARE(skipped.size(), 1);
    QVERIFY2(skipped.first().startsWith(QString("Document %1 \"Lighthouse\": ").arg(bad)), qPrintable(skipped.first()));
    // The document with the unreadable body counts as done: it is indexed by its topic, which the
    // last search finds, so a later run does not take it up again.
    QVERIFY(backfill.pending().isEmpty());
    QCOMPARE(s.titles(Bob, "ferries"), QStringList{"Harbour"});
    QCOMPARE(s.titles(Bob, "lighthouse"), QStringList{"Lighthouse"});
}

void TestSearchIndex::recordsRoundTrip()
{
    // The values lie on both sides of the byte limits 127/128 and 255/256, and the largest project
    // number is 2^28 - 1 = 268435455.
    for (const int id : {0, 127, 128, 255, 256, 1000000})
        for (const int project : {0, 1, 127, 128, (1 << 28) - 1}) {
            const QByteArray r = encodeRecord(id, postingWeight(70, true), project);
            QCOMPARE(r.size(), RecordSize);
            // The bucket is passed separately, because the id is restored from it and the record
            // together. The extra byte is an incomplete second record, which decoding must leave
            // out.
            const QList<Posting> back = decodeRecords(Kind::Message, id / BlockSize, r + QByteArray("\x01", 1));
            QCOMPARE(back.size(), 1);
            QCOMPARE(back[0].id, id);
            QCOMPARE(back[0].projectID, project);
            // A count of 70 comes back as 63: the weight caps it, and the title mark must survive
            // that.
            QCOMPARE(back[0].count, 63);
            QVERIFY(back[0].inTitle);
        }
}

void TestSearchIndex::tablesMadeAtLoginMatchTheSchema()
{
    CoreFixture f;
    // Compares the server's own statement for each table, so a difference in any column, key or
    // table option is noticed.
    auto definitions = [&] {
        QStringList out;
        for (const TableDefinition& t : indexTables()) {
            QSqlQuery q(f.db.connection());
            q.exec("show create table " + t.name);
            q.next();
            out << q.value(1).toString();
        }
        return out;
    };
    const QStringList fromSchema = definitions();
    // Guards the final comparison, which two empty lists would also pass.
    QCOMPARE(fromSchema.size(), 2);
    f.db.exec("drop table search_entries");
    f.db.exec("drop table search_postings");
    ensureIndexTables(f.connection);
    // The second call finds both tables in place and must neither fail nor alter them.
    ensureIndexTables(f.connection); // nothing left to do
    QCOMPARE(definitions(), fromSchema);
}

void TestSearchIndex::olderIndexIsMadeAnew()
{
    // An index written by an older program, whose entries lack the version: its tables are made
    // anew, empty, so that the index is built again (the first search offers to).
    CoreFixture f;
    ProjectData data(f.db);
    const int p = data.project("Delta", "ADMIN", {});
    // Only the entries table gets the older shape. The postings table keeps today's, so the
    // entries alone reveal the old index, and both tables have to be emptied.
    f.db.exec("drop table search_entries");
    f.db.exec("create table search_entries (Kind tinyint not null, ItemID int not null, Title varchar(255) not null "
              "default '', primary key (Kind, ItemID))");
    f.db.exec("insert into search_entries (Kind, ItemID, Title) values (4, :p, 'Delta')", {{"p", p}});
    f.db.exec("insert into search_postings (Term, Kind, Bucket, Items) values ('delta', 4, 0, 'x')");
    ensureIndexTables(f.connection);
    QCOMPARE(f.db.scalar("select count(*) from search_entries").toInt(), 0);
    QCOMPARE(f.db.scalar("select count(*) from search_postings").toInt(), 0);
    SiteSettings site;
    // The project is the only thing in the database, so one item is pending, though the old index
    // had an entry for it. Indexing it leaves nothing to build.
    QCOMPARE(Backfill(f.connection, site).pending().size(), 1);
    IndexWriter(f.connection, site).projectSaved(p, "Delta");
    QVERIFY(Backfill(f.connection, site).pending().isEmpty());
}

// Runs with a QCoreApplication, which the database drivers need, and without a display.
QTEST_GUILESS_MAIN(TestSearchIndex)
#include "test_search_index.moc"
