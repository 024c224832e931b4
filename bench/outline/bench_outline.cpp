// Outline benchmark: opening a project of 2,000 documents in 20 categories, nested up to six
// document levels deep, with the client's BuildProjectTree and with the per-node walk it replaced,
// directly over loopback and through a proxy that adds a round-trip delay; then opening a project
// of 100,000 documents (in a process of its own, for its peak memory).
//
//   bench_outline [round trip in ms, default 1]
//
// Uses the test run's server when VELLUMARK_TEST_SERVER names one; otherwise starts its own in a
// temporary folder and stops it at the end.
#include "BenchProjects.h"
#include "ClientFixture.h"
#include "DelayProxy.h"
#include "PerNodeOutline.h"
#include "PrivateServer.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "platform/TimeZone.h"
#include "BenchClient.h"
#include "BenchStats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {
using BenchProjects::DeepestLevel;
constexpr int Runs = 7;

using Shape = BenchProjects::OutlineShape;

Shape buildProject(const TestDatabase& db, const QString& name, int catagories, int documentsPerCatagory)
{
    return BenchProjects::buildOutline(db, name, catagories, documentsPerCatagory);
}

// Statements `build` sends beyond the project panel's (which both builds fill alike).
qint64 statements(TVellumark* m, const std::function<void()>& build, qint64* panel = nullptr)
{
    const qint64 a = questions(m);
    const qint64 b = questions(m);
    build();
    const qint64 c = questions(m);
    m->ShowProjectInfo(m->CurrentProjectID);
    const qint64 panelCost = questions(m) - c - (b - a);
    if (panel)
        *panel = panelCost;
    return c - b - (b - a) - panelCost;
}

// CPU time of this thread, where the client works (the proxy has threads of its own).
double clientCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// CPU time of the database server so far (0 where it cannot be read).
double serverCpuMs()
{
    QFile pidFile(testServer().dataDir + "/mysqld.pid");
    if (!pidFile.open(QIODevice::ReadOnly))
        return 0;
    QFile stat("/proc/" + pidFile.readAll().trimmed() + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' '); // from field 3 on
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) * 1e3 / sysconf(_SC_CLK_TCK);
}

// Wall time of each run and the CPU time a run takes on average, in the client and the server.
struct Times {
    double min, median, max;
    double clientCpu, serverCpu;
};

Times timed(const std::function<void()>& build, int runs = Runs)
{
    build(); // warm-up: server caches, first layout
    std::vector<double> ms;
    const double client = clientCpuMs(), server = serverCpuMs();
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer t;
        t.start();
        build();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back(), (clientCpuMs() - client) / runs, (serverCpuMs() - server) / runs};
}

QString describe(const Times& t)
{
    return QString("%1/%2/%3 ms (CPU a build: client %4 ms, server %5 ms)")
        .arg(t.min, 0, 'f', 1)
        .arg(t.median, 0, 'f', 1)
        .arg(t.max, 0, 'f', 1)
        .arg(t.clientCpu, 0, 'f', 0)
        .arg(t.serverCpu, 0, 'f', 0);
}

void connectTo(TVellumark* m, int port)
{
    const QString host = m->mySQLDatabase1.hostName();
    m->mySQLDatabase1.close();
    m->mySQLDatabase1.setHostName(host + ":" + QString::number(port));
    m->mySQLDatabase1.open();
}

// What the tree widget alone costs in a build: dropping the old outline, making the nodes and
// handing them to the widget, from records already in memory. Wall time; adds the CPU time to *cpu.
double widgetOnlyMs(TVellumark* m, double* cpu)
{
    struct Copy {
        int parent;
        QString caption;
        int image, selected, state;
        std::optional<TProjRec> cat;
        std::optional<TReqRec> doc;
    };
    std::vector<Copy> copies;
    QHash<const QTreeWidgetItem*, int> index;
    for (const OutlineNode* n = m->ProjectTree->rootNode(); n; n = OutlineTree::nextNode(n)) {
        index.insert(n, int(copies.size()));
        Copy c{n->parentNode() ? index.value(n->parentNode()) : -1,
               n->text(0),
               n->imageIndex(),
               n->selectedIndex(),
               n->stateIndex(),
               {},
               {}};
        if (n->projRec())
            c.cat = *n->projRec();
        if (n->reqRec())
            c.doc = *n->reqRec();
        copies.push_back(std::move(c));
    }
    OutlineTree* tree = m->ProjectTree;
    const double cpuBefore = clientCpuMs();
    QElapsedTimer t;
    t.start();
    tree->clear();
    std::vector<OutlineNode*> nodes;
    nodes.reserve(copies.size());
    for (const Copy& c : copies) {
        auto* node = new OutlineNode(c.caption, c.image, c.selected);
        if (c.cat)
            node->setRecord(*c.cat);
        if (c.doc) {
            node->setStateIndex(c.state);
            node->setRecord(*c.doc);
        }
        if (c.parent >= 0)
            nodes[size_t(c.parent)]->addChild(node);
        nodes.push_back(node);
    }
    tree->addTopLevelItem(nodes.front());
    nodes.front()->setExpanded(true);
    const double wall = t.nsecsElapsed() / 1e6;
    *cpu += clientCpuMs() - cpuBefore;
    return wall;
}

double medianOf(int runs, const std::function<double()>& f)
{
    std::vector<double> v;
    for (int i = 0; i < runs; ++i)
        v.push_back(f());
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Layout and painting of the outline after a build, which the user waits for as well.
double firstPaintMs(TVellumark* m)
{
    QElapsedTimer t;
    t.start();
    m->ProjectTree->viewport()->repaint();
    QCoreApplication::processEvents();
    return t.nsecsElapsed() / 1e6;
}

long residentKb(const char* field) // VmRSS, VmHWM
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

void login(ClientFixture& f)
{
    f.start();
    f.writeSettings();
    if (!f.login("ADMIN", "ADMIN"))
        qFatal("login failed");
}

// The 100,000-document project, batched only; the last line is the summary.
int large()
{
    ClientFixture f;
    const Shape shape = buildProject(f.db, "Large", 100, 1000);
    login(f);
    TVellumark* m = f.main();
    const long before = residentKb("VmRSS");
    QElapsedTimer t;
    t.start();
    m->BuildProjectTree("Large");
    const double first = t.nsecsElapsed() / 1e6;
    const double paint = firstPaintMs(m);
    const long peak = residentKb("VmHWM");
    const Times again = timed([&] { m->BuildProjectTree("Large"); }, 3);
    double widgetCpu = 0;
    const double widget = medianOf(3, [&] { return widgetOnlyMs(m, &widgetCpu); });
    widgetCpu /= 3;
    const qint64 count = statements(m, [&] { m->BuildProjectTree("Large"); });
    m->ExpandAll1Click();
    t.restart();
    QCoreApplication::processEvents();
    const double expandAll = t.nsecsElapsed() / 1e6;

    std::printf("\n%d documents:", shape.documents);
    for (int l = 2; l <= DeepestLevel; ++l)
        std::printf(" level %d: %d", l, shape.levelCount[l]);
    std::printf("\n  batched statements: %lld\n", static_cast<long long>(count));
    std::printf("  first open %.0f ms, then layout and paint %.0f ms\n", first, paint);
    std::printf("  open again (Refresh), 3 runs, min/median/max: %s\n", qPrintable(describe(again)));
    std::printf("  tree widget: %.0f ms of the median (%.0f%%); CPU %.0f ms of the client's %.0f ms (%.0f%%)\n", widget,
                100 * widget / again.median, widgetCpu, again.clientCpu, 100 * widgetCpu / again.clientCpu);
    std::printf("  Expand All, laid out: %.0f ms\n", expandAll);
    std::printf("  memory: %.0f MB before opening, peak %.0f MB\n", before / 1024.0, peak / 1024.0);
    std::printf("%d documents: open %.0f ms, again %.0f ms, peak memory %.0f MB\n", shape.documents, first,
                again.median, peak / 1024.0);
    return f.dialogs.errors.isEmpty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    pinLocalTimeZone(); // as the client's main() does
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrivateServer server;
    if (argc > 1 && QByteArray(argv[1]) == "--large")
        return large();
    const double roundTripMs = argc > 1 ? QByteArray(argv[1]).toDouble() : 1.0;

    ClientFixture f;
    std::printf("Building the project (20 categories, 2,000 documents)...\n");
    const Shape shape = buildProject(f.db, "Benchmark", 20, 100);
    login(f);
    TVellumark* m = f.main();
    const auto batched = [m] { m->BuildProjectTree("Benchmark"); };
    const auto perNode = [m] { PerNodeOutline::buildProjectTree(m, "Benchmark"); };

    batched();
    const QStringList outline = PerNodeOutline::outlineSnapshot(m->ProjectTree);
    perNode();
    const bool same = outline == PerNodeOutline::outlineSnapshot(m->ProjectTree);
    std::printf("documents by level:");
    for (int l = 2; l <= DeepestLevel; ++l)
        std::printf(" %d:%d", l, shape.levelCount[l]);
    std::printf("\noutline nodes: %lld, same outline both ways: %s\n", static_cast<long long>(outline.size()),
                same ? "yes" : "NO");

    qint64 panel = 0;
    const qint64 perNodeCount = statements(m, perNode, &panel);
    const qint64 batchedCount = statements(m, batched);
    std::printf("statements per build: per-node %lld, batched %lld (and %lld for the project panel in both)\n",
                static_cast<long long>(perNodeCount), static_cast<long long>(batchedCount),
                static_cast<long long>(panel));

    const int serverPort = m->mySQLDatabase1.port();
    struct Row {
        double delay;
        Times perNode, batched;
    };
    std::vector<Row> rows;
    for (const double delay : {0.0, roundTripMs}) {
        std::optional<DelayProxy> proxy;
        if (delay > 0) {
            proxy.emplace(serverPort, std::chrono::microseconds(qRound64(delay * 500)));
            connectTo(m, proxy->port());
        }
        Row row{delay, timed(perNode), timed(batched)};
        if (proxy)
            connectTo(m, serverPort);
        rows.push_back(row);
        const QString link =
            delay > 0 ? QString("round trip +%1 ms through the proxy").arg(delay) : QString("direct loopback");
        std::printf("%s, %d runs, min/median/max:\n  per-node %s\n  batched  %s\n", qPrintable(link), Runs,
                    qPrintable(describe(row.perNode)), qPrintable(describe(row.batched)));
    }

    batched();
    double widgetCpu = 0;
    const double widget = medianOf(Runs, [&] { return widgetOnlyMs(m, &widgetCpu); });
    widgetCpu /= Runs;
    const Times& loopback = rows.front().batched;
    std::printf("tree widget in a batched build over loopback: %.1f ms of %.1f ms (%.0f%%); CPU %.1f ms of the "
                "client's %.1f ms (%.0f%%)\nthen layout and paint: %.1f ms\n",
                widget, loopback.median, 100 * widget / loopback.median, widgetCpu, loopback.clientCpu,
                100 * widgetCpu / loopback.clientCpu, firstPaintMs(m));
    std::fflush(stdout);

    // The large project in a process of its own, for its own peak memory.
    QStringList largeLines = runChild({"--large"});
    const QString largeSummary = largeLines.takeLast();
    std::printf("%s\n", qPrintable(largeLines.join('\n')));

    std::printf("\nper-node statements: %lld\nbatched statements: %lld\n", static_cast<long long>(perNodeCount),
                static_cast<long long>(batchedCount));
    for (const Row& r : rows)
        std::printf("at %g ms: per-node %.0f ms, batched %.0f ms, %.0fx faster\n", r.delay, r.perNode.median,
                    r.batched.median, r.perNode.median / r.batched.median);
    std::printf("%s\n", qPrintable(largeSummary));
    if (!f.dialogs.messages.isEmpty())
        std::printf("messages shown: %s\n", qPrintable(f.dialogs.messages.join(" | ")));
    return f.dialogs.errors.isEmpty() && same ? 0 : 1;
}
