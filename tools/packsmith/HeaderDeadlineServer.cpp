#include "HeaderDeadlineServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace packsmith {

namespace {

using Clock = std::chrono::steady_clock;

// The library bounds each header line but not their number: without a bound on
// the whole, one client could fill the server's memory within the deadline.
// Requests to this server need a few hundred bytes; nginx allows 32 KB.
constexpr std::size_t most_header_bytes = 64 * 1024;

// Waits until `sock` can be read (or written) for at most `wait`; false on timeout or error.
bool wait_for(int sock, short events, std::chrono::milliseconds wait) {
    pollfd entry{sock, events, 0};
    const auto until = Clock::now() + wait;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        int ready = ::poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) return (entry.revents & (events | POLLHUP | POLLERR)) != 0;
        if (ready == 0 || errno != EINTR) return false;
    }
}

std::chrono::milliseconds duration_of(time_t sec, time_t usec) {
    return std::chrono::milliseconds(sec * 1000 + usec / 1000);
}

void address_of(int sock, bool peer, std::string &ip, int &port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    int got = peer ? ::getpeername(sock, reinterpret_cast<sockaddr *>(&address), &length)
                   : ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
    if (got != 0) return;
    char host[NI_MAXHOST], service[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<sockaddr *>(&address), length, host, sizeof host, service, sizeof service,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return;
    ip = host;
    port = std::atoi(service);
}

// What was received of a connection and not yet read: a client may send its
// next request right behind the current one.
struct Received {
    char bytes[4096];
    std::size_t size = 0, used = 0;
    bool empty() const { return used == size; }
};

// One request's view of the connection: reads wait at most the read timeout,
// and until the headers are in, never past their deadline. Once the deadline
// has passed, nothing more is read or written: the connection is done.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int sock, Received &received, Clock::time_point deadline, std::chrono::milliseconds read_timeout,
                   std::chrono::milliseconds write_timeout)
        : sock_(sock), received_(received), deadline_(deadline), read_timeout_(read_timeout),
          write_timeout_(write_timeout) {}

    void headers_complete() { headers_complete_ = true; }
    bool expired() const { return expired_; }

    bool is_readable() const override { return wait_readable(); }
    bool is_writable() const override { return !expired_ && wait_for(sock_, POLLOUT, write_timeout_); }

    ssize_t read(char *ptr, size_t size) override {
        // The request line and headers are read a byte at a time: serve those from a buffer.
        if (received_.empty()) {
            if (!wait_readable()) return -1;
            ssize_t got = ::recv(sock_, received_.bytes, sizeof received_.bytes, 0);
            if (got <= 0) return got;
            received_.size = static_cast<std::size_t>(got);
            received_.used = 0;
        }
        std::size_t n = std::min(size, received_.size - received_.used);
        if (!headers_complete_ && (header_bytes_ += n) > most_header_bytes) {
            expire();
            return -1;
        }
        std::copy_n(received_.bytes + received_.used, n, ptr);
        received_.used += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override {
        if (!is_writable()) return -1;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override { address_of(sock_, true, ip, port); }
    void get_local_ip_and_port(std::string &ip, int &port) const override { address_of(sock_, false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    bool wait_readable() const {
        if (expired_) return false;
        if (!received_.empty()) return true;
        std::chrono::milliseconds wait = read_timeout_;
        if (!headers_complete_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) return expire();
            wait = std::min(wait, left);
        }
        if (wait_for(sock_, POLLIN, wait)) return true;
        if (!headers_complete_ && Clock::now() >= deadline_) return expire();
        return false;
    }
    bool expire() const {
        expired_ = true;
        return false;
    }

    int sock_;
    Received &received_;
    Clock::time_point deadline_;
    std::chrono::milliseconds read_timeout_, write_timeout_;
    bool headers_complete_ = false;
    std::size_t header_bytes_ = 0;
    mutable bool expired_ = false;
};

}  // namespace

bool HeaderDeadlineServer::process_and_close_socket(socket_t sock) {
    const auto read_timeout = duration_of(read_timeout_sec_, read_timeout_usec_);
    const auto write_timeout = duration_of(write_timeout_sec_, write_timeout_usec_);
    const auto idle_timeout = std::chrono::seconds(keep_alive_timeout_sec_);
    bool served = false;
    Received received;
    for (std::size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        // Between requests a connection may stay quiet for the keep-alive time;
        // the deadline counts from the first byte of a request.
        if (received.empty() && !wait_for(sock, POLLIN, idle_timeout)) break;
        DeadlineStream stream(sock, received, Clock::now() + header_deadline_, read_timeout, write_timeout);
        bool closed = false;
        served = process_request(stream, left == 1, closed, [&](httplib::Request &) { stream.headers_complete(); });
        if (!served || closed || stream.expired()) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace packsmith
