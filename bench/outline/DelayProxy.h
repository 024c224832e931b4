#pragma once
// A loopback TCP proxy that holds every chunk of bytes for a fixed time in each direction before
// passing it on, as a network link with that latency would. Bytes that arrive while earlier ones
// are held are held for the same time, not queued behind them: a slow link, not a narrow one.
// It counts the round trips: each time the client sends again after the server answered.

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class DelayProxy {
public:
    using Clock = std::chrono::steady_clock;

    // Listens on a free loopback port and forwards every connection to 127.0.0.1:upstreamPort.
    DelayProxy(int upstreamPort, std::chrono::microseconds oneWay) : m_upstreamPort(upstreamPort), m_delay(oneWay)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 8) != 0)
            throw std::runtime_error("proxy: cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~DelayProxy()
    {
        ::shutdown(m_listen, SHUT_RDWR); // wakes accept()
        m_acceptor.join();
        ::close(m_listen);
        m_links.clear(); // each ends its connection and joins its threads
    }

    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    int port() const { return m_port; }
    // Requests that waited for an answer so far, on every connection.
    qint64 roundTrips() const { return m_roundTrips.load(); }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }

    static void noDelay(int fd)
    {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    // One direction of a connection: a reader stamps each chunk with its due time, a writer sends
    // it then, so chunks in flight overlap as they do on a real link.
    class Pipe {
    public:
        // `turn`: the direction that last carried bytes on this connection; a client's bytes after the
        // server's start a round trip.
        Pipe(int from, int to, std::chrono::microseconds delay, bool up, std::atomic<bool>& turn,
             std::atomic<qint64>& roundTrips)
            : m_from(from), m_to(to), m_delay(delay), m_up(up), m_turn(turn), m_roundTrips(roundTrips)
        {
            m_reader = std::thread([this] { read(); });
            m_writer = std::thread([this] { write(); });
        }
        ~Pipe()
        {
            m_reader.join();
            m_writer.join();
        }

    private:
        struct Chunk {
            Clock::time_point due;
            std::string bytes;
        };

        void read()
        {
            std::vector<char> buffer(1 << 16);
            for (;;) {
                const ssize_t n = ::recv(m_from, buffer.data(), buffer.size(), 0);
                const Clock::time_point due = Clock::now() + m_delay;
                if (n > 0 && m_turn.exchange(m_up) != m_up && m_up)
                    ++m_roundTrips;
                std::lock_guard lock(m_mutex);
                if (n <= 0) {
                    m_closed = true;
                    m_ready.notify_one();
                    return;
                }
                m_queue.push_back({due, std::string(buffer.data(), size_t(n))});
                m_ready.notify_one();
            }
        }

        void write()
        {
            for (;;) {
                Chunk c;
                {
                    std::unique_lock lock(m_mutex);
                    m_ready.wait(lock, [this] { return !m_queue.empty() || m_closed; });
                    if (m_queue.empty()) {
                        ::shutdown(m_to, SHUT_WR);
                        return;
                    }
                    c = std::move(m_queue.front());
                    m_queue.pop_front();
                }
                std::this_thread::sleep_until(c.due);
                for (size_t sent = 0; sent < c.bytes.size();) {
                    const ssize_t n = ::send(m_to, c.bytes.data() + sent, c.bytes.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) {
                        ::shutdown(m_from, SHUT_RD); // the other side is gone: stop reading too
                        break;
                    }
                    sent += size_t(n);
                }
            }
        }

        int m_from, m_to;
        std::chrono::microseconds m_delay;
        bool m_up;
        std::atomic<bool>& m_turn;
        std::atomic<qint64>& m_roundTrips;
        std::mutex m_mutex;
        std::condition_variable m_ready;
        std::deque<Chunk> m_queue;
        bool m_closed = false;
        std::thread m_reader, m_writer;
    };

    class Link {
    public:
        Link(int client, int server, std::chrono::microseconds delay, std::atomic<qint64>& roundTrips)
            : m_sockets{client, server}, m_up(client, server, delay, true, m_turn, roundTrips),
              m_down(server, client, delay, false, m_turn, roundTrips)
        {
        }
        // Ends both directions; the pipes join their threads, then the sockets close.
        ~Link()
        {
            ::shutdown(m_sockets.client, SHUT_RDWR);
            ::shutdown(m_sockets.server, SHUT_RDWR);
        }

    private:
        struct Sockets {
            int client, server;
            ~Sockets()
            {
                ::close(client);
                ::close(server);
            }
        } m_sockets;
        std::atomic<bool> m_turn{false}; // the server speaks first
        Pipe m_up, m_down;
    };

    void acceptLoop()
    {
        for (;;) {
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a = loopback(m_upstreamPort);
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(server);
                ::close(client);
                continue;
            }
            noDelay(client);
            noDelay(server);
            m_links.push_back(std::make_unique<Link>(client, server, m_delay, m_roundTrips));
        }
    }

    int m_upstreamPort;
    std::chrono::microseconds m_delay;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<qint64> m_roundTrips{0};
    std::thread m_acceptor;
    std::vector<std::unique_ptr<Link>> m_links; // touched by the acceptor only until it is joined
};
