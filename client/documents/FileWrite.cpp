#include "documents/FileWrite.h"

#include "db/Errors.h"

#include <QDir>
#include <QSaveFile>

void writeFileOrThrow(const QString& path, const QByteArray& bytes, const QString& what)
{
    // Written beside the target and renamed over it: a failed write leaves the old file whole.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw FileError(QStringLiteral("%1 could not be written to %2: %3")
                            .arg(what, QDir::toNativeSeparators(path), f.errorString()));
}
