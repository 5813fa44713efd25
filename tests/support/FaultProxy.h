#pragma once
// `packsmith serve` behind a proxy on 127.0.0.1 that spoils the answers carrying
// a chosen object, the way real networks and servers go wrong: a connection cut
// inside a stream, an answer that ends early, an error page where a stream should
// be, a server that goes silent, or one that sends slowly. Answers without the
// object, and every answer once healed, pass through unchanged.
#include "TestServer.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

enum class FaultKind {
    CloseInside,  // the full length is announced; the connection closes halfway through the object's stream
    EndInside,    // a complete HTTP answer that ends halfway through the object's stream
    TextInstead,  // `text` in place of the object's stream, and nothing after it
    StallInside,  // halfway through the object's stream nothing more is sent, until the proxy ends
    Trickle,      // the whole answer in small pieces with pauses
    Endless,      // `text`, then `filler` again and again, in place of the object's stream, until the client hangs up
};

struct Fault {
    FaultKind kind = FaultKind::CloseInside;
    std::string object;  // the entry's list path ('\' separators): its object in any codec
    int times = -1;      // how many answers to spoil; -1: every one until heal()
    std::string text = "<html><body><h1>502 Bad Gateway</h1></body></html>\n";
    std::string filler;  // for Endless
};

class FaultProxy {
public:
    explicit FaultProxy(const std::filesystem::path &tree);
    ~FaultProxy();
    FaultProxy(const FaultProxy &) = delete;
    FaultProxy &operator=(const FaultProxy &) = delete;

    // "http://127.0.0.1:PORT/" of the proxy.
    std::string base_url() const;
    void inject(const Fault &fault);
    // Every request for `path` ("/files.xml", "/download.php") is answered with
    // `status` and `body` (an error page) instead of the server's answer.
    void answer_with_status(const std::string &path, int status, const std::string &body);
    void heal();
    // How many answers were spoiled so far.
    int spoiled() const;
    // For each Endless answer so far, the bytes of it sent in place of the object
    // (`text` and `filler`) before the client hung up; what the sockets between
    // hold counts as sent.
    std::vector<std::uint64_t> endless_sent() const;
    // The Range header of every request so far ("" for a request without one).
    std::vector<std::string> ranges() const;
    // From now on, answer every request whole, as a server without Range support does.
    void ignore_ranges();
    const TestServer &upstream() const { return upstream_; }

private:
    struct Impl;
    TestServer upstream_;
    std::unique_ptr<Impl> impl_;
};
