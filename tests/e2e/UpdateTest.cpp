#include "CliClient.h"
#include "EngineHarness.h"
#include "NginxServer.h"
#include "PhpServer.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const std::string you_may_start = "You may start the game\n";
const std::string up_to_date = "All files are up to date\n";

// Requests for objects in the server's log (everything but the list).
std::vector<std::string> object_requests(const TestServer &server, std::size_t from = 0) {
    std::vector<std::string> requests;
    auto lines = server.log_lines();
    for (std::size_t i = from; i < lines.size(); ++i)
        if (lines[i].find("/files.xml") == std::string::npos) requests.push_back(lines[i]);
    return requests;
}

// A client folder with nested folders, non-ASCII names, an empty file, entries
// above 9 MiB and many small ones.
void make_client_source(const std::filesystem::path &source) {
    write_file(source / "Brindlefen.exe", "#!/bin/sh\necho game\n");
    write_file(source / "Data/Textures.pak", std::string(10 * 1024 * 1024 + 7, 't') + random_bytes(5000, 1));
    write_file(source / "Data/Sub Dir/Music.ogg", std::string(9 * 1024 * 1024 + 1, 'm'));
    write_file(source / "Data/Sub Dir/Ünïcödé ✓.txt", "non-ASCII name");
    write_file(source / "Data/empty.cfg", "");
    for (int i = 0; i < 40; ++i)
        write_file(source / ("Maps/Region " + std::to_string(i / 10) + "/tile" + std::to_string(i) + ".map"),
                   random_bytes(3000 + i * 100, 100 + i));
}

class Update : public testing::Test {
protected:
    TempDir source, tree;
    void SetUp() override {
        make_client_source(source.path());
        publish(source.path(), tree.path(), 44562.5);
    }
};

TEST_F(Update, AnEmptyFolderIsBroughtUpToDateAndASecondRunFetchesNothing) {
    // A later file raises the newest timestamp.
    write_file(source / "Data/Patch.dat", "patch");
    publish(source.path(), tree.path(), 44927.75);
    TestServer server(tree.path());
    CliClient client(server.base_url());

    auto first = client.run();
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_NE(first.out.find("Downloading updates list\n"), std::string::npos);
    EXPECT_EQ(last_status_line(first.out), "You may start the game") << first.out;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(source.path()));
    EXPECT_EQ(read_file(client / "data.dat"), std::string("\x00\x00\x00\x00\xF8\xEF\xE5\x40", 8));
    auto objects = object_requests(server);
    EXPECT_EQ(objects.size(), 2u + 1u) << "two big entries alone, the rest in one batch";

    struct stat before {};
    stat((client / "data.dat").c_str(), &before);
    std::size_t log_size = server.log_lines().size();
    auto second = client.run();
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_TRUE(second.out.ends_with(up_to_date)) << second.out;
    EXPECT_TRUE(object_requests(server, log_size).empty());
    struct stat after {};
    stat((client / "data.dat").c_str(), &after);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

// A native program arrives runnable; a data file does not; a program whose
// content is current but that lost its execute bit gets it back without a download.
TEST_F(Update, ProgramsPublishedRunnableArriveRunnable) {
    write_file(source / "Bin/game.sh", "#!/bin/sh\necho the game runs\n");
    std::filesystem::permissions(source / "Bin/game.sh", std::filesystem::perms(0755));
    publish(source.path(), tree.path(), 44562.5);
    const std::string list = read_file(tree / "files.xml");
    const std::size_t entry = list.find("path=\"Bin\\game.sh\"");
    ASSERT_NE(entry, std::string::npos);
    EXPECT_EQ(list.substr(list.find('\n', entry) - 13, 13), "mode=\"755\" />") << list.substr(entry, 200);
    TestServer server(tree.path());
    CliClient client(server.base_url());
    ASSERT_EQ(client.run().exit_code, 0);

    auto mode_of = [&](const char *name) {
        struct stat st {};
        stat((client / name).c_str(), &st);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode_of("Bin/game.sh"), 0755u);
    EXPECT_EQ(mode_of("Data/empty.cfg") & 0111, 0u);
    ProcessResult ran = run_process({(client / "Bin/game.sh").string()}, client.folder());
    EXPECT_EQ(ran.out, "the game runs\n");

    std::filesystem::permissions(client / "Bin/game.sh", std::filesystem::perms(0644));
    const std::size_t log_size = server.log_lines().size();
    ASSERT_EQ(client.run({"--full-check"}).exit_code, 0);
    EXPECT_EQ(mode_of("Bin/game.sh"), 0755u);
    EXPECT_TRUE(object_requests(server, log_size).empty()) << "the content was current";
}

// The modes a file is given do not depend on the umask the launcher runs with:
// a new file gets 644 (755 when published runnable), a replaced one keeps its own.
TEST_F(Update, FilesGetTheirModesWhateverTheUmask) {
    write_file(source / "Bin/game.sh", "#!/bin/sh\necho the game runs\n");
    std::filesystem::permissions(source / "Bin/game.sh", std::filesystem::perms(0755));
    publish(source.path(), tree.path(), 44562.5);
    TestServer server(tree.path());
    for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}}) {
        SCOPED_TRACE(mask);
        CliClient client(server.base_url());
        write_file(client / "Data/empty.cfg", "the player's older copy");
        ::chmod((client / "Data/empty.cfg").c_str(), 0640);
        const mode_t before = ::umask(mask);
        const ProcessResult result = client.run();
        ::umask(before);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        auto mode_of = [&](const char *name) {
            struct stat st {};
            stat((client / name).c_str(), &st);
            return st.st_mode & 07777;
        };
        EXPECT_EQ(read_file(client / "Data/empty.cfg"), read_file(source / "Data/empty.cfg"));
        EXPECT_EQ(mode_of("Bin/game.sh"), 0755u);
        EXPECT_EQ(mode_of("Data/empty.cfg"), 0640u);
        for (const auto &[name, content] : folder_contents(source.path()))
            if (name != "Bin/game.sh" && name != "Data/empty.cfg") EXPECT_EQ(mode_of(name.c_str()), 0644u) << name;
    }
}

TEST_F(Update, QuickRunsFetchWhatChangedAndFullChecksRepairWhatWasDamaged) {
    publish(source.path(), tree.path(), 44562.5, {"--critical", "Brindlefen.exe"});
    TestServer server(tree.path());
    CliClient client(server.base_url());
    ASSERT_EQ(client.run().exit_code, 0);

    // One file republished: only it travels.
    write_file(source / "Maps/Region 0/tile3.map", "changed tile");
    publish(source.path(), tree.path(), 44600.0, {"--critical", "Brindlefen.exe"});
    std::size_t log_size = server.log_lines().size();
    auto changed = client.run();
    ASSERT_EQ(changed.exit_code, 0) << changed.err;
    auto objects = object_requests(server, log_size);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_NE(objects[0].find("names=1"), std::string::npos) << objects[0];
    EXPECT_EQ(read_file(client / "Maps/Region 0/tile3.map"), "changed tile");

    // Damage behind the launcher's back that keeps the size: a quick run trusts
    // ordinary files, not critical ones.
    const std::string damaged(read_file(source / "Maps/Region 1/tile12.map").size(), '#');
    write_file(client / "Maps/Region 1/tile12.map", damaged);
    write_file(client / "Brindlefen.exe", "damaged");
    ASSERT_EQ(client.run().exit_code, 0);
    EXPECT_EQ(read_file(client / "Brindlefen.exe"), read_file(source / "Brindlefen.exe"));
    EXPECT_EQ(read_file(client / "Maps/Region 1/tile12.map"), damaged);
    auto full = client.run({"--full-check"});
    ASSERT_EQ(full.exit_code, 0) << full.err;
    EXPECT_EQ(read_file(client / "Maps/Region 1/tile12.map"), read_file(source / "Maps/Region 1/tile12.map"));
}

TEST_F(Update, AnObjectMissingOnTheServerFailsTheRunKeepsDataDatAndIsFetchedOnceItIsBack) {
    const std::filesystem::path object = tree / "Maps/Region 3/tile39.map.bz2", aside = tree / "tile39.aside";
    std::filesystem::rename(object, aside);
    TestServer server(tree.path());
    CliClient client(server.base_url());
    write_file(client / "data.dat", std::string(8, '\0'));
    auto result = client.run();
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("Unable to download...: Maps\\Region 3\\tile39.map\nPath is case-sensitive - try to correct it.\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("Could not update files\n"), std::string::npos);
    EXPECT_EQ(read_file(client / "data.dat"), std::string(8, '\0'));
    auto objects = object_requests(server);
    ASSERT_GE(objects.size(), 2u);
    EXPECT_NE(objects.back().find("names=1"), std::string::npos) << "asked again from the missing entry";

    // The operator uploads it: the next run completes the folder.
    std::filesystem::rename(aside, object);
    auto next = client.run();
    ASSERT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(source.path()));
    EXPECT_EQ(read_file(client / "data.dat"), std::string("\x00\x00\x00\x00\x50\xC2\xE5\x40", 8));
}

TEST_F(Update, AnOrdinaryPhpHostServesTheSameUpdate) {
    PhpServer server(tree.path());
    CliClient client(server.base_url());
    auto result = client.run();
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(last_status_line(result.out), "You may start the game") << result.out;
    auto served = folder_contents(source.path());
    EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), served);
    EXPECT_EQ(read_file(client / "data.dat"), std::string("\x00\x00\x00\x00\x50\xC2\xE5\x40", 8));
}

// The list travels compressed when the server holds a copy of it as it is now;
// a copy left behind by a list changed by hand is never sent in its place.
TEST_F(Update, TheListComesCompressedOnlyWhileTheCompressedCopyIsCurrent) {
    struct Case {
        const char *name;
        bool change_list_by_hand;
        std::string logged;
    } cases[] = {
        {"as published", false, "GET /files.xml gzip 200"},
        {"list changed after publishing", true, "GET /files.xml 200"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change_list_by_hand) {
            // The same entries in another layout, written later than its copy.
            std::string list = read_file(tree / "files.xml");
            list.insert(list.find("<files>") + 7, "\n<!-- edited -->");
            std::filesystem::remove(tree / "files.xml");
            write_file(tree / "files.xml", list);
            std::filesystem::last_write_time(tree / "files.xml", std::filesystem::last_write_time(tree / "files.xml.gz") +
                                                                     std::chrono::seconds(1));
        }
        TestServer server(tree.path());
        CliClient client(server.base_url());
        auto result = client.run();
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(server.log_lines().front(), c.logged);
        EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(source.path()));
    }
}

// An object store, a CDN or a web server without PHP has no batch endpoint: the
// first batch is answered 405 (download.php is a plain file there) or 404 (it
// is not), and every object is fetched by a GET of its own instead; a list
// published for such a host says so, and no batch is tried.
TEST_F(Update, AHostWithoutTheBatchEndpointServesTheUpdateByGets) {
    if (std::string why = NginxServer::unavailable(); !why.empty()) {
        if (std::getenv("CI")) FAIL() << why;
        GTEST_SKIP() << why;
    }
    struct Case {
        const char *name;
        std::vector<std::string> options;
        std::string batch_answer;  // what the one batch request got; empty: none was sent
    } cases[] = {
        {"download.php as a file", {}, "POST /download.php 405"},
        {"no download.php", {"--no-php"}, "POST /download.php 404"},
        // The list says so up front: no batch is tried at all.
        {"published for a static host", {"--static-host"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir static_tree;
        publish(source.path(), static_tree.path(), 44562.5, c.options);
        NginxServer server(static_tree.path(), NginxServer::Kind::Static);
        CliClient client(server.base_url());
        auto result = client.run();
        ASSERT_EQ(result.exit_code, 0) << result.err << server.error_logs();
        EXPECT_EQ(last_status_line(result.out), "You may start the game") << result.out;
        EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(source.path()));

        const std::vector<std::string> requests = server.requests();
        const auto posts = std::count_if(requests.begin(), requests.end(),
                                         [](const std::string &line) { return line.starts_with("POST "); });
        EXPECT_EQ(posts, c.batch_answer.empty() ? 0 : 1) << "the batch endpoint is tried once at most";
        if (!c.batch_answer.empty()) {
            EXPECT_EQ(std::count(requests.begin(), requests.end(), c.batch_answer), 1);
        }
        // The list, then one GET for each object: every file of the folder is one.
        const auto gets = std::count_if(requests.begin(), requests.end(), [](const std::string &line) {
            return line.starts_with("GET /") && line.ends_with(".bz2 200");
        });
        std::string all;
        for (const std::string &line : requests) all += line + "\n";
        EXPECT_EQ(static_cast<std::size_t>(gets), folder_contents(source.path()).size()) << all;

        // An object the host does not have is named with the host's answer.
        std::filesystem::remove(static_tree / "Maps/Region 0/tile3.map.bz2");
        std::filesystem::remove(client / "Maps/Region 0/tile3.map");
        const std::string stored = read_file(client / "data.dat");
        auto missing = client.run();
        EXPECT_EQ(missing.exit_code, 2);
        EXPECT_NE(missing.err.find("Maps\\Region 0\\tile3.map"), std::string::npos) << missing.err;
        EXPECT_NE(missing.err.find("HTTP 404"), std::string::npos) << missing.err;
        EXPECT_EQ(read_file(client / "data.dat"), stored);
    }
}

// packsmith refuses to stamp such an address, so only a launcher without settings has one.
TEST_F(Update, ABadSettingsAddressEndsWithOne) {
    CliClient client("");
    auto result = client.run();
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("Error: Address is not ending with \"/\"! (Did you use Packsmith?)"), std::string::npos);
}

}  // namespace
