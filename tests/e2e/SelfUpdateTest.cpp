#include "CliClient.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

const std::string recorder = "#!/bin/sh\necho \"started in $(pwd)\" > started.txt\n";

bool wait_for_file(const std::filesystem::path &path) {
    for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return std::filesystem::exists(path);
}

std::vector<std::string> self_requests(const TestServer &server) {
    std::vector<std::string> found;
    for (const auto &line : server.log_lines())
        if (line.find("launcher-cli.bz2") != std::string::npos) found.push_back(line);
    return found;
}

struct SelfUpdate : testing::Test {
    TempDir source, tree;
    void publish_launcher(const std::string &launcher) {
        write_file(source / "launcher-cli", launcher);
        write_file(source / "Data/a.txt", "a");
        publish(source.path(), tree.path(), 44562.5, {"--self", "launcher-cli"});
    }
};

TEST_F(SelfUpdate, AnIdenticalLauncherMakesNoRequest) {
    TestServer server(tree.path());
    CliClient client(server.base_url());
    // The stamped address is part of the launcher's bytes, so publish the client's own copy.
    publish_launcher(read_file(client.exe()));
    auto result = client.run();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(self_requests(server).empty());
    EXPECT_EQ(read_file(client / "Data/a.txt"), "a");
}

TEST_F(SelfUpdate, ANewerLauncherReplacesTheRunningOneAndStarts) {
    publish_launcher(recorder);
    TestServer server(tree.path());
    CliClient client(server.base_url());
    auto result = client.run();
    EXPECT_EQ(result.exit_code, 3) << result.err;
    EXPECT_NE(result.out.find("Downloading launcher-cli\n"), std::string::npos) << result.out;
    EXPECT_EQ(self_requests(server).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(client / "Data/a.txt")) << "no check and no download after a self-update";

    ASSERT_TRUE(wait_for_file(client / "started.txt"));
    EXPECT_EQ(read_file(client / "started.txt"), "started in " + client.folder().string() + "\n");
    EXPECT_EQ(read_file(client.exe()), recorder);
    struct stat st {};
    ASSERT_EQ(stat(client.exe().c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    for (int i = 0; i < 50 && std::filesystem::exists(client / "update.sh"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(client / "update.sh"));
    EXPECT_FALSE(std::filesystem::exists(client / "launcher-cli.new"));
}

// Started from elsewhere, the launcher still replaces itself where it lives, and
// leaves the working folder as it found it.
TEST_F(SelfUpdate, ALauncherStartedFromAnotherFolderIsReplacedInItsOwn) {
    publish_launcher(recorder);
    TestServer server(tree.path());
    CliClient client(server.base_url());
    TempDir elsewhere;
    auto result = client.run_in(elsewhere.path());
    EXPECT_EQ(result.exit_code, 3) << result.err;
    ASSERT_TRUE(wait_for_file(client / "started.txt"));
    EXPECT_EQ(read_file(client.exe()), recorder);
    // Only the lock that keeps a second launcher off the folder being updated.
    for (const auto &entry : std::filesystem::directory_iterator(elsewhere.path()))
        EXPECT_EQ(entry.path().filename(), ".update.lock");
    for (int i = 0; i < 50 && std::filesystem::exists(client / "update.sh"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(client / "update.sh"));
    EXPECT_FALSE(std::filesystem::exists(client / "launcher-cli.new"));
}

TEST_F(SelfUpdate, ALauncherThatDoesNotMatchItsEntryIsNeverInstalled) {
    publish_launcher(recorder);
    std::string tampered = recorder;  // of the listed size, so only its digest tells
    tampered.back() ^= 1;
    write_file(tree / "launcher-cli.bz2", bzip2_compress(tampered));
    TestServer server(tree.path());
    CliClient client(server.base_url());
    std::string before = read_file(client.exe());
    auto result = client.run();
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("launcher-cli: Hashes mismatch!"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("Could not update files\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(client / "update.sh"));
    EXPECT_FALSE(std::filesystem::exists(client / "launcher-cli.new"));
    EXPECT_EQ(read_file(client.exe()), before);
}

}  // namespace
