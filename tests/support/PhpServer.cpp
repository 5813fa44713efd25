#include "PhpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// php -S cannot pick a port itself: ask the system for one that is free now.
int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("no free port");
    return ntohs(address.sin_port);
}

bool accepts_connections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

void wait_until_accepting(int port, ChildProcess &server) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts_connections(port)) {
        if (!server.running()) throw std::runtime_error("php -S ended at start");
        if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("php -S does not accept connections");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

PhpServer::PhpServer(const std::filesystem::path &tree) : port_(free_port()) {
    for (const char *script : {"download.php", "casefold.php"})
        std::filesystem::copy_file(std::filesystem::path(SOURCE_DIR "/server") / script, tree / script,
                                   std::filesystem::copy_options::overwrite_existing);
    std::string address = "127.0.0.1:" + std::to_string(port_);
    // The built-in server writes lines per request; keep the test's output readable.
    ChildOptions quiet;
    quiet.output_file = "/dev/null";
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{"php", "-S", address, "-t", tree.string()}, quiet);
    wait_until_accepting(port_, *process_);
}

std::string PhpServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
