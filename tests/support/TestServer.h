#pragma once
#include <filesystem>
#include <string>
#include <vector>

// `packsmith serve` on 127.0.0.1 and a free port, started as a child process for
// the life of the object.
class TestServer {
public:
    explicit TestServer(const std::filesystem::path &tree);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT/"
    std::string base_url() const;
    // The server's request log so far, one line per request.
    std::vector<std::string> log_lines() const;

private:
    int pid_ = -1;
    int port_ = 0;
    std::filesystem::path log_path_;
};
