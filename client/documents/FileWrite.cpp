/*
 * Puts files on disk so that an unfinished write does not replace the old one. StagedFile gathers
 * bytes in a QSaveFile, opened at the first write, and takes the target's place at commit;
 * writeFileOrThrow() runs both steps for bytes held whole. StagedCopy makes its target at once and
 * removes it again unless it is kept.
 */
#include "documents/FileWrite.h"

#include "db/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <unistd.h>
#endif

StagedFile::StagedFile(const QString& path, const QString& what) : m_file(path), m_what(what) {}

void StagedFile::fail()
{
    // Read before cancelling, so the message gives the reason of the failure itself.
    const QString reason = m_file.errorString();
    m_file.cancelWriting();
    throw FileError(QStringLiteral("%1 could not be written to %2: %3")
                        .arg(m_what, QDir::toNativeSeparators(m_file.fileName()), reason));
}

void StagedFile::write(QByteArrayView bytes)
{
    if ((!m_file.isOpen() && !m_file.open(QIODevice::WriteOnly)) ||
        m_file.write(bytes.data(), bytes.size()) != bytes.size())
        fail();
}

void StagedFile::commit()
{
    // Opens the file if nothing was written, so a commit without writes makes an empty file.
    if ((!m_file.isOpen() && !m_file.open(QIODevice::WriteOnly)) || !m_file.commit())
        fail();
}

void writeFileOrThrow(const QString& path, const QByteArray& bytes, const QString& what)
{
    StagedFile f(path, what);
    f.write(bytes);
    f.commit();
}

StagedCopy::StagedCopy(const QString& from, const QString& to, const QString& what) : m_path(to)
{
    auto fail = [&](const QString& reason) {
        throw FileError(
            QStringLiteral("%1 could not be written to %2: %3").arg(what, QDir::toNativeSeparators(to), reason));
    };
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        fail(QStringLiteral("its folder cannot be made"));
    // A file of that name is left from a save that never committed: no row refers to it.
    QFile::remove(to);
#ifdef Q_OS_UNIX
    // link() does not replace an existing file, which is another reason for the removal above.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    // Saved at once, as later calls may change errno. ENOENT is final; other errors, such as a
    // link across file systems, lead to the copy below.
    const int linkError = errno;
    if (linkError == ENOENT)
        fail(QString::fromLocal8Bit(std::strerror(linkError)));
#endif
    QFile source(from);
    if (!source.copy(to))
        fail(source.errorString());
}

StagedCopy::~StagedCopy()
{
    if (!m_kept)
        QFile::remove(m_path);
}
