#include "db/StatementWatchdog.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

// The socket headers first: the client library's header needs them on Windows.
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif
#include <mysql.h>

namespace {
// The client library's errors for a server that could not be reached or stopped answering. Any other
// failure (a server error such as too many connections, a refused login) means the server answered.
bool isNoAnswer(unsigned int code)
{
    return code == 2002 /* cannot connect (socket) */ || code == 2003 /* cannot connect (host) */ ||
           code == 2006 /* gone away */ || code == 2013 /* lost during the handshake or the query */ ||
           code == 2055 /* lost, system error */;
}

void shutdownSocket(quint64 socket)
{
#ifdef _WIN32
    ::shutdown(SOCKET(socket), SD_BOTH);
#else
    ::shutdown(int(socket), SHUT_RDWR);
#endif
}
} // namespace

StatementWatchdog::~StatementWatchdog()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void StatementWatchdog::setServer(const Server& server)
{
    const std::lock_guard lock(m_mutex);
    m_server = server;
}

void StatementWatchdog::begin(const QSqlDatabase& connection)
{
    const QSqlDriver* driver = connection.driver();
    const QVariant handle = driver ? driver->handle() : QVariant();
    // The driver's handle is the client library's connection; its type is named after the typedef
    // or after the struct, depending on how the driver registered it.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "MYSQL*") != 0 && qstrcmp(handle.typeName(), "st_mysql*") != 0))
        return;
    MYSQL* mysql = *static_cast<MYSQL* const*>(handle.constData());
    if (!mysql)
        return;
    const my_socket socket = mysql_get_socket(mysql);
#ifdef _WIN32
    if (socket == INVALID_SOCKET)
        return;
#else
    if (int(socket) < 0)
        return;
#endif
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        if (m_server.graceMilliseconds <= 0)
            return;
        ++m_statement;
        m_running = true;
        m_socket = quint64(socket);
        m_checkAt = Clock::now() + std::chrono::milliseconds(m_server.graceMilliseconds);
        // A thread that already waits for an earlier check wakes before this one is due and waits on.
        wake = m_idle;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    if (wake)
        m_wake.notify_one();
}

void StatementWatchdog::end()
{
    const std::lock_guard lock(m_mutex);
    m_running = false;
}

int StatementWatchdog::checks() const
{
    const std::lock_guard lock(m_mutex);
    return m_checks;
}

int StatementWatchdog::cuts() const
{
    const std::lock_guard lock(m_mutex);
    return m_cuts;
}

void StatementWatchdog::run()
{
    mysql_thread_init();
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!m_running) {
            m_idle = true;
            m_wake.wait(lock);
            m_idle = false;
            continue;
        }
        if (const Clock::time_point due = m_checkAt; Clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        const quint64 statement = m_statement;
        const Server server = m_server;
        ++m_checks;
        lock.unlock();
        const bool answered = answers(server);
        lock.lock();
        // The statement may have ended meanwhile, and its connection may be closed or another open
        // on the same socket number: only the statement checked for is cut, and only while it runs.
        if (!m_running || m_statement != statement)
            continue;
        if (answered) {
            m_checkAt = Clock::now() + std::chrono::milliseconds(server.graceMilliseconds);
            continue;
        }
        shutdownSocket(m_socket);
        m_running = false;
        ++m_cuts;
    }
    lock.unlock();
    mysql_thread_end();
}

bool StatementWatchdog::answers(const Server& server)
{
    MYSQL* mysql = mysql_init(nullptr);
    if (!mysql)
        return true; // out of memory here says nothing about the server
    unsigned int timeout = unsigned(server.connectSeconds);
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    const QByteArray host = server.host.toUtf8(), user = server.user.toUtf8(), password = server.password.toUtf8();
    bool answered;
    if (!mysql_real_connect(mysql, host.constData(), user.constData(), password.constData(), nullptr,
                            unsigned(server.port), nullptr, 0)) {
        answered = !isNoAnswer(mysql_errno(mysql));
    }
    else if (mysql_query(mysql, "select 1") != 0) {
        answered = !isNoAnswer(mysql_errno(mysql));
    }
    else {
        answered = true;
        if (MYSQL_RES* result = mysql_store_result(mysql))
            mysql_free_result(result);
    }
    mysql_close(mysql);
    return answered;
}
