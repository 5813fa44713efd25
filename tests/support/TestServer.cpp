/*
 * Starts packsmith serve on port 0 as a child, learns the chosen port from the first line it
 * prints, and points its request log at a fresh temporary file that log_lines() reads back.
 */
#include "TestServer.h"

#include "ChildProcess.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace {

const std::string listening_prefix = "listening on http://127.0.0.1:";

std::filesystem::path new_log_file() {
    std::string pattern = (std::filesystem::temp_directory_path() / "packsmith-log-XXXXXX").string();
    // mkstemp creates the file, so the name is unique; only the name is kept, for the child to
    // write to.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
    return pattern;
}

int port_from(const std::string &line) {
    if (line.rfind(listening_prefix, 0) != 0) throw std::runtime_error("unexpected first line from packsmith serve: " + line);
    // stoi stops at the first non-digit: "...127.0.0.1:41234/" gives 41234.
    return std::stoi(line.substr(listening_prefix.size()));
}

}  // namespace

TestServer::TestServer(const std::filesystem::path &tree) : log_path_(new_log_file()) {
    ChildOptions options;
    options.environment = {"PACKSMITH_LOG=" + log_path_.string()};
    options.capture_stdout = true;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{PACKSMITH_PATH, "serve", tree.string(), "--port", "0"}, options);
    port_ = port_from(process_->read_line());
}

TestServer::~TestServer() {
    // The server ends before its log is removed.
    process_.reset();
    std::error_code ignored;
    std::filesystem::remove(log_path_, ignored);
}

std::string TestServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

std::vector<std::string> TestServer::log_lines() const {
    std::ifstream in(log_path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
