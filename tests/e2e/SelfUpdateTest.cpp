// The launchers replacing themselves, each with a launcher of its own kind only.
// The client folder holds both real programs, the window and launcher-cli; the
// server publishes newer copies of them side by side (restamped, so their bytes
// differ) beside the game's files.
#include "AnyServer.h"
#include "CliClient.h"
#include "NginxServer.h"
#include "TestServer.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace {

bool wait_until(const std::function<bool()> &done) {
    for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return done();
}

// The processes whose program is the file at `exe` (as it is now: a replaced
// file is another inode).
std::vector<pid_t> processes_running(const std::filesystem::path &exe) {
    std::vector<pid_t> found;
    struct stat wanted {};
    if (::stat(exe.c_str(), &wanted) != 0) return found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        struct stat running {};
        if (::stat((entry.path() / "exe").c_str(), &running) == 0 && running.st_ino == wanted.st_ino &&
            running.st_dev == wanted.st_dev)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

std::vector<std::string> requests_for(const TestServer &server, const std::string &object) {
    std::vector<std::string> found;
    for (const auto &line : server.log_lines())
        if (line.find("/" + object + " ") != std::string::npos) found.push_back(line);
    return found;
}

void restamp(const std::filesystem::path &exe, const std::string &base_url, const std::string &shortcut_name) {
    auto stamped = run_process({PACKSMITH_PATH, "stamp", exe.string(), "--base-address", base_url, "--skip-shortcut",
                                "1", "--auto-run", "1", "--run-custom", "game.sh", "--shortcut-name", shortcut_name},
                               exe.parent_path());
    ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
}

class SelfUpdate : public testing::Test {
protected:
    void SetUp() override {
#ifndef LAUNCHER_PATH
        GTEST_SKIP() << "built without the launcher window";
#else
        std::filesystem::copy_file(LAUNCHER_PATH, client / "Launcher");
        restamp(client / "Launcher", server.base_url(), "");
        restamp(client.exe(), server.base_url(), "");
        write_file(source / "Data/a.txt", "a");
        write_file(source / "game.sh", "#!/bin/sh\necho played\n");
#endif
    }

    // Publishes the client's own launchers (`newer`: restamped copies of them).
    void publish_launchers(bool newer) {
        for (const char *name : {"Launcher", "launcher-cli"}) {
            std::filesystem::copy_file(client / name, source / name, std::filesystem::copy_options::overwrite_existing);
            if (newer) restamp(source / name, server.base_url(), "v2");
        }
        publish(source.path(), tree.path(), 44562.5, {"--self", "Launcher", "--self-cli", "launcher-cli"});
    }

    // Changes the self element of the published list.
    void edit_self(const std::function<void(pugi::xml_node)> &edit) {
        pugi::xml_document list;
        ASSERT_TRUE(list.load_file((tree / "files.xml").c_str()));
        pugi::xml_node self = list.document_element().child("self");
        ASSERT_TRUE(self);
        edit(self);
        ASSERT_TRUE(list.save_file((tree / "files.xml").c_str()));
    }

    // Waits for the replacement started by update.sh to have finished its own run.
    void expect_replaced_and_restarted(const std::string &name) {
        EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(client / "update.sh"); }));
        EXPECT_EQ(read_file(client / name), read_file(source / name));
        EXPECT_FALSE(std::filesystem::exists(client / (name + ".new")));
        struct stat st {};
        ASSERT_EQ(::stat((client / name).c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR);
    }

    TempDir source, tree;
    TestServer server{tree.path()};
    CliClient client{server.base_url()};
};

TEST_F(SelfUpdate, IdenticalLaunchersMakeNoRequest) {
    publish_launchers(false);
    auto result = client.run();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(requests_for(server, "launcher-cli.bz2").empty());
    EXPECT_TRUE(requests_for(server, "Launcher.bz2").empty());
    EXPECT_EQ(read_file(client / "Data/a.txt"), "a");
}

// launcher-cli first, then the window: each takes its own newer copy, leaves the
// other's alone, and the copy it started runs the update to its end.
TEST_F(SelfUpdate, EachLauncherReplacesItselfWithItsOwnKindOnly) {
    publish_launchers(true);
    const std::string window_before = read_file(client / "Launcher");

    auto cli = client.run();
    EXPECT_EQ(cli.exit_code, 3) << cli.err;
    EXPECT_NE(cli.out.find("Downloading launcher-cli\n"), std::string::npos) << cli.out;
    expect_replaced_and_restarted("launcher-cli");
    // The new launcher-cli, started by update.sh, ran the update to its end.
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(client / "data.dat"); }));
    EXPECT_EQ(read_file(client / "Data/a.txt"), "a");
    EXPECT_EQ(read_file(client / "Launcher"), window_before) << "launcher-cli replaced the window";
    EXPECT_TRUE(requests_for(server, "Launcher.bz2").empty());
    EXPECT_EQ(requests_for(server, "launcher-cli.bz2").size(), 1u);

    TempDir home;
    auto window = run_process({(client / "Launcher").string()}, client.folder(),
                              {{"QT_QPA_PLATFORM", "offscreen"},
                               {"HOME", home.path().string()},
                               {"XDG_DATA_HOME", (home / "data").string()},
                               {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}},
                              std::chrono::seconds(120));
    EXPECT_FALSE(window.killed_at_limit) << window.err;
    expect_replaced_and_restarted("Launcher");
    EXPECT_EQ(requests_for(server, "Launcher.bz2").size(), 1u);
    EXPECT_EQ(read_file(client / "launcher-cli"), read_file(source / "launcher-cli")) << "the window touched launcher-cli";
    // The new window runs, waiting for the player.
    std::vector<pid_t> started;
    EXPECT_TRUE(wait_until([&] { return !(started = processes_running(client / "Launcher")).empty(); }));
    for (pid_t pid : started) ::kill(pid, SIGKILL);
}

// A link planted under the script's name is replaced by the script, never
// written through: what it pointed at stays as it was.
TEST_F(SelfUpdate, AScriptPlantedAsALinkDoesNotWriteThroughIt) {
    publish_launchers(true);
    TempDir outside;
    write_file(outside / "victim.txt", "precious\n");
    std::filesystem::create_symlink(outside / "victim.txt", client / "update.sh");
    auto result = client.run();
    EXPECT_EQ(result.exit_code, 3) << result.err;
    expect_replaced_and_restarted("launcher-cli");
    EXPECT_EQ(read_file(outside / "victim.txt"), "precious\n");
}

// Started from elsewhere, the launcher still updates and replaces itself where
// it lives, and leaves the working folder as it found it.
TEST_F(SelfUpdate, ALauncherStartedFromAnotherFolderIsReplacedInItsOwn) {
    publish_launchers(true);
    TempDir elsewhere;
    auto result = client.run_in(elsewhere.path());
    EXPECT_EQ(result.exit_code, 3) << result.err;
    expect_replaced_and_restarted("launcher-cli");
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(client / "data.dat"); }));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

// Lists an older launcher or another server could give: nothing but a verified
// launcher-cli ever takes the running one's place, and the run says why.
TEST_F(SelfUpdate, OnlyAVerifiedLauncherOfItsOwnKindIsInstalled) {
    // The self element's launcher-cli facts made to describe another published file.
    auto announce = [this](const char *path) {
        return [this, path](pugi::xml_node self) {
            const std::string content = read_file(source / path);
            self.attribute("cli-path").set_value(path);
            self.attribute("cli-hash").set_value(md5_hex(content).c_str());
            self.attribute("cli-size").set_value(std::to_string(content.size()).c_str());
            self.attribute("cli-sha256").set_value(sha256_hex(content).c_str());
        };
    };
    struct Case {
        const char *name;
        std::function<void(pugi::xml_node)> edit_self;
        bool tamper_object;  // launcher-cli.bz2 replaced by another file of the listed size
        int exit_code;
        std::string told;
    };
    const Case cases[] = {
        {"the window announced as launcher-cli", announce("Launcher"), false, 2,
         "The server offers this file as the new launcher-cli, but it is the launcher window. The launcher was not "
         "replaced."},
        {"a script announced as launcher-cli", announce("game.sh"), false, 2,
         "The server offers this file as the new launcher-cli, but it is not a launcher. The launcher was not "
         "replaced."},
        {"an object that does not match its entry", nullptr, true, 2, "launcher-cli: Hashes mismatch!"},
        // An older list: its self entry is the window's alone.
        {"a list without launcher-cli's facts",
         [](pugi::xml_node self) {
             for (const char *name : {"cli-path", "cli-hash", "cli-size", "cli-sha256"}) self.remove_attribute(name);
         },
         false, 0, ""},
    };
    const std::string before = read_file(client.exe());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree.path());
        std::filesystem::remove(client / "Data/a.txt");
        publish_launchers(true);
        if (c.edit_self) edit_self(c.edit_self);
        if (c.tamper_object) {
            std::string tampered = read_file(source / "launcher-cli");
            tampered.back() ^= 1;
            write_file(tree / "launcher-cli.bz2", bzip2_compress(tampered));
        }
        const std::size_t requests_before = server.log_lines().size();
        auto result = client.run();
        EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
        const auto lines = server.log_lines();
        const bool self_requested =
            std::any_of(lines.begin() + static_cast<long>(requests_before), lines.end(), [](const std::string &line) {
                return line.find("GET /") != std::string::npos && line.find(".bz2") != std::string::npos;
            });
        if (c.exit_code == 2) {
            EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
            EXPECT_NE(result.out.find("Could not update files\n"), std::string::npos) << result.out;
            EXPECT_FALSE(std::filesystem::exists(client / "Data/a.txt")) << "no check after a failed self-update";
            EXPECT_TRUE(self_requested);
        } else {
            EXPECT_EQ(read_file(client / "Data/a.txt"), "a");
            EXPECT_FALSE(self_requested);
        }
        EXPECT_EQ(read_file(client.exe()), before);
        for (const char *left : {"update.sh", "launcher-cli.new", "Launcher.new", "game.sh.new"})
            EXPECT_FALSE(std::filesystem::exists(client / left)) << left;
    }
}

}  // namespace

namespace {

// A launcher published in a subfolder is asked for as the path with '/'
// separators, as every object is: each shipped server finds it there.
class SelfInASubfolder : public testing::TestWithParam<ServerKind> {};

TEST_P(SelfInASubfolder, IsAskedForWithSlashesFromEveryServer) {
#ifndef LAUNCHER_PATH
    GTEST_SKIP() << "built without the launcher window, which a self entry names first";
#else
    if (GetParam() == ServerKind::nginx)
        if (std::string why = NginxServer::unavailable(); !why.empty()) GTEST_SKIP() << why;
    TempDir source, tree;
    write_file(source / "Data/a.txt", "a");
    std::filesystem::create_directories(source / "bin");
    std::filesystem::copy_file(LAUNCHER_CLI_PATH, source / "bin/launcher-cli");
    restamp(source / "bin/launcher-cli", "http://127.0.0.1:1/", "v2");
    std::filesystem::copy_file(LAUNCHER_PATH, source / "bin/Launcher");
    publish(source.path(), tree.path(), 44562.5, {"--self", "bin/Launcher", "--self-cli", "bin/launcher-cli"});
    AnyServer server(GetParam(), tree.path());
    CliClient client(server.base_url());
    const ProcessResult result = client.run();
    EXPECT_EQ(result.exit_code, 3) << result.err;
    EXPECT_TRUE(wait_until([&] { return !std::filesystem::exists(client / "update.sh"); }));
    EXPECT_EQ(read_file(client / "bin/launcher-cli"), read_file(source / "bin/launcher-cli"));
    if (const TestServer *packsmith = server.packsmith()) {
        EXPECT_EQ(requests_for(*packsmith, "bin/launcher-cli.bz2").size(), 1u);
        EXPECT_TRUE(requests_for(*packsmith, "bin%2Flauncher-cli.bz2").empty());
    }
    // The replacement, started from its own folder, ends by itself.
    for (int i = 0; i < 100 && !processes_running(client / "bin/launcher-cli").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
#endif
}

INSTANTIATE_TEST_SUITE_P(Servers, SelfInASubfolder,
                         ::testing::Values(ServerKind::packsmith, ServerKind::php, ServerKind::nginx),
                         [](const ::testing::TestParamInfo<ServerKind> &info) { return name_of(info.param); });

}  // namespace
