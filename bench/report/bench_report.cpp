// Project report benchmark: a project of 500 documents (10 categories of 30 documents and 20
// sub-documents) with bodies of about 20 KB of mixed-style text in the central database, every
// tenth with a picture, reported by StructuredProjectDocument1Click over loopback TCP against a
// private server. Prints the statements one report sends, the wall time of each run, the page's size
// and the process's memory in use before the first report and its peak during the reports.
//
// Then the same project, and one of 1,000 documents of the same shape, as PDF through Reports >
// "Project Document as PDF...", each in a process of its own so that its peak memory is its own.
//
// Uses the test run's server when VELLUMARK_TEST_SERVER names one; otherwise starts its own in a
// temporary folder and stops it at the end.
#include "BenchClient.h"
#include "BenchProjects.h"
#include "BenchStats.h"
#include "ClientFixture.h"
#include "PrivateServer.h"
#include "ProjectData.h"
#include "app/TVellumark.h"
#include "db/Query.h"
#include "documents/PdfCommands.h"
#include "platform/Memory.h"
#include "richview/BodyFormat.h"
#include "richview/PictureStore.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {
constexpr int Catagories = 10;   // of the HTML report's project
using BenchProjects::SubDocuments;
using BenchProjects::TopDocuments;
constexpr int Runs = 3;

// The time the process has run on a processor, its own and the kernel's for it: on a loaded
// machine it grows far less than the wall time.
double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

using Built = BenchProjects::ReportShape;

// The project "Benchmark": `catagories` categories of TopDocuments documents and SubDocuments
// sub-documents, bodies of about 20 KB, every tenth with a picture.
Built buildProject(ClientFixture& f, int catagories)
{
    return BenchProjects::buildReportProject(f.db, "Benchmark", catagories);
}

TVellumark* openProject(ClientFixture& f)
{
    f.start();
    f.writeSettings();
    if (!f.login("ADMIN", "ADMIN"))
        benchFailed("login failed");
    TVellumark* m = f.main();
    m->Combo_projects->setCurrentIndex(m->Combo_projects->findText("Benchmark"));
    return m;
}

// The project of `documents` documents as PDF, Runs times; one line of figures.
int pdf(int documents)
{
    ClientFixture f;
    const Built built = buildProject(f, documents / (TopDocuments + SubDocuments));
    TVellumark* m = openProject(f);
    QTemporaryDir out;
    const QString file = out.filePath("Benchmark.pdf");
    // Building the bodies was set-up: the peak from here on is the PDF's.
    const MemoryMark mark = MemoryMark::set();

    std::vector<double> ms, cpuMs;
    qint64 statements = 0, bytes = 0;
    QString status;
    for (int run = 0; run < Runs; ++run) {
        f.dialogs.fileNames << file;
        const qint64 before = questions(m);
        const double cpuBefore = processCpuMs();
        QElapsedTimer t;
        t.start();
        m->Pdf->ProjectDocumentPdf1Click();
        ms.push_back(t.nsecsElapsed() / 1e6);
        cpuMs.push_back(processCpuMs() - cpuBefore);
        statements = questions(m) - before - 1; // the status query counts itself
        status = m->StatusPanel0->text();
        bytes = QFileInfo(file).size();
        QFile::remove(file);
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpuMs.begin(), cpuMs.end());
    const int pages = QRegularExpression("\\((\\d+) pages\\)").match(status).captured(1).toInt();
    std::printf("  %d documents (%d with a picture, bodies %.1f MB): %d runs min %.0f ms, median %.0f ms, max %.0f ms; "
                "CPU median %.0f ms; %lld statements; file %.1f MB\n",
                built.documents, built.withPicture, built.bodyBytes / 1e6, Runs, ms.front(), ms[ms.size() / 2],
                ms.back(), cpuMs[cpuMs.size() / 2], static_cast<long long>(statements), bytes / 1e6);
    if (!f.dialogs.errors.isEmpty())
        benchFailed("the PDF failed: " + f.dialogs.errors.join(" | "));
    if (pages <= 0)
        benchFailed("no page count in the status bar: " + status);
    if (!f.dialogs.messages.isEmpty())
        std::printf("messages shown: %s\n", qPrintable(f.dialogs.messages.join(" | ")));
    std::printf("pdf %d documents: %.0f ms, %d pages, peak %.0f MB (%.0f MB added)\n", built.documents,
                ms[ms.size() / 2], pages, mark.peak(), mark.added());
    return 0;
}

// Runs `pdf <documents>` in a process of its own; its last line (the figures) and median time.
QString pdfInChild(int documents, double* ms)
{
    QStringList lines = runChild({"pdf", QString::number(documents)});
    const QString figures = lines.takeLast();
    std::printf("%s\n", qPrintable(lines.join('\n')));
    *ms = QRegularExpression(": (\\d+) ms").match(figures).captured(1).toDouble();
    if (*ms <= 0)
        benchFailed("no time in: " + figures);
    return figures;
}
} // namespace

int main(int argc, char** argv)
{
    tuneMemoryAllocator(); // as the client's main() does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PrivateServer server;
    if (argc > 2 && QByteArray(argv[1]) == "pdf")
        return pdf(QByteArray(argv[2]).toInt());

    ClientFixture f;
    const Built built = buildProject(f, Catagories);
    TVellumark* m = openProject(f);
    // Building the bodies was set-up: the peak from here on is the reports'.
    const MemoryMark mark = MemoryMark::set();

    const qint64 showCost = [&] { // a status query counts itself
        const qint64 a = questions(m);
        return questions(m) - a;
    }();
    std::vector<double> ms;
    qint64 statements = 0;
    for (int run = 0; run < Runs; ++run) {
        const qint64 before = questions(m);
        QElapsedTimer t;
        t.start();
        m->StructuredProjectDocument1Click();
        ms.push_back(t.nsecsElapsed() / 1e6);
        statements = questions(m) - before - showCost;
    }
    std::sort(ms.begin(), ms.end());
    const double peak = mark.peak();
    if (!f.dialogs.errors.isEmpty())
        benchFailed("the report failed: " + f.dialogs.errors.join(" | "));
    const QString page = m->WorkDir + "vmarkTemp.html";

    std::printf("documents: %d (%d with a picture), bodies: %.1f MB\n", built.documents, built.withPicture,
                built.bodyBytes / 1e6);
    std::printf("page: %.1f MB, picture files: %lld\n", QFileInfo(page).size() / 1e6,
                static_cast<long long>(QDir(m->WorkDir).entryList({"vm_*"}, QDir::Files).size()));
    std::printf("statements per report: %lld\n", static_cast<long long>(statements));
    std::printf("report over loopback, %d runs: min %.0f ms, median %.0f ms, max %.0f ms\n", Runs, ms.front(),
                ms[ms.size() / 2], ms.back());
    std::printf("memory: %.0f MB in use before the first report, peak %.0f MB during the reports (%.0f MB added)\n",
                mark.inUse, peak, peak - mark.inUse);
    if (!f.dialogs.messages.isEmpty())
        std::printf("messages shown: %s\n", qPrintable(f.dialogs.messages.join(" | ")));
    std::fflush(stdout);
    if (argc > 1 && QByteArray(argv[1]) == "html")
        return 0;

    double ms500 = 0, ms1000 = 0;
    const QString pdf500 = pdfInChild(500, &ms500);
    const QString pdf1000 = pdfInChild(1000, &ms1000);
    std::printf("%s\n%s\npdf 1000 / 500 documents: %.2fx the time\n", qPrintable(pdf500), qPrintable(pdf1000),
                ms1000 / ms500);
    return 0;
}
