#pragma once
// The production deployment in a test: nginx with server/nginx.conf and php-fpm
// with server/php-fpm-pool.conf, both on 127.0.0.1 and free ports, serving an
// update tree for the life of the object. Only the marked lines of the two
// files are changed (addresses and the tree), so the tests check what
// operators install.
#include "ChildProcess.h"
#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class NginxServer {
public:
    // Production: server/nginx.conf with php-fpm. Static: a plain nginx site
    // serving the tree's files, with no PHP at all (a host without the batch
    // endpoint, as an object store or a CDN is), logging each request.
    enum class Kind { Production, Static };
    // Copies download.php and casefold.php into `tree` (production only), makes
    // the tree readable to the servers' workers, and returns once the servers
    // accept connections. Throws std::runtime_error when one cannot start.
    explicit NginxServer(const std::filesystem::path &tree, Kind kind = Kind::Production);
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    std::string base_url() const;
    int port() const { return port_; }
    // The two servers' error logs, for a test that failed.
    std::string error_logs() const;
    // Whether nginx has gathered an answer from php-fpm in a temporary file (it
    // unlinks such files at once, but says so in its error log).
    bool buffered_an_answer_to_disk() const;
    // A static server's requests so far: "POST /download.php 404", "GET /a.bz2 200".
    std::vector<std::string> requests() const;

    // Ends php-fpm, as a crash or an operator would: nginx stays and answers 502 for PHP.
    void stop_php() { fpm_.reset(); }

    // Why this machine cannot run the fixture, or "" when it can; a test skips
    // with the reason, except under CI (CI=true), where it must run.
    static std::string unavailable();

private:
    TempDir run_;  // configurations, sockets, logs and nginx's temporary files
    int port_ = 0;
    int fpm_port_ = 0;
    std::unique_ptr<ChildProcess> fpm_;
    std::unique_ptr<ChildProcess> nginx_;
};
