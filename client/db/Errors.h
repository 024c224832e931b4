#pragma once
// The three kinds of error that stop a handler where it stands. The handler guard shows their text.

#include <QString>
#include <stdexcept>

class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString& text() const { return m_text; }
    // A line the error box shows after the text: what the failure means for the user's work.
    const QString& consequence() const { return m_consequence; }
    void setConsequence(const QString& line) { m_consequence = line; }

private:
    QString m_text;
    QString m_consequence;
};

// Server error codes the program acts on.
namespace ServerError {
constexpr int NodeNotReady = 1047;    // a cluster node that is joining or has lost its cluster
constexpr int DuplicateKey = 1062;    // a unique key already holds the value
constexpr int LockWaitTimeout = 1205; // also what a cut-off cluster node answers a read that waits for it
constexpr int Deadlock = 1213;        // also a commit that conflicts with another cluster node's
} // namespace ServerError

// A statement or connection refused by the server (or by our own checks before sending).
class DatabaseError : public AppError {
public:
    explicit DatabaseError(const QString& text, int code = 0) : AppError(text), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// A NULL or an unreadable value met by a conversion to text, integer, number or date-time.
class ConversionError : public AppError {
public:
    using AppError::AppError;
};

// A file that cannot be read, written or created.
class FileError : public AppError {
public:
    using AppError::AppError;
};
