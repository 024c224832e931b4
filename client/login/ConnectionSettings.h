#pragma once
// The workstation's connection settings file "defaults.cfg": one line
//   UN:<user>#SQ:<server>#DB:<database>#DU:<db user>#DP:<db password>##  + CR LF
// A value is read from the first occurrence of its key anywhere in the line, so a key that appears
// inside an earlier value is found there; it holds at most 255 characters and no "#".

#include <QString>
#include <optional>

inline const QString MissingConnectionText = QStringLiteral(
    "You must supply the connection parameters to the mySQL database - Please contact your system administrator");

struct ConnectionSettings {
    QString userName;
    QString server;
    QString database;
    QString dbUser;
    QString dbPassword;

    static constexpr const char* FileName = "defaults.cfg";

    // The server, the database user and the database name each hold more than one character.
    bool isComplete() const { return server.size() > 1 && dbUser.size() > 1 && database.size() > 1; }

    // The value after key in line, by the rule above (empty when the key is missing).
    static QString readValue(const QString& line, const QString& key);
    static ConnectionSettings fromLine(const QString& line);
    QString toLine() const; // without the line end

    // Reads the first line of path; nullopt when there is no such file; FileError when unreadable.
    static std::optional<ConnectionSettings> load(const QString& path);
    // Replaces path with the settings line, readable by its owner only (it holds the database
    // password). The old file stays whole when the write fails. Throws FileError.
    void save(const QString& path) const;
};
