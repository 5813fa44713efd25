#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class ChildProcess;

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
    // The server's request log so far, one line per request, such as
    // "GET /files.xml 200" or "POST /download.php 200 names=3" (paths decoded).
    // A request's line is written before its answer is sent.
    std::vector<std::string> log_lines() const;

private:
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
    std::filesystem::path log_path_;
};
