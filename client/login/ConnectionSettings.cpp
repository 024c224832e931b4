#include "login/ConnectionSettings.h"

#include "db/Errors.h"

#include <QFile>

QString ConnectionSettings::readValue(const QString& line, const QString& key)
{
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return {};
    const QString piece = line.mid(at + key.size(), 256);
    const qsizetype hash = piece.indexOf('#');
    return hash < 0 ? QString() : piece.left(hash);
}

ConnectionSettings ConnectionSettings::fromLine(const QString& line)
{
    ConnectionSettings s;
    s.userName = readValue(line, "UN:");
    s.server = readValue(line, "SQ:");
    s.database = readValue(line, "DB:");
    s.dbUser = readValue(line, "DU:");
    s.dbPassword = readValue(line, "DP:");
    return s;
}

QString ConnectionSettings::toLine() const
{
    return "UN:" + userName + "#SQ:" + server + "#DB:" + database + "#DU:" + dbUser + "#DP:" + dbPassword + "##";
}

std::optional<ConnectionSettings> ConnectionSettings::load(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, f.errorString()));
    QByteArray first = f.readLine();
    while (first.endsWith('\n') || first.endsWith('\r'))
        first.chop(1);
    return fromLine(QString::fromUtf8(first));
}

void ConnectionSettings::save(const QString& path) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, f.errorString()));
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = (toLine() + "\r\n").toUtf8();
    if (f.write(bytes) != bytes.size() || !f.flush())
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(path, f.errorString()));
}
