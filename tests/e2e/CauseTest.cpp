// What the player is told when an update fails, one row per cause: the fixed
// words and caption, then the cause in words. No error page is printed as
// markup, and no system error number comes without the system's words.
#include "FaultFixture.h"
#include "Loopback.h"
#include "NginxServer.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <chrono>
#include <functional>
#include <thread>
#include <regex>

namespace {

std::string error_page(const std::string &title) {
    return "<html>\r\n<head><title>" + title + "</title></head>\r\n<body>\r\n<center><h1>" + title +
           "</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n";
}

// A small client published with zstd objects beside the bzip2 ones, served
// through a proxy that can answer with an error instead.
struct Scene {
    Scene() {
        write_file(source / "Brindlefen.exe", "#!/bin/sh\n");
        write_file(source / "Data/a.dat", random_bytes(3000, 1));
        write_file(source / "Data/b.dat", random_bytes(300000, 2));
        publish(source.path(), tree.path(), 45000.5, {"--zstd"});
        proxy = std::make_unique<FaultProxy>(tree.path());
        client = std::make_unique<CliClient>(proxy->base_url());
    }
    TempDir source, tree;
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<CliClient> client;
    std::unique_ptr<SmallDisk> disk;
    int lock_fd = -1;
    std::jthread releases_lock;
    ~Scene() {
        if (releases_lock.joinable()) releases_lock.join();
        if (lock_fd >= 0) ::close(lock_fd);
    }
};

struct Cause {
    const char *name;
    // Spoils the scene; returns why the row cannot run here, or "".
    std::function<std::string(Scene &)> spoil;
    int exit_code;
    // What stderr must hold (with "BASE" for the proxy's address); empty: nothing at all.
    std::string told;
    // A status line stdout must hold; empty: not looked at.
    std::string status = "";
};
void PrintTo(const Cause &c, std::ostream *out) { *out << c.name; }

class Causes : public testing::TestWithParam<Cause> {};

// A number shown as a caption ("13: ...") is followed by the system's words in the text.
void expect_words_with_every_number(const std::string &err) {
    static const std::regex numbered("(^|\\n)([0-9]+): ");
    for (auto it = std::sregex_iterator(err.begin(), err.end(), numbered); it != std::sregex_iterator(); ++it) {
        const int error = std::stoi((*it)[2]);
        EXPECT_NE(err.find(std::strerror(error)), std::string::npos) << "no words for " << error << " in " << err;
    }
}

TEST_P(Causes, AreToldInWords) {
    const Cause &c = GetParam();
    Scene scene;
    if (const std::string why_not = c.spoil(scene); !why_not.empty()) GTEST_SKIP() << why_not;
    const ProcessResult result = scene.client->run({}, std::chrono::seconds(120));
    ASSERT_FALSE(result.killed_at_limit);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    std::string told = c.told;
    if (const std::size_t base = told.find("BASE"); base != std::string::npos)
        told.replace(base, 4, scene.proxy->base_url());
    if (told.empty())
        EXPECT_EQ(result.err, "");
    else
        EXPECT_NE(result.err.find(told), std::string::npos) << result.err;
    if (!c.status.empty()) EXPECT_NE(result.out.find(c.status + "\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find('<'), std::string::npos) << "markup reached the player: " << result.err;
    expect_words_with_every_number(result.err);
}

std::string unprivileged(Scene &scene, const std::filesystem::path &read_only) {
    std::filesystem::create_directories(read_only);
    if (const std::string why_not = run_unprivileged(*scene.client); !why_not.empty()) return why_not;
    std::filesystem::permissions(read_only, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    return "";
}

// The client folder on a tmpfs of its own, holding only the launcher, with
// `room` bytes to spare.
std::string own_disk(Scene &scene, std::size_t room) {
    const std::string launcher = read_file(scene.client->exe());
    scene.disk = std::make_unique<SmallDisk>(scene.client->folder(), std::to_string(launcher.size() + room));
    if (!scene.disk->mounted()) return "cannot mount a tmpfs here (" + scene.disk->error() + "); this needs root";
    write_file(scene.client->exe(), launcher);
    std::filesystem::permissions(scene.client->exe(), std::filesystem::perms::owner_all);
    return "";
}

INSTANTIATE_TEST_SUITE_P(
    , Causes,
    testing::Values(
        Cause{"AListAnswering404",
              [](Scene &s) {
                  s.proxy->answer_with_status("/files.xml", 404, error_page("404 Not Found"));
                  return "";
              },
              2, "Unable to download...: The list of files could not be downloaded.\nCheck the internet connection, then try again.\nBASEfiles.xml: HTTP 404 Not Found\n", "Could not update files"},
        Cause{"AListAnswering500",
              [](Scene &s) {
                  s.proxy->answer_with_status("/files.xml", 500, error_page("500 Internal Server Error"));
                  return "";
              },
              2, "Unable to download...: The list of files could not be downloaded.\nCheck the internet connection, then try again.\nBASEfiles.xml: HTTP 500 Internal Server Error\n", "Could not update files"},
        Cause{"AWrongAddress",
              [](Scene &s) {
                  s.client = std::make_unique<CliClient>("http://127.0.0.1:" + std::to_string(free_port()) + "/");
                  return "";
              },
              2, "Unable to download...: The list of files could not be downloaded.\nCheck the internet connection, then try again.\nFailed to connect to 127.0.0.1 port ", "Could not update files"},
        // A host that does not do batches: the objects come one by one, and nothing is wrong.
        Cause{"ABatchAnswering501",
              [](Scene &s) {
                  s.proxy->answer_with_status("/download.php", 501, error_page("501 Not Implemented"));
                  return "";
              },
              0, ""},
        Cause{"AFolderThePlayerCannotWrite",
              [](Scene &s) { return unprivileged(s, s.client->folder()); }, 2,
              "Error: The client folder cannot be updated.\n"},
        Cause{"AFolderOnAReadOnlyMount",
              [](Scene &s) {
                  const std::string why_not = own_disk(s, 1 << 20);
                  return why_not.empty() && !s.disk->make_read_only() ? std::string("cannot remount read-only")
                                                                      : why_not;
              },
              2, ": Read-only file system\n"},
        Cause{"ADataFolderThePlayerCannotWrite",
              [](Scene &s) { return unprivileged(s, s.client->folder() / "Data"); }, 2, "\nPermission denied\n"},
        Cause{"AFullDisk", [](Scene &s) { return own_disk(s, 150'000); }, 2,
              "Error: Not enough disk space for Data\\b.dat: 1 MB needed, 0 MB free.\nFree some disk space, then try again.\n",
              "Could not update files"},
        // Not a failure: the launcher says it waits, and updates once the other one is done.
        Cause{"AFolderAnotherRunHolds",
              [](Scene &s) {
                  s.lock_fd = ::open((s.client->folder() / ".update.lock").c_str(), O_RDWR | O_CREAT, 0644);
                  if (s.lock_fd < 0 || ::flock(s.lock_fd, LOCK_EX) != 0) return "cannot take the lock";
                  s.releases_lock = std::jthread([fd = s.lock_fd] {
                      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                      ::flock(fd, LOCK_UN);
                  });
                  return "";
              },
              0, "", "Waiting for the other launcher in this folder…"},
        Cause{"ADamagedZstdObject",
              [](Scene &s) {
                  write_file(s.tree / "Data/a.dat.zst", std::string("\x28\xB5\x2F\xFD", 4) + random_bytes(2000, 9));
                  return "";
              },
              2, "BZ_Error: -4: Data\\a.dat: The zstd data is damaged.\n"},
        Cause{"ADamagedBzip2Object",
              [](Scene &s) {
                  std::filesystem::remove(s.tree / "Data/a.dat.zst");
                  write_file(s.tree / "Data/a.dat.bz2", "BZh91AY&SY" + random_bytes(2000, 9));
                  return "";
              },
              2, "BZ_Error: -4: Data\\a.dat: The bzip2 data is damaged.\n"}),
    [](const testing::TestParamInfo<Cause> &info) { return std::string(info.param.name); });

// The production stack with PHP gone: nginx answers the batch with its 502
// page, and the objects, which it serves itself, come one by one instead.
TEST(NginxCause, ABatchAnswering502WithPhpStoppedFallsBackToObjects) {
    if (const std::string why_not = NginxServer::unavailable(); !why_not.empty()) GTEST_SKIP() << why_not;
    TempDir source, tree;
    write_file(source / "Brindlefen.exe", "#!/bin/sh\n");
    for (int i = 0; i < 5; ++i) write_file(source / ("Maps/tile" + std::to_string(i) + ".map"), random_bytes(4000, i));
    publish(source.path(), tree.path(), 45000.5);
    NginxServer nginx(tree.path());
    nginx.stop_php();
    CliClient client(nginx.base_url());
    const ProcessResult result = client.run({}, std::chrono::seconds(120));
    EXPECT_EQ(result.exit_code, 0) << result.err << nginx.error_logs();
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(source.path()));
}

}  // namespace
