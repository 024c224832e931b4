/*
 * Wraps a QSaveFile so that a failure to open, write or commit ends in a FileError naming the
 * target. The constructor opens it, a writer fills device() inside write(), and commit() comes
 * last.
 */
#include "pdf/PdfFile.h"

#include <QDir>
#include <QRegularExpression>

namespace {
[[noreturn]] void refuse(const QString& path, const QString& reason)
{
    throw FileError(
        QStringLiteral("The PDF could not be written to %1: %2").arg(QDir::toNativeSeparators(path), reason));
}
} // namespace

PdfFile::PdfFile(const QString& path) : m_file(path)
{
    if (!m_file.open(QIODevice::WriteOnly))
        refuse(path, m_file.errorString());
}

void PdfFile::commit()
{
    if (!m_file.commit())
        refuse(m_file.fileName(), m_file.errorString());
}

void PdfFile::fail(const QString& reason)
{
    QString why = reason;
    // A save file tells why a write failed only when asked to commit, which then discards it.
    if (m_file.error() != QFileDevice::NoError && !m_file.commit())
        why = m_file.errorString();
    refuse(m_file.fileName(), why);
}

QString PdfFile::nameFor(const QString& title)
{
    QString name = title;
    // Each such character becomes its own underscore: a title of A/B: C gives A_B_ C.
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")), QStringLiteral("_"));
    return name;
}
