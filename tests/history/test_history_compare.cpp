// The word-by-word compare of two versions: which words count as added and removed, paragraph by
// paragraph, and how the result looks in the viewer.
#include "history/WordCompare.h"

#include <QtTest>

using namespace WordCompare;

namespace {
// Unchanged words as they are, added ones as {+...}, removed ones as [-...]; paragraphs joined by " | ".
QString render(const Result& r)
{
    QStringList paragraphs;
    for (const QList<Piece>& pieces : r.paragraphs) {
        QStringList parts;
        for (const Piece& p : pieces)
            parts << (p.change == Change::Added     ? "{+" + p.text + "}"
                      : p.change == Change::Removed ? "[-" + p.text + "]"
                                                    : p.text);
        // A paragraph without pieces joins to an empty string but still takes its place, so the
        // older and newer "a", "", "b" render as "a |  | b" with two blanks between the bars.
        paragraphs << parts.join(' ');
    }
    return paragraphs.join(" | ");
}

// Each paragraph has four words, and only the first differs from paragraph to paragraph: prefix
// "p" gives "p0 alpha beta gamma", "p1 alpha beta gamma". The word counts in largeTextsStayCheap
// rely on the four. The prefix must hold no place marker such as %1, because the second arg()
// would fill it.
QStringList paragraphsOfWords(int count, const QString& prefix)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("%1%2 alpha beta gamma").arg(prefix).arg(i);
    return out;
}
} // namespace

class TestHistoryCompare : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void largeTextsStayCheap();
    void viewerStyles();
    void picturesAreWords();
};

void TestHistoryCompare::words_data()
{
    // Both texts are given as one string per paragraph, and "shown" is in render's notation. The
    // counts are of words, not of marked pieces: "{+new words}" is one piece and counts 2.
    QTest::addColumn<QStringList>("older");
    QTest::addColumn<QStringList>("newer");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("removed");
    const QStringList none;
    QTest::newRow("same") << QStringList{"a b c"} << QStringList{"a b c"} << "a b c" << 0 << 0;
    QTest::newRow("word inserted") << QStringList{"the quick fox"} << QStringList{"the quick brown fox"}
                                   << "the quick {+brown} fox" << 1 << 0;
    QTest::newRow("word deleted") << QStringList{"the quick brown fox"} << QStringList{"the quick fox"}
                                  << "the quick [-brown] fox" << 0 << 1;
    // At a replaced word the removed text comes before the added one.
    QTest::newRow("word replaced") << QStringList{"a b c"} << QStringList{"a x c"} << "a [-b] {+x} c" << 1 << 1;
    QTest::newRow("at the start") << QStringList{"b c"} << QStringList{"a b c"} << "{+a} b c" << 1 << 0;
    QTest::newRow("at the end") << QStringList{"a b c"} << QStringList{"a b"} << "a b [-c]" << 0 << 1;
    QTest::newRow("punctuation is part of the word")
        << QStringList{"the end."} << QStringList{"the end!"} << "the [-end.] {+end!}" << 1 << 1;
    // Equal words pair up from the front, so the surplus one is reported at the end and not as
    // "[-a] a a".
    QTest::newRow("repeated word") << QStringList{"a a a"} << QStringList{"a a"} << "a a [-a]" << 0 << 1;
    QTest::newRow("spacing is no change") << QStringList{"a  b\tc"} << QStringList{"a b c"} << "a b c" << 0 << 0;
    QTest::newRow("one paragraph of several")
        << QStringList{"first one", "second one", "third one"} << QStringList{"first one", "second two", "third one"}
        << "first one | second [-one] {+two} | third one" << 1 << 1;
    QTest::newRow("paragraph added") << QStringList{"a", "b"} << QStringList{"a", "new words", "b"}
                                     << "a | {+new words} | b" << 2 << 0;
    QTest::newRow("paragraph removed") << QStringList{"a", "old words", "b"} << QStringList{"a", "b"}
                                       << "a | [-old words] | b" << 0 << 2;
    // The result follows the newer text's paragraphs. A moved paragraph break alone counts as no
    // change, since the same words follow in the same order.
    QTest::newRow("paragraph split") << QStringList{"a b c d"} << QStringList{"a b", "c d"} << "a b | c d" << 0 << 0;
    QTest::newRow("empty paragraph kept")
        << QStringList{"a", "", "b"} << QStringList{"a", "", "b x"} << "a |  | b {+x}" << 1 << 0;
    // An empty list is a text with no paragraphs at all, unlike the row above, where an empty
    // string is a paragraph of its own.
    QTest::newRow("from nothing") << none << QStringList{"all new"} << "{+all new}" << 2 << 0;
    QTest::newRow("to nothing") << QStringList{"all gone"} << none << "[-all gone]" << 0 << 2;
}

void TestHistoryCompare::words()
{
    QFETCH(QStringList, older);
    QFETCH(QStringList, newer);
    QFETCH(QString, shown);
    QFETCH(int, added);
    QFETCH(int, removed);
    const Result r = compare(older, newer);
    QCOMPARE(render(r), shown);
    QCOMPARE(r.added, added);
    QCOMPARE(r.removed, removed);
}

void TestHistoryCompare::largeTextsStayCheap()
{
    // A one-word change in a long text is found exactly, and the search's work does not grow with
    // the text around it.
    const auto oneWordChanged = [](int paragraphs) {
        const QStringList older = paragraphsOfWords(paragraphs, "p");
        QStringList newer = older;
        // Replaces "beta" by "DELTA" in the middle paragraph, so equal text surrounds the change
        // on both sides. With 100000 paragraphs it is number 50000.
        newer[paragraphs / 2] = QStringLiteral("p%1 alpha DELTA gamma").arg(paragraphs / 2);
        return compare(older, newer);
    };
    const Result small = oneWordChanged(10000);
    const Result large = oneWordChanged(100000);
    QCOMPARE(large.added, 1);
    QCOMPARE(large.removed, 1);
    // Only the changed paragraph is rendered. The zeros fill the other members of Result, which
    // render does not read.
    QCOMPARE(render({{large.paragraphs[50000]}, 0, 0}), QString("p50000 alpha [-beta] {+DELTA} gamma"));
    // A counter stuck at zero would make the next comparison pass without proving anything.
    QVERIFY(small.searchSteps > 0);
    QCOMPARE(large.searchSteps, small.searchSteps);

    // Two unrelated texts: beyond the bounded search everything counts as removed and added, and the
    // search gives up after the same work however long the texts are.
    const Result unrelated = compare(paragraphsOfWords(20000, "old"), paragraphsOfWords(20000, "new"));
    // Every paragraph of both texts holds "alpha beta gamma", yet all four words count on each
    // side, because the search stops before it could use such scattered matches.
    QCOMPARE(unrelated.removed, 20000 * 4);
    QCOMPARE(unrelated.added, 20000 * 4);
    const Result twiceAsLong = compare(paragraphsOfWords(40000, "old"), paragraphsOfWords(40000, "new"));
    QCOMPARE(twiceAsLong.removed, 40000 * 4);
    QVERIFY(unrelated.searchSteps > 0);
    QCOMPARE(twiceAsLong.searchSteps, unrelated.searchSteps);
}

void TestHistoryCompare::viewerStyles()
{
    const Body body = toBody(compare({"keep gone"}, {"keep new"}));
    QVERIFY(body.textStyles);
    QCOMPARE(body.paragraphs.size(), 1);
    QHash<QString, TextStyle> styleOf;
    // The three words differ, so the text can serve as the key. An item's style is an index into
    // textStyles. Looking up a missing text with [] would yield a default style, so the items must
    // hold exactly the bare words.
    for (const BodyItem& item : body.paragraphs[0].items)
        styleOf.insert(item.text, (*body.textStyles)[item.style]);
    QVERIFY(!styleOf["keep"].strikeOut);
    QVERIFY(styleOf["gone"].strikeOut);
    QVERIFY(!styleOf["new"].strikeOut);
    // Colours are compared in pairs, not against fixed values, so the palette may change as long
    // as the three kinds stay distinct.
    QVERIFY(styleOf["new"].color != styleOf["keep"].color);
    QVERIFY(styleOf["gone"].color != styleOf["keep"].color);
    QVERIFY(styleOf["gone"].color != styleOf["new"].color);
    // One word takes the singular and three take the plural, for each count separately.
    QCOMPARE(countsText(compare({"keep gone"}, {"keep new"})), QString("1 word added, 1 word removed"));
    QCOMPARE(countsText(compare({"a"}, {"b c d"})), QString("3 words added, 1 word removed"));
}

void TestHistoryCompare::picturesAreWords()
{
    Body body;
    body.pictures.append({"png", QByteArray("x"), 10, 10});
    BodyParagraph p;
    p.items.append({BodyItem::Kind::Text, 0, "see", -1});
    // The picture item ends in 0, the place of the only entry in body.pictures, where the text
    // items carry -1. In the compare it becomes the single word "[picture]".
    p.items.append({BodyItem::Kind::Picture, 0, {}, 0});
    p.items.append({BodyItem::Kind::Text, 0, "here", -1});
    body.paragraphs.append(p);
    const QStringList paragraphs = paragraphsOf(body);
    QCOMPARE(render(compare({"see here"}, paragraphs)), QString("see {+[picture]} here"));
}

// The tests use plain data and no widgets or event loop, so no application object is created.
QTEST_APPLESS_MAIN(TestHistoryCompare)
#include "test_history_compare.moc"
