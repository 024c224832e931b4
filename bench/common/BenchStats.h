#pragma once
// Figures every benchmark reports: the median of its runs and the process's peak memory.

#include <QList>
#include <algorithm>
#include <sys/resource.h>

inline double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}
