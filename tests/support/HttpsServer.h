#pragma once
// `openssl s_server` serving a folder over HTTPS on 127.0.0.1, and the
// certificates for it: one self-signed, and a leaf signed by a test authority.
#include "TempDir.h"

#include <sys/types.h>

#include <filesystem>
#include <string>

struct TestCertificates {
    TestCertificates();
    TempDir dir;
    // "self" or "leaf": NAME.pem and NAME.key in `dir`; the authority is ca.pem.
    std::filesystem::path cert(const std::string &name) const { return dir / (name + ".pem"); }
    std::filesystem::path key(const std::string &name) const { return dir / (name + ".key"); }
    std::filesystem::path authority() const { return dir / "ca.pem"; }
};

class HttpsServer {
public:
    HttpsServer(const std::filesystem::path &root, const std::filesystem::path &cert, const std::filesystem::path &key);
    ~HttpsServer();
    HttpsServer(const HttpsServer &) = delete;
    HttpsServer &operator=(const HttpsServer &) = delete;
    std::string base_url() const;

private:
    int port_;
    pid_t pid_;
};
