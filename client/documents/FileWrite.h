#pragma once
// Writing a whole file so that a failed write never leaves it half written.

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// A file written beside its target that takes the target's place only at commit(); dropped when
// it goes out of scope uncommitted. A file that must follow a database commit is committed after it.
class StagedFile {
public:
    // `what` names the file in errors: "<what> could not be written to <path>: <reason>".
    StagedFile(const QString& path, const QString& what);
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    // Both throw FileError. Writes add to what was written before.
    void write(QByteArrayView bytes);
    void commit();

private:
    [[noreturn]] void fail();
    QSaveFile m_file;
    QString m_what;
};

// Writes bytes to path through a file beside it that replaces the old one only when complete.
// Throws FileError "<what> could not be written to <path>: <reason>".
void writeFileOrThrow(const QString& path, const QByteArray& bytes, const QString& what);

// A copy of a file made inside a transaction, under a name no committed row refers to yet: removed
// when dropped before keep(). Made as a second link to the same file where the file system allows
// it (bodies are only ever replaced by a new file, never rewritten in place), else copied.
class StagedCopy {
public:
    // Throws FileError "<what> could not be written to <to>: <reason>".
    StagedCopy(const QString& from, const QString& to, const QString& what);
    StagedCopy(const StagedCopy&) = delete;
    StagedCopy& operator=(const StagedCopy&) = delete;
    ~StagedCopy();
    void keep() { m_kept = true; }

private:
    QString m_path;
    bool m_kept = false;
};
