/*
 * Chooses the folder for working files by creating a trial file in the program's folder, and falls
 * back to the user's data folder when that fails.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {
QString programDirOverride;

// The trial file is deleted again when the QTemporaryFile goes out of scope.
bool writable(const QString& dir)
{
    QTemporaryFile probe(dir + "/.vm_write_probe_XXXXXX");
    return probe.open();
}
} // namespace

namespace Paths {

QString withSeparator(const QString& dir)
{
    QString d = QDir::toNativeSeparators(dir);
    if (!d.endsWith(QDir::separator()))
        d += QDir::separator();
    return d;
}

void setProgramDirForTesting(const QString& dir)
{
    programDirOverride = dir;
}

QString workDir()
{
    const QString programDir =
        programDirOverride.isEmpty() ? QCoreApplication::applicationDirPath() : programDirOverride;
    if (writable(programDir))
        return withSeparator(programDir);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    // The data folder may not exist yet; mkpath also creates missing parents.
    QDir().mkpath(data);
    return withSeparator(data);
}

} // namespace Paths
