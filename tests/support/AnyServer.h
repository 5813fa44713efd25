#pragma once
// One of the servers the project ships, over an update tree for the life of the
// object: for tables that ask the same of each of them.
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

class TestServer;
class PhpServer;
class NginxServer;

enum class ServerKind { packsmith, php, nginx };

// "packsmith_serve", "download_php", "nginx_php_fpm": fit for a test's name.
const char *name_of(ServerKind kind);
void PrintTo(ServerKind kind, std::ostream *out);

class AnyServer {
public:
    // Throws std::runtime_error when the server cannot start (see NginxServer::unavailable).
    AnyServer(ServerKind kind, const std::filesystem::path &tree);
    ~AnyServer();
    AnyServer(const AnyServer &) = delete;
    AnyServer &operator=(const AnyServer &) = delete;

    const std::string &base_url() const { return base_url_; }
    // packsmith serve, whose log tells what was asked; nullptr for the others.
    const TestServer *packsmith() const { return packsmith_.get(); }
    // What nginx and php-fpm logged; empty for the others.
    std::string error_logs() const;

private:
    std::unique_ptr<TestServer> packsmith_;
    std::unique_ptr<PhpServer> php_;
    std::unique_ptr<NginxServer> nginx_;
    std::string base_url_;
};
