#pragma once
// Figures every benchmark reports: the median of its runs and the process's memory; and the one way
// a benchmark runs a case in a process of its own, so that a case that could not measure ends the
// benchmark instead of leaving a figure it never measured.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/resource.h>

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The process's peak resident memory since it started.
inline double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

// Ends the benchmark: the reason on stderr, no figure on stdout, a failed exit.
[[noreturn]] inline void benchFailed(const QString& why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "benchmark failed: %s\n", qPrintable(why));
    std::exit(1);
}

// The process's resident memory from /proc/self/status: "VmRSS:" now, "VmHWM:" its peak (since the
// start or the last resetPeak()).
inline double statusMegabytes(const char* field)
{
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    benchFailed(QStringLiteral("no %1 in /proc/self/status").arg(QLatin1String(field)));
}

// Memory around an action: the peak from here on, so that the set-up before it does not count.
struct MemoryMark {
    double inUse = 0; // resident when the mark was set

    // Hands the heap the set-up freed back to the system, then starts the peak afresh from what is
    // in use now.
    static MemoryMark set()
    {
        malloc_trim(0);
        QFile clear("/proc/self/clear_refs");
        if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
            benchFailed("the peak memory could not be reset (/proc/self/clear_refs)");
        clear.close();
        return {statusMegabytes("VmRSS:")};
    }
    // The highest resident memory since the mark: what the user's process reaches.
    double peak() const { return statusMegabytes("VmHWM:"); }
    // What the action added to the memory in use before it.
    double added() const { return peak() - inUse; }
};

// Runs this program again with `args` and returns the lines it printed. A child that failed to
// start, crashed, exited non-zero or printed fewer than `minLines` lines fails the benchmark.
inline QStringList runChild(const QStringList& args, int minLines = 1)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    const QString what = args.join(' ');
    if (!child.waitForFinished(-1))
        benchFailed(QStringLiteral("%1: %2").arg(what, child.errorString()));
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        benchFailed(QStringLiteral("%1: the case ended with %2")
                        .arg(what, child.exitStatus() == QProcess::NormalExit
                                       ? QStringLiteral("exit code %1").arg(child.exitCode())
                                       : QStringLiteral("a crash")));
    const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n', Qt::SkipEmptyParts);
    if (lines.size() < minLines)
        benchFailed(QStringLiteral("%1: printed %2 lines, %3 expected").arg(what).arg(lines.size()).arg(minLines));
    return lines;
}

// A line of figures as the child printed it: exactly `count` numbers.
inline QList<double> figures(const QString& line, int count)
{
    QList<double> out;
    for (const QString& field : line.split(' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        out << field.toDouble(&ok);
        if (!ok)
            benchFailed("not a figure: " + line);
    }
    if (out.size() != count)
        benchFailed(QStringLiteral("%1 figures expected: %2").arg(count).arg(line));
    return out;
}
