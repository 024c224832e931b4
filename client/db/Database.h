#pragma once
// The one connection of the client, `mySQLDatabase1`: host (or host:port), database, user and
// password from the login window; TCP always; utf8mb4.
//
// The server field may list the nodes of a cluster: "host[:port],host[:port],...". The connection
// opens on the first node that answers and is ready; after a drop, the reopening tries the other
// nodes first, each for at most the connect timeout.
//
// A connection that the server dropped is opened again before the next statement; the statement
// that met the dropped connection still reports its error. Everything runs on the window's thread,
// so an unreachable server must not keep it waiting: a statement whose server stopped answering is
// given up within the connect timeout (StatementWatchdog.h), one that met a silent peer otherwise
// after the read/write timeout, and after a reopening that waited and failed the statements fail at
// once with its error until retryConnection() (the presence tick) allows the next attempt, at most
// one per retry interval. A reopening refused at once (the server is stopped) cost no wait, so the
// next statement tries again: a user who saves after the server is back is not told the old error.

#include "db/Errors.h"

#include <QElapsedTimer>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>

class StatementWatchdog;

class Database {
public:
    static constexpr int DefaultPort = 3306;
    // Largest value we let a statement carry: the server drops the connection above its packet limit.
    static constexpr qint64 MaxValueBytes = 16000000;

    explicit Database(const QString& name = QStringLiteral("mySQLDatabase1"));
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Settings can change only while the connection is closed: changing one on an open
    // connection throws the "open database" error.
    void setHostName(const QString& server); // "host", "host:port", or a comma-separated list of them
    void setDatabaseName(const QString& name);
    void setUserName(const QString& user);
    void setPassword(const QString& password);

    struct Timing {
        int connectSeconds = 30; // for a server to answer a new connection
        // For one read or write on the socket: above the server's own lock wait (50 s), and data
        // keeps moving while a 16 MB body is sent or read, so only a dead peer meets it.
        int readWriteSeconds = 60;
        int retrySeconds = 30;               // after a failed reopening, before the next one may wait again
        int quickFailureMilliseconds = 2000; // a reopening that failed sooner held nobody up
        // No replay of a refused transaction starts once its runs have taken this long: a lock wait
        // lasts the server's whole timeout (50 s) each time.
        int replayWindowSeconds = 60;
        // A statement that has waited this long has its server checked with a fresh connection, and
        // again each time this long after the server answered; 0 never checks.
        int hangCheckMilliseconds = 500;
    };
    // Takes effect when the connection is next opened.
    void setTiming(const Timing& timing) { m_timing = timing; }

    // The node in use (the first of the list before the connection opens).
    QString hostName() const { return m_host; }
    int port() const { return m_port; }
    QString node() const { return m_host + ':' + QString::number(m_port); }
    int nodeCount() const { return int(m_nodes.size()); }
    // Called after the connection opened on a node (the first time, or again after a drop).
    void setNodeChanged(std::function<void(const QString& node)> hook) { m_nodeChanged = std::move(hook); }

    // Opens the connection (nothing happens when it is already open); throws DatabaseError.
    void open();
    // Tells one opening of a connection by the program from every other in this process, whatever
    // the object's address: what a cache learnt from one database never answers for another.
    quint64 openingSerial() const { return m_openingSerial; }
    bool isOpen() const;
    void close();

    // Called by Query before each statement: reopens a connection that the server dropped, or
    // throws the error of the last failed reopening until a retry is allowed.
    void ensureConnected();
    // Allows the next statement to reopen a lost connection, once the retry interval has passed
    // since the last failed attempt.
    void retryConnection();
    // Called by Query when a statement failed: a lost connection is reopened next time.
    void noteError(int nativeCode);

    // Statements that belong together. While a transaction is open a lost connection is not reopened:
    // the statements after the loss would run outside it. Use runInTransaction() (Transaction.h)
    // rather than these.
    //
    // A round trip costs more than a statement: the start of a transaction travels with its first
    // statement, and the commit with the writes still waiting (sendLater). An error is still the
    // statement's own: the server stops at the first statement of a text that fails.
    void beginTransaction();
    void commit();
    void rollback(); // never throws; the server rolls back a lost connection's transaction itself
    bool inTransaction() const { return m_inTransaction; }

    // Statements to send ahead of the next one, in its round trip: the start of the transaction and
    // the writes of Query::execLater(). Query takes them when it sends; anything that sends on the
    // handle otherwise calls sendPending() first.
    // What waits is sent first when it would grow past PendingChars, so that no text outgrows the
    // server's packet limit however many writes a transaction holds back.
    void sendLater(const QStringList& statements);
    QStringList takePending() { return std::exchange(m_pending, {}); }
    static constexpr qsizetype PendingChars = 1 << 20;
    void sendPending();

    // A transaction refused for a conflict is run again this many times at most.
    static constexpr int MaxReplays = 5;
    // Whether a transaction that failed with this error after running for `spentMilliseconds` (all
    // its runs) may be run again: a conflict with another transaction (1213), or a lock wait that
    // timed out (1205). A cluster node cut off from its cluster answers 1205 too; that is no lock wait,
    // and the connection moves to another node. No run starts after the replay window (Timing).
    bool mayReplay(const DatabaseError& e, qint64 spentMilliseconds);
    // The pause before replay number `replay` (from 0): short, growing, and not the same for two
    // clients that conflicted, so that they do not meet again.
    void pauseBeforeReplay(int replay);
    // Transactions run again since the connection object was made.
    int replays() const { return m_replays; }

    // Whether the node in use belongs to a replicated cluster (Galera): asked once per connection,
    // and only when a caller needs to know.
    bool isCluster();

    // For tests: the next `count` commits are refused with this error, as a server refuses a
    // conflicting commit, and their transactions are rolled back.
    void failCommits(int count, const QString& error, int code = 1213)
    {
        m_failCommits = count;
        m_failCommitError = error;
        m_failCommitCode = code;
    }
    void failNextCommit(const QString& error) { failCommits(1, error); }
    // For tests: runs once, just before the next commit, while the transaction still holds its rows:
    // another client's write at that moment makes the conflict that a cluster refuses.
    void beforeNextCommit(std::function<void()> hook) { m_beforeNextCommit = std::move(hook); }

    // Held around each statement sent on the connection (one at a time, never nested): when its server
    // stops answering meanwhile, the statement fails as a drop within the connect timeout rather than
    // the read timeout.
    class Watch {
    public:
        explicit Watch(Database& db);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        StatementWatchdog& m_watchdog;
    };
    // Checks of a waiting statement's server, and statements given up because it did not answer.
    int hangChecks() const;
    int hangsCut() const;

    QSqlDatabase& handle() { return m_db; }
    QString connectionName() const { return m_name; }

private:
    struct Node {
        QString host;
        int port = DefaultPort;
    };
    void refuseIfOpen(const QString& current, const QString& wanted) const;
    void applySettings();
    // Opens the connection on the first node, from `first` on in turn, that answers and is ready.
    bool connectFrom(int first, QString* error, int* code);
    // Asks the node whether it is in a cluster and, when it is, ready for statements.
    bool probeNode(QString* why);

    QString m_name;
    std::unique_ptr<StatementWatchdog> m_watchdog;
    QSqlDatabase m_db;
    QString m_server, m_host, m_database, m_user, m_password;
    int m_port = DefaultPort;
    QList<Node> m_nodes;
    int m_current = 0;
    std::function<void(const QString&)> m_nodeChanged;
    Timing m_timing;
    quint64 m_openingSerial = 0;
    bool m_opened = false; // opened by the program (stays so while a lost connection is reopened)
    bool m_lost = false;
    bool m_inTransaction = false;
    QStringList m_pending; // not sent yet, in order
    std::function<void()> m_beforeNextCommit;
    int m_failCommits = 0;
    QString m_failCommitError;
    int m_failCommitCode = 0;
    int m_replays = 0;
    bool m_clusterKnown = false; // for this connection
    bool m_cluster = false;
    // The last failed reopening: its error, and the time since it gave up.
    bool m_reopenFailed = false;
    bool m_reopenWaited = false; // that reopening took longer than a quick failure
    bool m_retryAllowed = false;
    QString m_reopenError;
    int m_reopenCode = 0;
    QElapsedTimer m_sinceReopenFailed;
};

class QSqlError;
// The server's own text of an error (the driver's text when the server said nothing).
QString sqlErrorText(const QSqlError& e);
