#include "ConfigFile.h"

#include "InstallError.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {
#ifdef Q_OS_WIN
constexpr char lineEnd[] = "\r\n";
#else
constexpr char lineEnd[] = "\n";
#endif
constexpr char utf8Bom[] = "\xEF\xBB\xBF";
} // namespace

QString ValueAfterKey(const QString& key, const QString& line)
{
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return {};
    return line.mid(at + key.size(), 256);
}

ConfigFile ConfigFile::read(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw InstallError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw InstallError(QStringLiteral("Cannot read %1: %2").arg(path, f.errorString()));

    // The byte-order mark is no part of the first line; it goes back in front of the file.
    ConfigFile config;
    if (bytes.startsWith(utf8Bom)) {
        config.m_bom = true;
        bytes.remove(0, sizeof utf8Bom - 1);
    }
    // Written back byte for byte: UTF-8 when the file is valid UTF-8, otherwise one byte a character.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        config.m_utf8 = false;
        text = QString::fromLatin1(bytes);
    }

    const auto blank = [](QChar c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (true) {
        while (i < n && blank(text[i]))
            ++i;
        if (i == n)
            break;
        qsizetype end = i;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        config.m_lines << text.mid(i, end - i);
        i = end;
    }
    return config;
}

void ConfigFile::write(const QString& path, const QStringList& lines) const
{
    QString text;
    for (const QString& line : lines)
        text += line + QLatin1String(lineEnd);
    QByteArray bytes = m_utf8 ? text.toUtf8() : text.toLatin1();
    if (m_bom)
        bytes.prepend(utf8Bom);
    // A save file replaces the old one only once the new one is complete. Unbuffered, a short write
    // (a full disk) shows in the count that write() returns; a buffered flush would not report it.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw InstallError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
    const qint64 written = f.write(bytes);
    if (written >= 0 && written < bytes.size())
        throw InstallError(QStringLiteral("Cannot write %1: only part of it could be written.").arg(path));
    if (written < 0 || !f.commit())
        throw InstallError(QStringLiteral("Cannot write %1: %2").arg(path, f.errorString()));
}
