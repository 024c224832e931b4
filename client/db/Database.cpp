#include "db/Database.h"

#include "db/Errors.h"
#include "db/Query.h"
#include "db/StatementWatchdog.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <utility>

namespace {
// MySQL client error codes that mean the connection is gone.
bool isConnectionLost(int code)
{
    return code == 2006 /* server has gone away */ || code == 2013 /* lost connection */ ||
           code == 2055 /* lost connection, system error */ || code == 1927 /* connection killed */ ||
           code == 4031 /* disconnected by the server for inactivity */;
}

} // namespace

QString sqlErrorText(const QSqlError& e)
{
    const QString text = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
    return text.isEmpty() ? e.text() : text;
}

Database::Database(const QString& name) : m_watchdog(std::make_unique<StatementWatchdog>())
{
    m_name = name;
    for (int n = 2; QSqlDatabase::contains(m_name); ++n) // several clients in one test process
        m_name = name + "#" + QString::number(n);
    m_db = QSqlDatabase::addDatabase("QMYSQL", m_name);
    if (!m_db.isValid())
        throw DatabaseError("The MySQL database driver (Qt's QMYSQL plug-in) is not installed.");
}

Database::~Database()
{
    m_watchdog.reset();
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

void Database::refuseIfOpen(const QString& current, const QString& wanted) const
{
    if (isOpen() && current != wanted)
        throw DatabaseError("Cannot perform this operation on an open database");
}

void Database::setHostName(const QString& server)
{
    refuseIfOpen(m_server, server);
    m_server = server;
    m_nodes.clear();
    for (const QString& part : server.split(',', Qt::SkipEmptyParts)) {
        Node node{part.trimmed(), DefaultPort};
        const int colon = node.host.lastIndexOf(':');
        if (colon > 0 && !node.host.contains(']') && node.host.count(':') == 1) {
            bool ok = false;
            const int port = node.host.mid(colon + 1).toInt(&ok);
            if (ok && port > 0 && port < 65536) {
                node.port = port;
                node.host = node.host.left(colon);
            }
        }
        if (!node.host.isEmpty())
            m_nodes << node;
    }
    if (m_nodes.isEmpty())
        m_nodes << Node{server.trimmed(), DefaultPort};
    m_current = 0;
    m_host = m_nodes[0].host;
    m_port = m_nodes[0].port;
}

void Database::setDatabaseName(const QString& name)
{
    refuseIfOpen(m_database, name);
    m_database = name;
}

void Database::setUserName(const QString& user)
{
    refuseIfOpen(m_user, user);
    m_user = user;
}

void Database::setPassword(const QString& password)
{
    refuseIfOpen(m_password, password);
    m_password = password;
}

void Database::applySettings()
{
    // The client library takes "localhost" to mean its local socket file; we always speak TCP.
    m_db.setHostName(m_host.compare("localhost", Qt::CaseInsensitive) == 0 ? QStringLiteral("127.0.0.1") : m_host);
    m_db.setPort(m_port);
    m_db.setDatabaseName(m_database);
    m_db.setUserName(m_user);
    m_db.setPassword(m_password);
    m_db.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%2")
            .arg(m_timing.connectSeconds)
            .arg(m_timing.readWriteSeconds));
}

void Database::open()
{
    if (m_opened)
        return;
    QString error;
    int code = 0;
    if (!connectFrom(0, &error, &code))
        throw DatabaseError(error, code);
    m_opened = true;
    m_lost = false;
    m_reopenFailed = false;
    static std::atomic<quint64> openings{0};
    m_openingSerial = ++openings;
}

bool Database::connectFrom(int first, QString* error, int* code)
{
    if (m_nodes.isEmpty())
        m_nodes << Node{m_host, m_port};
    QStringList failures;
    for (int i = 0; i < m_nodes.size(); ++i) {
        const int index = (first + i) % int(m_nodes.size());
        m_host = m_nodes[index].host;
        m_port = m_nodes[index].port;
        m_db.close();
        applySettings();
        m_clusterKnown = false;
        m_cluster = false;
        QString why;
        if (m_db.open()) {
            m_watchdog->setServer(
                {m_db.hostName(), m_port, m_user, m_password, m_timing.connectSeconds, m_timing.hangCheckMilliseconds});
            // A single server is taken as it is, without the extra statement.
            if (m_nodes.size() < 2 || probeNode(&why)) {
                const bool changed = index != m_current || !m_opened;
                m_current = index;
                if (changed && m_nodeChanged)
                    m_nodeChanged(node());
                return true;
            }
            m_db.close();
            *code = ServerError::NodeNotReady;
        }
        else {
            const QSqlError e = m_db.lastError();
            why = sqlErrorText(e);
            *code = e.nativeErrorCode().toInt();
        }
        failures << (m_nodes.size() > 1 ? node() + ": " + why : why);
    }
    // Back on the node in use, so that its name stays what the user last saw.
    m_host = m_nodes[m_current].host;
    m_port = m_nodes[m_current].port;
    *error = m_nodes.size() > 1 ? "No database server of the list answered.\n" + failures.join('\n') : failures.first();
    return false;
}

// A cluster node that answers but has lost its cluster (or is still joining) refuses statements:
// it counts as down. A server without a cluster provider shows no cluster size, or 0.
bool Database::probeNode(QString* why)
{
    QSqlQuery q(m_db);
    const Watch watch(*this);
    if (!q.exec("show status where Variable_name in ('wsrep_ready', 'wsrep_cluster_size')")) {
        *why = sqlErrorText(q.lastError());
        noteError(q.lastError().nativeErrorCode().toInt());
        return false;
    }
    QString ready;
    int size = 0;
    while (q.next()) {
        if (q.value(0).toString().compare("wsrep_ready", Qt::CaseInsensitive) == 0)
            ready = q.value(1).toString();
        else
            size = q.value(1).toInt();
    }
    m_clusterKnown = true;
    m_cluster = size > 0;
    if (m_cluster && ready.compare("ON", Qt::CaseInsensitive) != 0) {
        *why = "the node is not ready (wsrep_ready is " + ready + ")";
        return false;
    }
    return true;
}

bool Database::isCluster()
{
    if (!m_clusterKnown && m_opened && !m_lost && m_db.isOpen()) {
        QString why;
        probeNode(&why); // a failure here meets the statement that follows as well
    }
    return m_cluster;
}

bool Database::mayReplay(const DatabaseError& e, qint64 spentMilliseconds)
{
    if (spentMilliseconds >= qint64(m_timing.replayWindowSeconds) * 1000)
        return false;
    if (e.code() == ServerError::Deadlock)
        return true;
    if (e.code() != ServerError::LockWaitTimeout)
        return false;
    if (!isCluster())
        return true;
    QString why;
    if (!m_lost && m_db.isOpen() && probeNode(&why))
        return true;
    m_lost = true; // the next statement goes to another node
    return false;
}

void Database::pauseBeforeReplay(int replay)
{
    ++m_replays;
    // Spread widely: clients that conflicted once and pause alike meet again.
    const int step = 20 << std::min(replay, 6);
    QThread::msleep(ulong(step / 2 + QRandomGenerator::global()->bounded(step)));
}

bool Database::isOpen() const
{
    return m_opened;
}

void Database::close()
{
    m_db.close();
    m_opened = false;
    m_lost = false;
    m_reopenFailed = false;
}

void Database::ensureConnected()
{
    if (!m_opened)
        throw DatabaseError("Not connected to the database");
    if (!m_lost && m_db.isOpen())
        return;
    if (m_inTransaction)
        throw DatabaseError("The connection to the database was lost; the change was not stored.");
    // Each attempt may wait the whole connect timeout for an unreachable server.
    if (m_reopenFailed && m_reopenWaited && !m_retryAllowed)
        throw DatabaseError(m_reopenError, m_reopenCode);
    m_retryAllowed = false;
    QElapsedTimer attempt; // over every node tried: one that did not answer makes the user wait
    attempt.start();
    // The other nodes first: the one that dropped us is the likeliest to be down.
    if (!connectFrom(m_current + 1, &m_reopenError, &m_reopenCode)) {
        m_reopenFailed = true;
        m_reopenWaited = attempt.elapsed() >= m_timing.quickFailureMilliseconds;
        m_sinceReopenFailed.start();
        throw DatabaseError(m_reopenError, m_reopenCode);
    }
    m_lost = false;
    m_reopenFailed = false;
}

void Database::retryConnection()
{
    if (m_reopenFailed && m_sinceReopenFailed.elapsed() >= qint64(m_timing.retrySeconds) * 1000)
        m_retryAllowed = true;
}

void Database::noteError(int nativeCode)
{
    // A node that is not ready answers every statement so: the next one goes to another node.
    if (isConnectionLost(nativeCode) || nativeCode == ServerError::NodeNotReady)
        m_lost = true;
}

namespace {
const QString StartTransaction = QStringLiteral("START TRANSACTION");
} // namespace

void Database::beginTransaction()
{
    ensureConnected();
    // Sent with the transaction's first statement.
    m_pending = QStringList{StartTransaction};
    m_inTransaction = true;
}

void Database::sendLater(const QStringList& statements)
{
    qsizetype chars = 0;
    for (const QString& statement : std::as_const(m_pending))
        chars += statement.size();
    for (const QString& statement : statements)
        chars += statement.size();
    if (chars > PendingChars)
        sendPending();
    m_pending += statements;
}

void Database::sendPending()
{
    if (m_pending.isEmpty())
        return;
    Query q(*this);
    q.execAll(takePending());
}

void Database::commit()
{
    if (!m_inTransaction)
        return;
    if (m_beforeNextCommit) {
        sendPending(); // the other client's write must meet the rows this transaction holds
        std::exchange(m_beforeNextCommit, nullptr)();
    }
    if (m_failCommits > 0) {
        --m_failCommits;
        rollback();
        throw DatabaseError(m_failCommitError, m_failCommitCode);
    }
    QStringList statements = takePending();
    if (statements == QStringList{StartTransaction}) { // nothing was sent: nothing to commit
        m_inTransaction = false;
        return;
    }
    statements << QStringLiteral("COMMIT");
    try {
        Query q(*this);
        q.execAll(statements);
    }
    catch (const DatabaseError& e) {
        rollback();
        if (m_lost)
            throw DatabaseError(QStringLiteral("The connection to the database was lost; the change was not stored."),
                                e.code());
        throw;
    }
    m_inTransaction = false;
}

void Database::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    const bool begun = !takePending().contains(StartTransaction);
    if (begun && !m_lost && m_db.isOpen()) {
        const Watch watch(*this);
        m_db.rollback();
    }
}

Database::Watch::Watch(Database& db) : m_watchdog(*db.m_watchdog)
{
    m_watchdog.begin(db.m_db);
}

Database::Watch::~Watch()
{
    m_watchdog.end();
}

int Database::hangChecks() const
{
    return m_watchdog->checks();
}

int Database::hangsCut() const
{
    return m_watchdog->cuts();
}
