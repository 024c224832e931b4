#pragma once
// The file an exported PDF goes to: written beside its target, which it replaces only when complete,
// so a failed or cancelled export leaves an existing file as it was.

#include "db/Errors.h"

#include <QSaveFile>
#include <QString>

class PdfFile {
public:
    // Opens the file; throws FileError "The PDF could not be written to <path>: <reason>".
    explicit PdfFile(const QString& path);
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    QIODevice* device() { return &m_file; }

    // Runs a writer on the file: a FileError it throws names the file, with the reason the file
    // itself gives when it knows one.
    template <class Write> auto write(Write write)
    {
        try {
            return write();
        }
        catch (const FileError& e) {
            fail(e.text());
        }
    }
    // Puts the file in place. Throws FileError.
    void commit();
    // Leaves no file, and an existing one as it was.
    void cancel() { m_file.cancelWriting(); }

    // A file name for a PDF of that title: the characters that no file name may hold replaced by "_",
    // without a suffix.
    static QString nameFor(const QString& title);

private:
    [[noreturn]] void fail(const QString& reason);
    QSaveFile m_file;
};
