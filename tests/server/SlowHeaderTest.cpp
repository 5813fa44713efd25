// Clients that send their request headers a byte at a time, as an attacker
// holding connections open would: packsmith serve cuts each of them, and goes
// on serving a launcher's requests meanwhile.
#include "Bzip2Streams.h"
#include "HttpClient.h"
#include "TempDir.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <thread>

namespace {

// Far more bytes than a header deadline of a few seconds lets through at one a second.
constexpr int budget = 60;

struct SlowClient {
    int sent = 0;
    bool cut = false;
};

int connect_to(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

bool send_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// True once the server has closed the connection (or answered, which the
// request never gets far enough to deserve).
bool closed_within(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, milliseconds) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) >= 0 || errno != EAGAIN;
}

// Sends a request line and the start of a header at once, then the header's
// value a byte a second, never ending it, until the server cuts the connection
// or the budget is spent.
void trickle(int port, SlowClient &client, std::latch &started) {
    const std::string head = "GET /files.xml HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    int fd = connect_to(port);
    const bool connected = fd >= 0 && ::send(fd, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size());
    started.count_down();
    for (int i = 0; connected && i < budget; ++i) {
        const char byte = 'a';
        if (closed_within(fd, 1000) || ::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
            client.cut = true;
            break;
        }
        ++client.sent;
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace

TEST(SlowHeaders, AreCutAndDoNotStopOthersBeingServed) {
    TempDir tree;
    const std::string a = random_bytes(100000, 1), b = "small file\n";
    write_file(tree / "Data/A.dat.bz2", bzip2_compress(a));
    write_file(tree / "Data/B.dat.bz2", bzip2_compress(b));
    const std::string list = "<?xml version=\"1.0\"?>\n<files>\n</files>\n";
    write_file(tree / "files.xml", list);
    TestServer server(tree.path());

    constexpr int slow_count = 12;  // more than a small fixed pool of threads
    std::vector<SlowClient> slow(slow_count);
    std::latch started(slow_count);
    std::vector<std::thread> threads;
    for (SlowClient &client : slow) threads.emplace_back(trickle, server.port(), std::ref(client), std::ref(started));
    started.wait();

    // A launcher meanwhile: the list, and a batch of both objects.
    HttpAnswer listed = http_get(server.base_url() + "files.xml");
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(listed.body, list);
    HttpAnswer batch = http_post(server.base_url() + "download.php", batch_form_body({"Data\\A.dat.bz2", "Data\\B.dat.bz2"}));
    EXPECT_EQ(batch.status, 200);
    BatchAnswerReader reader(batch.body);
    EXPECT_EQ(reader.next_stream(), a);
    EXPECT_EQ(reader.next_stream(), b);
    EXPECT_TRUE(reader.at_end());

    for (std::thread &thread : threads) thread.join();
    for (const SlowClient &client : slow) {
        EXPECT_TRUE(client.cut);
        EXPECT_LT(client.sent, budget);
    }
    // The server is still there for the next launcher.
    EXPECT_EQ(http_get(server.base_url() + "files.xml").status, 200);
}

TEST(SlowHeaders, HeadersWithoutEndAreCut) {
    TempDir tree;
    write_file(tree / "files.xml", "<?xml version=\"1.0\"?>\n<files>\n</files>\n");
    TestServer server(tree.path());

    // Header lines each short enough to pass, sent as fast as the server takes them.
    int fd = connect_to(server.port());
    ASSERT_GE(fd, 0);
    std::string lines;
    while (lines.size() < 1'000'000) lines += "X-Flood: " + std::string(4000, 'a') + "\r\n";
    // Far above what the connection's buffers hold, far below what a loopback
    // client sends in a header deadline's few seconds.
    constexpr std::size_t limit = 50'000'000;
    std::size_t sent = 0;
    bool cut = !send_all(fd, "GET /files.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    while (!cut && sent < limit) {
        cut = !send_all(fd, lines);
        sent += lines.size();
    }
    ::close(fd);
    EXPECT_TRUE(cut);
    EXPECT_EQ(http_get(server.base_url() + "files.xml").status, 200);
}
