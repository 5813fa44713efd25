/*
 * Maps each ServerKind to a name for test output. It also starts the server of the chosen kind,
 * keeping only that one's pointer set and its base URL.
 */
#include "AnyServer.h"

#include "NginxServer.h"
#include "PhpServer.h"
#include "TestServer.h"

#include <ostream>

const char *name_of(ServerKind kind) {
    switch (kind) {
    case ServerKind::packsmith: return "packsmith_serve";
    case ServerKind::php: return "download_php";
    case ServerKind::nginx: return "nginx_php_fpm";
    }
    // Reached only for a value outside the enum.
    return "?";
}

void PrintTo(ServerKind kind, std::ostream *out) { *out << name_of(kind); }

AnyServer::AnyServer(ServerKind kind, const std::filesystem::path &tree) {
    switch (kind) {
    case ServerKind::packsmith:
        packsmith_ = std::make_unique<TestServer>(tree);
        base_url_ = packsmith_->base_url();
        break;
    case ServerKind::php:
        php_ = std::make_unique<PhpServer>(tree);
        base_url_ = php_->base_url();
        break;
    case ServerKind::nginx:
        nginx_ = std::make_unique<NginxServer>(tree);
        base_url_ = nginx_->base_url();
        break;
    }
}

// Defined here, where the three server types are complete, as std::unique_ptr's deleter needs.
AnyServer::~AnyServer() = default;

// Only the nginx server has logs.
std::string AnyServer::error_logs() const { return nginx_ ? nginx_->error_logs() : std::string(); }
