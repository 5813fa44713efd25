#include "EngineHarness.h"

#include "Platform/MessageBox.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

void run(const std::string &command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

// An HTTPS server on 127.0.0.1 serving the files of `root` with the given certificate.
class HttpsServer {
public:
    HttpsServer(const std::filesystem::path &root, const std::filesystem::path &cert, const std::filesystem::path &key)
        : port_(free_port()) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(root.c_str()) != 0) _exit(127);
            std::string accept = "127.0.0.1:" + std::to_string(port_);
            execlp("openssl", "openssl", "s_server", "-quiet", "-accept", accept.c_str(), "-cert", cert.c_str(),
                   "-key", key.c_str(), "-WWW", static_cast<char *>(nullptr));
            _exit(127);
        }
        EXPECT_TRUE(wait_for_port(port_));
    }
    ~HttpsServer() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int port_;
    pid_t pid_;
};

struct Certificates {
    TempDir dir;
    Certificates() {
        auto p = [&](const char *name) { return (dir / name).string(); };
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=self -addext subjectAltName=IP:127.0.0.1 "
            "-keyout " + p("self.key") + " -out " + p("self.pem"));
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=TestCA -keyout " + p("ca.key") + " -out " +
            p("ca.pem"));
        run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + p("leaf.key") + " -out " + p("leaf.csr"));
        write_file(dir / "ext.cnf", "subjectAltName=IP:127.0.0.1\n");
        run("openssl x509 -req -in " + p("leaf.csr") + " -CA " + p("ca.pem") + " -CAkey " + p("ca.key") +
            " -CAcreateserial -days 2 -extfile " + p("ext.cnf") + " -out " + p("leaf.pem"));
    }
};

TEST(Tls, TheServerCertificateIsVerified) {
    Certificates certificates;
    ClientFolder folder;
    TempDir tree;
    write_file(tree / "files.xml", "<files/>\n");
    struct Case {
        const char *cert;
        bool trust_test_ca;
        bool accepted;
    } cases[] = {{"self", false, false}, {"leaf", false, false}, {"leaf", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cert);
        HttpsServer server(tree.path(), certificates.dir / (std::string(c.cert) + ".pem"),
                           certificates.dir / (std::string(c.cert) + ".key"));
        platform::RecordingMessageBoxes boxes;
        EngineHarness h;
        DownloadSettings settings = h.settings(server.base_url());
        if (c.trust_test_ca) settings.ca_file = (certificates.dir / "ca.pem").string();
        TDownloaderThread run(true, settings, &h.taskbar, &h.stored_timestamp);
        run.Start();
        run.WaitFor();
        if (c.accepted) {
            EXPECT_EQ(run.outcome(), TDownloaderThread::Outcome::UpToDate);
            EXPECT_TRUE(boxes.boxes().empty());
        } else {
            EXPECT_EQ(run.outcome(), TDownloaderThread::Outcome::Failed);
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].caption, u"Unable to download...");
        }
    }
}

}  // namespace
