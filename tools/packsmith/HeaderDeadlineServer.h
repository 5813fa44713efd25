#pragma once
// An HTTP server that gives each request a deadline for its headers. The
// library's own read timeout starts again with every byte, so a client that
// sends its request a byte at a time would hold its connection (and the thread
// serving it) for as long as it likes; here it is cut once the deadline passes,
// or once its headers grow past what any real request needs.
#include <httplib.h>

#include <chrono>

namespace packsmith {

class HeaderDeadlineServer : public httplib::Server {
public:
    explicit HeaderDeadlineServer(std::chrono::milliseconds header_deadline) : header_deadline_(header_deadline) {}

private:
    bool process_and_close_socket(socket_t sock) override;

    std::chrono::milliseconds header_deadline_;
};

}  // namespace packsmith
