// Outline benchmark: a project of 2,000 documents in 20 categories, nested up to six document
// levels deep, built by BuildProjectTree over loopback TCP against a private server. Prints the
// wall time of each build and the statements the client sent for one build.
//
// Uses the test run's server when VELLUMARK_TEST_SERVER names one; otherwise starts its own in a
// temporary folder and stops it at the end.
#include "ClientFixture.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "db/Query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

namespace {
constexpr int Catagories = 20;
constexpr int Documents = 2000;
constexpr int DeepestLevel = 7;  // level 2 sits under a category: six document levels
constexpr int Runs = 7;

class PrivateServer {
public:
    PrivateServer()
    {
        if (qEnvironmentVariableIsSet("VELLUMARK_TEST_SERVER"))
            return;
        m_dir.emplace();
        run("start");
        qputenv("VELLUMARK_TEST_SERVER", m_dir->path().toUtf8());
    }
    ~PrivateServer()
    {
        if (m_dir)
            run("stop");
    }

private:
    void run(const char* command)
    {
        const QString script = QStringLiteral(VM_SOURCE_DIR "/scripts/testserver.sh");
        if (QProcess::execute(script, {command, m_dir->path()}) != 0)
            qFatal("testserver.sh %s failed", command);
    }
    std::optional<QTemporaryDir> m_dir;
};

// Level of each document and its parent, drawn with a fixed seed so every run builds the same tree.
struct Shape {
    int levelCount[DeepestLevel + 1] = {};
};

Shape buildProject(const ProjectData& data, const QString& name)
{
    Shape shape;
    std::mt19937 rng(20240601);
    const int project = data.project(name, "ADMIN", {"ADMIN"});
    for (int c = 0; c < Catagories; ++c) {
        const int catagory = data.catagory(project, QString("%1 Catagory").arg(c + 1, 2, 10, QChar('0')));
        // byLevel[l]: the documents of level l made so far in this category
        std::vector<int> byLevel[DeepestLevel + 1];
        for (int i = 0; i < Documents / Catagories; ++i) {
            int deepestOpen = 2;
            while (deepestOpen < DeepestLevel && !byLevel[deepestOpen].empty())
                ++deepestOpen;
            // Every level is reached in each category, then levels are mixed at random.
            const int level = i < DeepestLevel - 1 ? 2 + i : std::uniform_int_distribution<int>(2, deepestOpen)(rng);
            int parent = catagory;
            if (level > 2) {
                const auto& candidates = byLevel[level - 1];
                parent = candidates[std::uniform_int_distribution<size_t>(0, candidates.size() - 1)(rng)];
            }
            const int messages = rng() % 4 == 0, attachments = rng() % 5 == 0;
            const int id = data.document(parent, level, QString("%1.%2 Topic").arg(c + 1).arg(i + 1), messages,
                                         attachments);
            byLevel[level].push_back(id);
            ++shape.levelCount[level];
        }
    }
    return shape;
}

qint64 questions(TVellumark* m)
{
    Query q(m->mySQLDatabase1, "show session status like 'Questions'");
    q.open();
    return q.integer("Value");
}

int nodeCount(const OutlineTree* tree)
{
    int n = 0;
    for (OutlineNode* node = tree->rootNode(); node; node = OutlineTree::nextNode(node))
        ++n;
    return n;
}
}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrivateServer server;

    ClientFixture f;
    ProjectData data(f.db);
    std::printf("Building the project (%d categories, %d documents)...\n", Catagories, Documents);
    const Shape shape = buildProject(data, "Benchmark");
    f.start();
    f.writeSettings();
    if (!f.login("ADMIN", "ADMIN"))
        qFatal("login failed");
    TVellumark* m = f.main();
    m->BuildProjectTree("Benchmark");  // warm-up: server caches, first layout

    const qint64 showCost = [&] {  // a status query counts itself
        const qint64 a = questions(m);
        return questions(m) - a;
    }();
    const qint64 before = questions(m);
    m->BuildProjectTree("Benchmark");
    const qint64 statements = questions(m) - before - showCost;

    std::vector<double> ms;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer t;
        t.start();
        m->BuildProjectTree("Benchmark");
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());

    std::printf("documents by level:");
    for (int l = 2; l <= DeepestLevel; ++l)
        std::printf(" %d:%d", l, shape.levelCount[l]);
    std::printf("\noutline nodes: %d\n", nodeCount(m->ProjectTree));
    std::printf("statements per BuildProjectTree: %lld\n", static_cast<long long>(statements));
    std::printf("BuildProjectTree over loopback, %d runs: min %.1f ms, median %.1f ms, max %.1f ms\n", Runs,
                ms.front(), ms[ms.size() / 2], ms.back());
    if (!f.dialogs.messages.isEmpty())
        std::printf("messages shown: %s\n", qPrintable(f.dialogs.messages.join(" | ")));
    return f.dialogs.errors.isEmpty() ? 0 : 1;
}
