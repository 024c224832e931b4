// The tokeniser, the query parser, snippets and the compressed texts: no database.
#include "QuerySteps.h"
#include "search/Compression.h"
#include "search/SearchQuery.h"
#include "search/Snippet.h"
#include "search/Tokenizer.h"

#include <QtTest>
#include <zlib.h>

using namespace Search;

namespace {
QString joined(const QList<Piece>& pieces)
{
    QStringList out;
    for (const Piece& p : pieces)
        out << (p.cjk ? "[" + p.text + "]" : p.text);
    return out.join('|');
}

// A parsed query in short: terms as typed after folding (pieces of one word joined by +), then the
// filters.
QString describe(const SearchQuery& q)
{
    QStringList terms;
    for (const QueryTerm& t : q.terms) {
        QStringList pieces;
        for (const Piece& p : t.pieces)
            pieces << p.text;
        QString s = pieces.join(t.phrase ? " " : "+");
        if (t.phrase)
            s = '"' + s + '"';
        if (t.prefix)
            s += '*';
        if (t.exclude)
            s.prepend('-');
        terms << s;
    }
    QStringList filters;
    if (!q.project.isEmpty())
        filters << "project=" + q.project;
    if (!q.owner.isEmpty())
        filters << "owner=" + q.owner;
    if (!q.savedBy.isEmpty())
        filters << "by=" + q.savedBy;
    if (q.scope != SearchQuery::Scope::Everything)
        filters << QString("in=") + (q.scope == SearchQuery::Scope::Documents ? "documents" : "messages");
    if (q.after)
        filters << "after=" + q.after->toString(Qt::ISODate);
    if (q.before)
        filters << "before=" + q.before->toString(Qt::ISODate);
    return terms.join(' ') + (filters.isEmpty() ? QString() : " | " + filters.join(' '));
}
} // namespace

class TestSearchText : public QObject {
    Q_OBJECT
private slots:
    void pieces_data();
    void pieces();
    void piecePositions();
    void terms_data();
    void terms();
    void streams();
    void parse_data();
    void parse();
    void snippets_data();
    void snippets();
    void snippetHtml();
    void foldedFind();
    void partedText_data();
    void partedText();
    void fuzzRegressions_data();
    void fuzzRegressions();
};

void TestSearchText::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pieces");
    QTest::newRow("case and accents") << "Café au LAIT" << "cafe|au|lait";
    QTest::newRow("more accents") << "naïve Ångström Øre" << "naive|angstrom|øre";
    QTest::newRow("sharp s") << "Straße STRASSE" << "strasse|strasse";
    QTest::newRow("compatibility forms") << "ﬁle ＡＢＣ１２ x²" << "file|abc12|x2";
    QTest::newRow("short and common words") << "I a de la und the" << "i|a|de|la|und|the";
    QTest::newRow("punctuation parts words") << "e-mail, don't (x_y)" << "e|mail|don|t|x|y";
    QTest::newRow("greek final sigma") << "ΟΔΟΣ οδος Σοφία" << "οδοσ|οδοσ|σοφια";
    QTest::newRow("chinese sentence") << "我们的数据库很快。" << "[我们的数据库很快]";
    QTest::newRow("latin then cjk") << "SQL数据库" << "sql|[数据库]";
    QTest::newRow("katakana with long vowel") << "データベース" << "[データベース]";
    QTest::newRow("half-width katakana") << "ﾃﾞｰﾀ" << "[データ]";
    QTest::newRow("korean") << "데이터베이스가 빠르다" << "[데이터베이스가]|[빠르다]";
    QTest::newRow("beyond the basic plane") << "𠀀𠀁 x" << "[𠀀𠀁]|x";
    QTest::newRow("nothing to find") << " -- !? " << "";
    QTest::newRow("long word cut") << QString(70, 'a') << QString(MaxTermLength, 'a');
}

void TestSearchText::pieces()
{
    QFETCH(QString, text);
    QFETCH(QString, pieces);
    QCOMPARE(joined(Search::pieces(text)), pieces);
}

void TestSearchText::piecePositions()
{
    // Highlights are placed by these: each piece's span in the original text.
    const QString text = "Crème, 数据库 ok";
    const QList<Piece> p = Search::pieces(text);
    QCOMPARE(p.size(), 3);
    QCOMPARE(text.mid(p[0].start, p[0].end - p[0].start), QString("Crème"));
    QCOMPARE(text.mid(p[1].start, p[1].end - p[1].start), QString("数据库"));
    QCOMPARE(text.mid(p[2].start, p[2].end - p[2].start), QString("ok"));
}

void TestSearchText::terms_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("indexed");
    QTest::addColumn<QString>("queried"); // the pairs a query piece must match
    QTest::newRow("word") << "Word" << "word" << "";
    QTest::newRow("sentence") << "我们的数据库" << "我们|们的|的数|数据|据库|库" << "我们|们的|的数|数据|据库";
    QTest::newRow("three characters") << "数据库" << "数据|据库|库" << "数据|据库";
    QTest::newRow("two characters") << "数据" << "数据|据" << "数据";
    QTest::newRow("one character") << "库" << "库" << "";
}

void TestSearchText::terms()
{
    QFETCH(QString, text);
    QFETCH(QString, indexed);
    QFETCH(QString, queried);
    const QList<Piece> p = Search::pieces(text);
    QCOMPARE(p.size(), 1);
    QCOMPARE(indexTerms(p[0]).join('|'), indexed);
    QCOMPARE(queryPairs(p[0]).join('|'), queried);
}

void TestSearchText::streams()
{
    const QString stream = tokenStream(QString("Hello, World!\r\n\nSecond line 数据\u2029end"));
    QCOMPARE(stream, QString(" hello world \n second line 数据 \n end "));
    QCOMPARE(joined(streamPieces(stream)), QString("hello|world|second|line|[数据]|end"));

    // A phrase as the stream must contain it: words whole, CJK anywhere in a run unless a word is
    // next to it, never across lines.
    auto needle = [](const QString& text, bool open = false) { return streamNeedle(Search::pieces(text), open); };
    QCOMPARE(needle("World second"), QString(" world second "));
    QCOMPARE(needle("数据"), QString("数据"));
    QCOMPARE(needle("line 数据"), QString(" line 数据"));
    QCOMPARE(needle("数据 end"), QString("数据 end "));
    QCOMPARE(needle("e-ma", true), QString(" e ma"));
    QVERIFY(stream.contains(needle("Hello world")));
    QVERIFY(stream.contains(needle("line 数据")));
    QVERIFY(!stream.contains(needle("world second")));
    QVERIFY(!stream.contains(needle("hello wor")));
    QVERIFY(stream.contains(needle("hello wor", true)));
}

void TestSearchText::parse_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("parsed"); // empty when refused
    QTest::addColumn<QString>("error");

    QTest::newRow("words") << "budget  Plan" << "budget plan" << "";
    QTest::newRow("accents") << "Café" << "cafe" << "";
    QTest::newRow("short and common") << "a de la" << "a de la" << "";
    QTest::newRow("phrase") << "\"Exact Phrase\" x" << "\"exact phrase\" x" << "";
    QTest::newRow("prefix") << "calib*" << "calib*" << "";
    QTest::newRow("exclusion") << "report -draft" << "report -draft" << "";
    QTest::newRow("excluded phrase") << "-\"old plan\" new" << "-\"old plan\" new" << "";
    QTest::newRow("excluded prefix") << "x -dra*" << "x -dra*" << "";
    QTest::newRow("word of several pieces") << "e-mail" << "e+mail" << "";
    QTest::newRow("cjk word") << "数据库" << "数据库" << "";
    QTest::newRow("punctuation alone is skipped") << "x ! ?" << "x" << "";
    QTest::newRow("not a filter") << "http://example.com" << "http+example+com" << "";
    QTest::newRow("filters")
        << "project:\"Big Plan\" owner:alice By:bob in:documents after:2024-05-01 before:2024-06-01 x"
        << "x | project=Big Plan owner=ALICE by=BOB in=documents after=2024-05-01 before=2024-06-01" << "";
    QTest::newRow("messages") << "IN:Messages hello" << "hello | in=messages" << "";

    QTest::newRow("unclosed quote") << "\"unclosed words" << ""
                                    << "The quote at character 1 is not closed: add the closing \".";
    QTest::newRow("unclosed later") << "ab \"cd" << ""
                                    << "The quote at character 4 is not closed: add the closing \".";
    QTest::newRow("unclosed filter value") << "x project:\"Big" << ""
                                           << "The quote at character 11 is not closed: add the closing \".";
    QTest::newRow("empty filter") << "x project:" << ""
                                  << "project: needs a value right after the colon, as in project:\"Big Plan\".";
    QTest::newRow("empty owner") << "owner: x" << "" << "owner: needs a value right after the colon, as in owner:ALICE.";
    QTest::newRow("bad date") << "x after:2024-13-01" << ""
                              << "after: needs a date written YYYY-MM-DD, as in after:2024-05-31; \"2024-13-01\" is "
                                 "not one.";
    QTest::newRow("words for a date") << "x before:yesterday" << ""
                                      << "before: needs a date written YYYY-MM-DD, as in before:2024-05-31; "
                                         "\"yesterday\" is not one.";
    QTest::newRow("bad scope") << "x in:attachments" << "" << "in: takes documents or messages, not \"attachments\".";
    QTest::newRow("filter twice") << "project:A project:B x" << "" << "project: may be given only once.";
    QTest::newRow("filter left out") << "x -project:A" << ""
                                     << "A filter cannot be left out: remove the minus sign before \"project:A\".";
    QTest::newRow("lone minus") << "x - y" << ""
                                << "A minus sign must stand right before the word or phrase to leave out, as in -draft.";
    QTest::newRow("minus at the end") << "x -" << ""
                                      << "A minus sign must stand right before the word or phrase to leave out, as "
                                         "in -draft.";
    QTest::newRow("lone star") << "x *" << "" << "A * must follow the beginning of a word, as in calib*.";
    QTest::newRow("empty phrase") << "\"\" x" << "" << "The phrase \"\" has no words in it.";
    QTest::newRow("only exclusions") << "-x -y" << ""
                                     << "Type a word to look for: a search cannot only leave words out.";
    QTest::newRow("empty") << "   " << "" << "Type a word to look for.";
    QTest::newRow("filters alone") << "project:A" << "" << "Type a word to look for.";
    QStringList many;
    for (int k = 0; k <= MaxQueryTerms; ++k)
        many << "w" + QString::number(k);
    QTest::newRow("too many words") << many.join(' ') << "" << "A search can take at most 32 words and phrases.";
    QTest::newRow("too long") << QString(MaxQueryLength + 1, 'x') << ""
                              << "The search is too long: at most 1000 characters.";
}

void TestSearchText::parse()
{
    QFETCH(QString, query);
    QFETCH(QString, parsed);
    QFETCH(QString, error);
    QString problem;
    const std::optional<SearchQuery> q = parseQuery(query, &problem);
    QCOMPARE(problem, error);
    QCOMPARE(q.has_value(), error.isEmpty());
    if (q)
        QCOMPARE(describe(*q), parsed);
}

void TestSearchText::snippets_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("words");
    QTest::addColumn<QString>("snippet"); // marks in [brackets]
    QTest::newRow("start") << "alpha" << "Alpha beta gamma delta" << 3 << "[Alpha] beta gamma …";
    QTest::newRow("window moves to the matches")
        << "cafe lait" << "one two three four five Café au lait six seven eight" << 4 << "… [Café] au [lait] six …";
    QTest::newRow("prefix") << "calib*" << "we calibrate;\n the Calibration" << 30 << "we [calibrate]; the [Calibration]";
    QTest::newRow("cjk inside a sentence") << "数据库" << "我们的数据库很快" << 30 << "我们的[数据库]很快";
    QTest::newRow("left-out words are not marked") << "x -y" << "x y z" << 30 << "[x] y z";
    QTest::newRow("no match") << "zeta" << "a b c d" << 2 << "a b …";
}

void TestSearchText::snippets()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(int, words);
    QFETCH(QString, snippet);
    const Snippet s = SnippetMatcher(*parseQuery(query, nullptr)).snippet(text, words);
    QString shown = s.text;
    for (auto it = s.marks.crbegin(); it != s.marks.crend(); ++it)
        shown.insert(it->start + it->length, ']').insert(it->start, '[');
    QCOMPARE(shown, snippet);
}

void TestSearchText::snippetHtml()
{
    const Snippet s = SnippetMatcher(*parseQuery("b", nullptr)).snippet("a<b> & b");
    QCOMPARE(s.html(), QString("a&lt;<b>b</b>&gt; &amp; <b>b</b>"));
}

void TestSearchText::foldedFind()
{
    const QString text = "Cafe, CAFÉ, caﬁ, Straße";
    const FoldedText folded = foldText(text);
    auto found = [&](const QString& needle) {
        QStringList out;
        for (const auto& [start, length] : findFolded(folded, needle))
            out << text.mid(start, length);
        return out.join('|');
    };
    QCOMPARE(found("café"), QString("Cafe|CAFÉ"));
    QCOMPARE(found("caf"), QString("Caf|CAF|caﬁ"));
    QCOMPARE(found("cafi"), QString("caﬁ"));
    QCOMPARE(found("STRASSE"), QString("Straße"));
    QCOMPARE(found(""), QString());
}

// Inputs the fuzzer once failed on, and its seeds: each must pass the fuzzer's own steps.
namespace {
// What the server's uncompress() makes of a value: the length it names, then the zlib stream.
QByteArray uncompressed(const QByteArray& value)
{
    if (value.isEmpty())
        return {};
    if (value.size() < 4)
        return "bad value";
    uLongf size = uchar(value[0]) | uchar(value[1]) << 8 | uchar(value[2]) << 16 | (uchar(value[3]) & 0x3F) << 24;
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(value.data() + 4),
                   uLong(value.size() - 4)) != Z_OK)
        return "bad stream";
    return out.left(qsizetype(size));
}

QStringList sampleLines()
{
    QRandomGenerator random(9);
    const QStringList words{"alpha", "beta", "Zürich", "数据库", "théâtre", "x", "longerword", "データ"};
    QStringList lines;
    for (int k = 0; k < 300; ++k) {
        QStringList line;
        for (int n = int(random.bounded(0, 90)); n > 0; --n)
            line << words[random.bounded(int(words.size()))];
        lines << line.join(' ');
    }
    return lines;
}
} // namespace

void TestSearchText::partedText_data()
{
    // Lines before and after a change, and how many parts the change may deflate anew.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("mostDeflated");
    const QStringList lines = sampleLines();
    QStringList changed = lines;
    QTest::newRow("unchanged") << lines << lines << 0;
    changed[150] += " walrus";
    QTest::newRow("a word added in the middle") << lines << changed << 2;
    changed = lines;
    changed.first() = "opening";
    changed.last() = "closing";
    QTest::newRow("first and last lines") << lines << changed << 4;
    changed = lines;
    changed.insert(100, "an inserted line");
    QTest::newRow("a line inserted") << lines << changed << 2;
    changed = lines;
    changed.remove(200, 3);
    QTest::newRow("lines taken out") << lines << changed << 3;
    changed = lines;
    changed << "appended" << "" << "more";
    QTest::newRow("lines appended") << lines << changed << 2;
    changed = lines;
    changed.insert(40, QString(40000, QChar('q')));
    QTest::newRow("a line longer than parts") << lines << changed << 2;
    QTest::newRow("emptied") << lines << QStringList{""} << 0;
    QTest::newRow("from empty") << QStringList{} << lines << 10000;
    QTest::newRow("one line") << lines << QStringList{"just one"} << 1;
    QTest::newRow("empty lines only") << QStringList{""} << QStringList{"", "", ""} << 1;
}

void TestSearchText::partedText()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, mostDeflated);
    PartedText parted;
    QCOMPARE(uncompressed(parted.compress(before)), before.join('\n').toUtf8());
    const QByteArray value = parted.compress(after);
    QCOMPARE(uncompressed(value), after.join('\n').toUtf8());
    QVERIFY2(parted.partsDeflated() <= mostDeflated,
             qPrintable(QString("%1 of %2 parts").arg(parted.partsDeflated()).arg(parted.parts())));
    // The parts follow from the lines alone: compressed from nothing, the value is the same.
    PartedText fresh;
    QCOMPARE(fresh.compress(after), value);
    QCOMPARE(fresh.partsDeflated(), fresh.parts());
}

void TestSearchText::fuzzRegressions_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(VM_SOURCE_DIR "/tests/search/fuzz-regressions");
    const QStringList files = dir.entryList(QDir::Files);
    if (files.isEmpty()) // a lost folder fails rather than passing on nothing
        QTest::newRow("folder missing or empty") << dir.path();
    for (const QString& name : files)
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
}

void TestSearchText::fuzzRegressions()
{
    QFETCH(QString, path);
    QFile f(path);
    QVERIFY2(QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly), qPrintable(path));
    const QString failed = runQuerySteps(f.readAll());
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
}

QTEST_GUILESS_MAIN(TestSearchText)
#include "test_search_text.moc"
