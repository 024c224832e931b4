// What the search costs, over loopback TCP against a private server, on 10,000 generated documents of
// about 20 KB (words drawn from a skewed vocabulary as in real text, some paragraphs in Chinese and
// Japanese) in 10 projects, with 2,000 messages:
//  - building the index of all of it from nothing (the backfill that `vmark reindex` runs), and the
//    check of what it lacks that `vmark search` makes;
//  - the index's size against the plain text's;
//  - p50 and p95 of searches by a user who is a member of half the projects: a rare word, a common
//    word (the best 20), a phrase, a prefix, two words, and a filtered query;
//  - a body save in the client with the index and without it (KeepsSearchIndex off), alternating.
// Prints plain lines ("p95 common word: 12.3 ms"). `bench_search N reindex` takes N documents and stops
// after the index is built and measured.
//
// Uses the test run's server when VELLUMARK_TEST_SERVER names one; otherwise starts its own in a
// temporary folder and stops it at the end.
#include "BenchClient.h"
#include "BenchStats.h"
#include "ClientFixture.h"
#include "PrivateServer.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "richview/BodyFormat.h"
#include "richview/RichEditor.h"
#include "search/Backfill.h"
#include "search/Searcher.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>

namespace {
constexpr int Projects = 10, CatagoriesPerProject = 10;
int Documents = 10000, Messages = 2000; // fewer when the first argument says so (a quicker look)
constexpr int BodyChars = 20000;
constexpr int QueryRuns = 60, SaveRuns = 21;

// A vocabulary of made-up words of two to four syllables after the commonest English words, drawn
// with Zipf's law as words of real text are.
class Words {
public:
    explicit Words(int size)
    {
        for (const char* w : {"the", "of", "and", "to", "a", "in", "is", "it", "that", "for", "on", "was", "with",
                              "as", "be", "by", "at", "this", "de", "la", "und", "or", "from", "an"})
            m_words << QString::fromLatin1(w);
        static const char* const syllables[] = {"ka", "lo", "mi", "ne", "ro", "su", "ta", "vi", "da", "pe",
                                                 "gri", "sto", "bra", "qui", "ze", "ful", "tor", "ment", "ix", "or"};
        QRandomGenerator r(11);
        while (m_words.size() < size) {
            QString w;
            for (int k = int(r.bounded(2, 5)); k > 0; --k)
                w += QLatin1String(syllables[r.bounded(20)]);
            if (r.bounded(20) == 0)
                w += QStringLiteral("é");
            m_words << w;
        }
        double sum = 0;
        for (int k = 1; k <= m_words.size(); ++k)
            m_cumulative << (sum += 1.0 / std::pow(double(k), 1.07));
    }
    const QString& draw(QRandomGenerator& r) const
    {
        const double x = r.generateDouble() * m_cumulative.last();
        return m_words[std::lower_bound(m_cumulative.cbegin(), m_cumulative.cend(), x) - m_cumulative.cbegin()];
    }
    const QString& at(int rank) const { return m_words[rank]; }
    int size() const { return int(m_words.size()); }

private:
    QStringList m_words;
    QList<double> m_cumulative;
};

const QString Han = QStringLiteral("我们的数据库很快系统设计文档需求项目管理测试用户界面性能安全网络服务器");
const QString Kana = QStringLiteral("データベースのせっけいとテストはたいせつですシステム");

QString paragraph(const Words& words, QRandomGenerator& r)
{
    QString p;
    if (r.bounded(20) == 0) { // a paragraph in Chinese or Japanese
        const QString& chars = r.bounded(2) ? Han : Kana;
        for (int k = int(r.bounded(40, 120)); k > 0; --k)
            p += chars[r.bounded(int(chars.size()))];
        return p + QStringLiteral("。");
    }
    for (int k = int(r.bounded(40, 120)); k > 0; --k) {
        const QString& w = words.draw(r);
        p += (p.isEmpty() ? w.left(1).toUpper() + w.mid(1) : w) + (r.bounded(12) == 0 ? ", " : " ");
    }
    return p.trimmed() + QLatin1Char('.');
}

QByteArray body(const Words& words, QRandomGenerator& r, qint64* plainChars)
{
    Body b;
    qint64 chars = 0;
    while (chars < BodyChars) {
        BodyParagraph p;
        const QString text = paragraph(words, r);
        p.items.append({BodyItem::Kind::Text, 0, text, -1});
        b.paragraphs.append(p);
        chars += text.toUtf8().size() + 1;
    }
    *plainChars += chars;
    return BodyWriter::write(b);
}

struct Figures {
    QList<double> ms;
    void add(double v) { ms << v; }
    double percentile(double p) const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        return s[std::min<qsizetype>(s.size() - 1, qsizetype(std::ceil(p * s.size())) - 1)];
    }
};

// The processor time this process has used.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void line(const char* format, double value)
{
    std::printf(format, value);
    std::printf("\n");
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]).toInt() > 0) {
        Documents = QByteArray(argv[1]).toInt() / 100 * 100;
        Messages = std::max(100, Documents / 500 * 100);
    }
    const bool reindexOnly = argc > 2 && QByteArray(argv[2]) == "reindex";
    PrivateServer server;
    ClientFixture f;
    ProjectData data{f.db};
    const Words words(30000);
    QRandomGenerator r(5);

    // --- the site
    QElapsedTimer clock;
    clock.start();
    f.addUser("READER", "pw");
    QList<int> projects, catagories;
    for (int p = 0; p < Projects; ++p) {
        projects << data.project(QStringLiteral("Project %1").arg(p), "ADMIN",
                                 p % 2 == 0 ? QStringList{"ADMIN", "READER"} : QStringList{"ADMIN"});
        for (int c = 0; c < CatagoriesPerProject; ++c)
            catagories << data.catagory(projects.last(), QStringLiteral("Section %1 %2").arg(words.draw(r)).arg(c));
    }
    qint64 plainChars = 0;
    {
        QSqlDatabase db = f.db.connection();
        constexpr int PerStatement = 100;
        for (int from = 0; from < Documents; from += PerStatement) {
            QStringList rows;
            for (int k = from; k < from + PerStatement; ++k)
                rows << QStringLiteral("(2, %1, 'Document %2 %3', 'ADMIN', '2024-01-01' + interval %4 hour)")
                            .arg(catagories[k % catagories.size()])
                            .arg(k)
                            .arg(words.draw(r))
                            .arg(k);
            f.db.exec("insert into requirements (Level, ParentID, RequirementName, Owner, modified) values " +
                      rows.join(','));
            const int first = f.db.scalar("select last_insert_id()").toInt();
            QSqlQuery q(db);
            QStringList holes;
            for (int k = 0; k < PerStatement; ++k)
                holes << QStringLiteral("(%1, ?)").arg(first + k);
            q.prepare("insert into req_objects (RequirementID, Document) values " + holes.join(','));
            for (int k = 0; k < PerStatement; ++k)
                q.addBindValue(body(words, r, &plainChars));
            if (!q.exec())
                benchFailed("bodies: " + q.lastError().text());
        }
        for (int from = 0; from < Messages; from += PerStatement) {
            QSqlQuery q(db);
            QStringList holes;
            for (int k = 0; k < PerStatement; ++k)
                holes << QStringLiteral("(?, 'ADMIN', ?, %1, %2)").arg(1 + r.bounded(Documents)).arg(projects[k % Projects]);
            q.prepare("insert into req_messages (Subject, Name, msg, RequirementID, ProjectID) values " + holes.join(','));
            for (int k = 0; k < PerStatement; ++k) {
                q.addBindValue(QStringLiteral("Note on %1").arg(words.draw(r)));
                const QString text = paragraph(words, r);
                plainChars += text.toUtf8().size();
                q.addBindValue(text);
            }
            if (!q.exec())
                benchFailed("messages: " + q.lastError().text());
        }
        f.db.exec("insert into msg_state (RequirementID, msgID, username, state) select RequirementID, msgID, u.n, 1 "
                  "from req_messages, (select 'ADMIN' as n union all select 'READER') u");
    }
    std::printf("generated: %d documents, %d messages, %.0f MB of plain text in %.1f s\n", Documents, Messages,
                plainChars / 1e6, clock.elapsed() / 1000.0);

    // --- building the index from nothing
    Database connection("bench");
    connection.setHostName(f.db.server().host + ":" + QString::number(f.db.server().port));
    connection.setDatabaseName(f.db.name());
    connection.setUserName(f.db.server().user);
    connection.setPassword(f.db.server().password);
    connection.open();
    SiteSettings site;
    Search::Backfill backfill(connection, site);
    clock.restart();
    const double cpuBefore = cpuSeconds();
    const QList<Search::BackfillItem> items = backfill.pending();
    QStringList skipped;
    Search::backfillAll(backfill, items, &skipped, {});
    line("reindex all: %.1f s", clock.elapsed() / 1000.0);
    line("reindex all, the client's processor time: %.1f s", cpuSeconds() - cpuBefore);
    if (!skipped.isEmpty())
        benchFailed("the index is not complete after the reindex");
    {
        // What `vmark search` adds to tell whether the index lags behind the rows.
        Figures check;
        for (int run = 0; run < 11; ++run) {
            QElapsedTimer t;
            t.start();
            if (!backfill.pending().isEmpty())
                benchFailed("the index is not complete after the reindex");
            check.add(t.nsecsElapsed() / 1e6);
        }
        line("index completeness check: %.1f ms", check.percentile(0.5));
    }

    f.db.exec("analyze table search_entries, search_postings");
    const double indexBytes = f.db.scalar("select sum(data_length + index_length) from information_schema.tables where "
                                          "table_schema = database() and table_name like 'search\\_%'")
                                  .toDouble();
    line("index size: %.0f MB", indexBytes / 1e6);
    line("plain text size: %.0f MB", plainChars / 1e6);
    line("index size against plain text: %.2f", indexBytes / double(plainChars));
    if (reindexOnly)
        return 0;

    // --- searches, by a member of half the projects
    Session reader;
    reader.user = "READER";
    reader.role = "USER";
    Search::Searcher searcher(connection, reader);
    // Words by how often they occur: rank 0 is "the"; ranks near the end occur a handful of times.
    QList<QPair<QString, QStringList>> kinds;
    auto drawn = [&](int fromRank, int toRank, int n) {
        QStringList out;
        for (int k = 0; k < n; ++k)
            out << words.at(fromRank + int(r.bounded(toRank - fromRank)));
        return out;
    };
    {
        QStringList rare = drawn(20000, 30000, QueryRuns);
        QStringList common = drawn(0, 8, QueryRuns);
        QStringList phrase, prefix, two, filtered;
        for (int k = 0; k < QueryRuns; ++k) {
            // A phrase that occurs: two neighbouring words of a paragraph like the documents'.
            QRandomGenerator pr(quint32(1000 + k));
            const QStringList p = paragraph(words, pr).toLower().remove(',').remove('.').split(' ');
            const int at = int(r.bounded(int(p.size()) - 1));
            phrase << '"' + p[at] + ' ' + p[at + 1] + '"';
            prefix << words.at(200 + int(r.bounded(2000))).left(4) + '*';
            const QStringList pair = drawn(100, 3000, 2);
            two << pair.join(' ');
            filtered << words.at(int(r.bounded(50))) + " project:\"Project " + QString::number(2 * int(r.bounded(5))) +
                            "\" after:2024-06-01 in:documents";
        }
        kinds = {{"rare word", rare},        {"common word", common}, {"phrase", phrase},
                 {"prefix", prefix},         {"two-word AND", two},   {"filtered query", filtered}};
    }
    for (const auto& [name, queries] : kinds) {
        Figures times;
        int found = 0;
        for (const QString& text : queries) {
            QString error;
            const std::optional<Search::SearchQuery> q = Search::parseQuery(text, &error);
            if (!q)
                benchFailed(text + ": " + error);
            QElapsedTimer t;
            t.start();
            const Search::SearchOutcome o = searcher.run(*q, 20);
            times.add(t.nsecsElapsed() / 1e6);
            if (!o.problem.isEmpty())
                benchFailed(text + ": " + o.problem);
            found += int(o.results.size());
        }
        std::printf("p50 %s: %.1f ms\n", qPrintable(name), times.percentile(0.50));
        std::printf("p95 %s: %.1f ms\n", qPrintable(name), times.percentile(0.95));
        std::printf("results per %s: %.1f\n", qPrintable(name), double(found) / queries.size());
        std::fflush(stdout);
    }

    // --- a body save in the client, with the index and without it
    f.start();
    f.writeSettings();
    if (!f.login("ADMIN", "ADMIN"))
        benchFailed("login failed");
    TVellumark* m = f.main();
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Project 0"));
    OutlineNode* node = m->ProjectTree->rootNode();
    while (node && !node->reqRec())
        node = OutlineTree::nextNode(node);
    if (!node)
        benchFailed("no document to save");
    m->ProjectTree->setCurrentItem(node);
    if (m->CurrentDocumentID == 0 || !m->RichEdit1->isEnabled())
        benchFailed("the document did not load");
    Figures with, without;
    for (int run = 0; run < 2 * SaveRuns; ++run) {
        const bool index = run % 2 == 0;
        m->KeepsSearchIndex = index;
        QTextCursor c(m->RichEdit1->document());
        c.movePosition(QTextCursor::End);
        c.insertText(QStringLiteral(" %1").arg(words.draw(r)));
        QElapsedTimer t;
        t.start();
        m->Save1->trigger();
        (index ? with : without).add(t.nsecsElapsed() / 1e6);
        if (m->RichEdit1->isModified())
            benchFailed("the save failed");
    }
    m->KeepsSearchIndex = true;
    line("body save with the index: %.1f ms", with.percentile(0.5));
    line("body save without the index: %.1f ms", without.percentile(0.5));
    line("save with the index against without: %.2f", with.percentile(0.5) / without.percentile(0.5));
    return 0;
}
