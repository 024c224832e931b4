#pragma once
// Tells a server that hangs from one that is only slow to answer a statement.
//
// A statement waits in a read until the read timeout, and that timeout must stay long: a healthy
// server may first wait for a lock or replicate a 16 MB commit to every node. A machine that froze,
// though, still has its kernel accept connections and take bytes, so nothing else ends that read.
// Once a statement has waited longer than a short grace, a thread of the watchdog opens a fresh
// connection to the same server with the same credentials (connect and a trivial statement, each
// within the connect timeout) and closes it again. A busy server answers at once, and the check is
// repeated while the statement waits; when the server does not answer, the statement's socket is shut
// down, so its read ends as a dropped connection and the program reopens elsewhere.
//
// The watchdog's thread touches nothing of the statement's connection but that one shutdown, and only
// while the statement it checked for is still running: a statement that ends while a check is under
// way keeps its connection. A statement that is answered within the grace costs a lock and no
// wake-up of the thread.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QSqlDatabase;

class StatementWatchdog {
public:
    // The server a connection is open on, and how long to wait for it.
    struct Server {
        QString host; // as given to the client library (which takes "localhost" for its socket file)
        int port = 0;
        QString user, password;
        int connectSeconds = 30;
        int graceMilliseconds = 500; // 0: never checked
    };

    StatementWatchdog() = default;
    ~StatementWatchdog();
    StatementWatchdog(const StatementWatchdog&) = delete;
    StatementWatchdog& operator=(const StatementWatchdog&) = delete;

    // Set when a connection opened on `server`, before its first statement.
    void setServer(const Server& server);

    // A statement is sent on the connection / has ended. Nothing is watched when the connection shows
    // no socket.
    void begin(const QSqlDatabase& connection);
    void end();

    // Checks made while a statement waited, and statements whose connection was shut because the
    // server did not answer one.
    int checks() const;
    int cuts() const;

private:
    using Clock = std::chrono::steady_clock;
    void run();
    // Whether the server answered a fresh connection.
    static bool answers(const Server& server);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread; // started with the first statement watched
    bool m_stop = false;
    bool m_idle = false; // the thread waits for a statement, with no check due
    Server m_server;
    // The statement in flight: a number of its own, its socket, and when its server is next checked.
    bool m_running = false;
    quint64 m_statement = 0;
    quint64 m_socket = 0;
    Clock::time_point m_checkAt;
    int m_checks = 0;
    int m_cuts = 0;
};
