/*
 * Makes test certificates with the openssl command line and runs openssl s_server as a child
 * process that serves a folder over HTTPS on a loopback port until destroyed.
 */
#include "HttpsServer.h"

#include "EngineHarness.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace {

void run(const std::string &command) {
    // Output is discarded; any nonzero exit status throws naming the command.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

TestCertificates::TestCertificates() {
    auto p = [&](const char *name) { return (dir / name).string(); };
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=self -addext subjectAltName=IP:127.0.0.1 "
        "-keyout " + p("self.key") + " -out " + p("self.pem"));
    run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout " + p("ca.key") + " -out " +
        p("ca.pem"));
    run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + p("leaf.key") + " -out " + p("leaf.csr"));
    write_file(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1\n");
    // The leaf gets the same IP name from ext.cnf and is signed by the test authority.
    run("openssl x509 -req -in " + p("leaf.csr") + " -CA " + p("ca.pem") + " -CAkey " + p("ca.key") +
        " -CAcreateserial -days 2 -extfile " + p("ext.cnf") + " -out " + p("leaf.pem"));
}

HttpsServer::HttpsServer(const std::filesystem::path &root, const std::filesystem::path &cert,
                         const std::filesystem::path &key)
    : port_(free_port()) {
    pid_ = fork();
    if (pid_ == 0) {
        // Child only: -WWW serves files relative to the current folder, hence the chdir;
        // _exit(127) on failure skips the parent's exit handlers.
        if (chdir(root.c_str()) != 0) _exit(127);
        std::string accept = "127.0.0.1:" + std::to_string(port_);
        execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", cert.c_str(), "-key",
               key.c_str(), "-WWW", static_cast<char *>(nullptr));
        _exit(127);
    }
    // Not reaching the port is recorded as a test failure, not thrown, after about ten seconds of
    // retries.
    EXPECT_TRUE(wait_for_port(port_)) << "openssl s_server does not accept connections";
}

HttpsServer::~HttpsServer() {
    // waitpid reaps the terminated child so no zombie is left.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string HttpsServer::base_url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
