#include "Loopback.h"

#include "ChildProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Binding port 0 lets the kernel choose; getsockname reads back the choice, and the port is
    // released again when the socket closes.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
              ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0;
    ::close(fd);
    // A failed bind or getsockname throws; the descriptor is closed either way.
    if (!ok) throw std::runtime_error("no free port");
    return ntohs(address.sin_port);
}

bool accepts_connections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    // One connect attempt; refused or failed gives false.
    bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool wait_for_port(int port) {
    // 200 attempts 50 ms apart give about ten seconds, plus the time each connect takes.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (accepts_connections(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void wait_until_accepting(int port, ChildProcess &process, const char *server) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts_connections(port)) {
        // A process that exits before listening is reported at once rather than waiting out the
        // 30-second deadline, which is checked every 20 ms.
        if (!process.running()) throw std::runtime_error(std::string(server) + " ended at start");
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error(std::string(server) + " does not accept connections");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
