#pragma once
// The server's configuration file (my.ini) as the installer reads and rewrites it.

#include <QString>
#include <QStringList>

// The text of line after the first occurrence of key (case-sensitive, anywhere in the line), at most
// 256 characters; empty when key does not occur or nothing follows it.
QString ValueAfterKey(const QString& key, const QString& line);

class ConfigFile {
public:
    // Reads path. Blanks, tabs and line breaks before each line are skipped, so empty lines never
    // show and no line starts with a blank. Throws InstallError when the file cannot be read.
    static ConfigFile read(const QString& path);

    const QStringList& lines() const { return m_lines; }

    // Replaces path with lines, each ending with the platform's line end, in the encoding the file
    // was read in and with its byte-order mark if it had one. Throws InstallError when the file
    // cannot be written.
    void write(const QString& path, const QStringList& lines) const;

private:
    QStringList m_lines;
    bool m_utf8 = true;
    bool m_bom = false;
};
