#include "documents/FileWrite.h"

#include "db/Errors.h"

#include <QDir>

StagedFile::StagedFile(const QString& path, const QString& what) : m_file(path), m_what(what) {}

void StagedFile::fail()
{
    const QString reason = m_file.errorString();
    m_file.cancelWriting();
    throw FileError(QStringLiteral("%1 could not be written to %2: %3")
                        .arg(m_what, QDir::toNativeSeparators(m_file.fileName()), reason));
}

void StagedFile::write(const QByteArray& bytes)
{
    if (!m_file.open(QIODevice::WriteOnly) || m_file.write(bytes) != bytes.size() || !m_file.flush())
        fail();
}

void StagedFile::commit()
{
    if (!m_file.commit())
        fail();
}

void writeFileOrThrow(const QString& path, const QByteArray& bytes, const QString& what)
{
    StagedFile f(path, what);
    f.write(bytes);
    f.commit();
}
