// packsmith publish into the tree that packsmith serve is serving, stopped at
// random moments, while a launcher updates from that tree again and again:
// every run of the launcher ends either up to date with one whole published
// list, or failed cleanly with every file it has still holding bytes that were
// once published under its name.
#include "Bzip2Streams.h"
#include "ChildProcess.h"
#include "Processes.h"
#include "TempDir.h"
#include "TestServer.h"
#include "ZstdFrames.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Digests = std::map<std::string, std::string>;  // '/' path -> MD5 of the content

const char launcher_name[] = "launcher-cli";
constexpr int exit_failed = 2;  // launcher-cli's status for a run that failed

// Entries of a files.xml text: '/' path -> hash.
Digests read_list_text(const std::string &text) {
    pugi::xml_document document;
    if (!document.load_string(text.c_str())) throw std::runtime_error("files.xml does not parse");
    Digests entries;
    for (pugi::xml_node node : document.document_element().children()) {
        std::string path = node.attribute("path").value();
        std::replace(path.begin(), path.end(), '\\', '/');
        entries[path] = node.attribute("hash").value();
    }
    return entries;
}

// The client folder's files by real name: work files of the launcher begin with a dot.
Digests snapshot(const fs::path &folder) {
    Digests digests;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        const std::string relative = entry.path().lexically_relative(folder).generic_string();
        if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
        if (relative == launcher_name || relative == "data.dat") continue;
        digests[relative] = md5_hex(read_file(entry.path()));
    }
    return digests;
}

bool holds_list(const Digests &client, const Digests &list) {
    for (const auto &[path, hash] : list) {
        auto found = client.find(path);
        if (found == client.end() || found->second != hash) return false;
    }
    return true;
}

struct LauncherRun {
    int exit_code;
    bool killed_at_limit;
    std::string errors;
    Digests files;
};

class LivePublishTest : public ::testing::Test {
protected:
    // Version `round` of the client folder: some files change each round, some
    // come and some go; the big ones keep publishing busy for a while.
    void write_version(int round) {
        fs::remove_all(source);
        for (int i = 0; i < 24; ++i) {
            if ((i + round) % 7 == 0) continue;  // gone in this round
            const int changed_in = round - (i % 3 == 0 ? 0 : round % 2);
            const std::size_t size = i < 6 ? 400000 : 3000 + 100 * i;
            const std::string path = (i % 2 ? "Data/" : "Data/Maps/") + std::to_string(i) + ".dat";
            const std::string content = random_bytes(size, static_cast<std::uint32_t>(1000 * i + changed_in));
            write_file(source / path, content);
            published[path].insert(md5_hex(content));
        }
    }

    // Publishes the current version, killed after `delay` when still running.
    // Returns whether it was killed before it ended.
    bool publish(int round, std::chrono::microseconds delay = std::chrono::microseconds::max()) {
        ChildOptions options;
        options.environment = {"PACKSMITH_NOW=" + std::to_string(44562 + round)};
        options.output_file = "/dev/null";
        ChildProcess child({PACKSMITH_PATH, "publish", source.string(), tree.string(), "--zstd", "--deltas"}, options);
        const auto deadline = delay == std::chrono::microseconds::max()
                                  ? std::chrono::steady_clock::time_point::max()
                                  : std::chrono::steady_clock::now() + delay;
        while (child.running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        const bool killed = child.running();
        if (killed) ::kill(child.pid(), SIGKILL);
        const int status = child.wait();
        if (!killed) {
            EXPECT_EQ(status, 0) << "publish failed in round " << round;
        }
        lists.push_back(read_list_text(read_file(tree / "files.xml")));
        const bool mixed_before = tree_mixed;
        tree_mixed = false;
        if (const std::string bad = object_not_matching(lists.back()); !bad.empty()) {
            // Only a publish stopped while it put its staged objects in place,
            // just before the list, may leave such a mix; one stopped before it
            // got there leaves the mix an earlier one left.
            EXPECT_TRUE(killed && (stopped_while_committing(lists.back()) || mixed_before))
                << "round " << round << ": " << bad;
            ++mixed_trees;
            tree_mixed = true;
        }
        return killed;
    }

    // The first object of `list` that is missing or holds other bytes, or "". A
    // zstd object, where there is one, must hold the same bytes: a batch that
    // asks for zstd gets it in the bzip2 object's place.
    std::string object_not_matching(const Digests &list) const {
        for (const auto &[path, hash] : list) {
            const fs::path object = tree / (path + ".bz2"), zstd_object = tree / (path + ".zst");
            if (!fs::exists(object)) return path + ": object missing";
            if (md5_hex(bunzip2(read_file(object))) != hash) return path + ": object of other bytes";
            if (fs::exists(zstd_object) && md5_hex(unzstd(read_file(zstd_object))) != hash)
                return path + ": zstd object of other bytes";
        }
        return "";
    }

    // Whether the tree is what a publish of the source leaves when stopped after
    // all its objects were written, while they were being renamed into place:
    // every changed file's new bytes are either its object already or staged
    // whole beside it, and every object the list does not describe is new.
    bool stopped_while_committing(const Digests &list) const {
        for (const auto &entry : fs::recursive_directory_iterator(source)) {
            if (!entry.is_regular_file()) continue;
            const std::string path = entry.path().lexically_relative(source).generic_string();
            const std::string now = md5_hex(read_file(entry.path()));
            auto listed = list.find(path);
            if (listed == list.end() || listed->second == now) continue;
            const std::pair<const char *, std::string (*)(std::string_view)> kinds[] = {{".bz2", bunzip2},
                                                                                        {".zst", unzstd}};
            for (const auto &[suffix, unpack] : kinds) {
                const fs::path object = tree / (path + suffix);
                const fs::path staged = object.parent_path() / ("." + object.filename().string() + ".next");
                const fs::path &holder = fs::exists(staged) ? staged : object;
                if (!fs::exists(holder) || md5_hex(unpack(read_file(holder))) != now) return false;
            }
        }
        return true;
    }

    LauncherRun run_launcher() const {
        ProcessResult result = run_process({(client / launcher_name).string()}, client, {}, std::chrono::seconds(60));
        return {result.exit_code, result.killed_at_limit, result.err, snapshot(client)};
    }

    TempDir dir;
    fs::path source = dir / "source", tree = dir / "tree", client = dir / "client";
    std::map<std::string, std::set<std::string>> published;  // '/' path -> every MD5 it ever had
    std::vector<Digests> lists;                               // every list that was ever in place
    int mixed_trees = 0;
    bool tree_mixed = false;  // the last publish left objects its list does not describe
};

TEST_F(LivePublishTest, LauncherNeverMeetsAHalfPublishedTree) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    write_version(0);
    ASSERT_FALSE(publish(0));
    TestServer server(tree);
    fs::create_directories(client);
    fs::copy_file(LAUNCHER_CLI_PATH, client / launcher_name);
    ASSERT_EQ(run_process({PACKSMITH_PATH, "stamp", (client / launcher_name).string(), "--base-address",
                           server.base_url(), "--skip-shortcut", "1"},
                          client)
                  .exit_code,
              0);

    std::atomic<bool> publishing{true};
    std::vector<LauncherRun> runs;
    std::thread player([&] {
        while (publishing) runs.push_back(run_launcher());
    });
    // The first round runs to its end and tells how long a round takes.
    write_version(1);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_FALSE(publish(1));
    const auto round_time = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    int killed = 0;
    const int rounds = 12;
    for (int round = 2; round <= rounds; ++round) {
        write_version(round);
        // Most publishes are stopped somewhere between their start and their end.
        std::uniform_int_distribution<long> delay(0, round_time.count() * 4 / 5);
        if (publish(round, std::chrono::microseconds(round % 4 == 0 ? std::chrono::microseconds::max().count()
                                                                    : delay(random))))
            ++killed;
    }
    ASSERT_FALSE(publish(rounds));
    publishing = false;
    player.join();

    int succeeded = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const LauncherRun &run = runs[i];
        SCOPED_TRACE("launcher run " + std::to_string(i) + ": " + run.errors);
        ASSERT_FALSE(run.killed_at_limit);
        for (const auto &[path, hash] : run.files)
            EXPECT_TRUE(published[path].count(hash)) << path << " holds bytes never published under its name";
        if (run.exit_code == 0) {
            ++succeeded;
            EXPECT_TRUE(std::any_of(lists.begin(), lists.end(), [&](const Digests &list) { return holds_list(run.files, list); }))
                << "a run that succeeded left a folder that matches no published list";
        } else {
            EXPECT_EQ(run.exit_code, exit_failed);
        }
    }
    EXPECT_GT(killed, 0) << "no publish was stopped midway";
    EXPECT_GT(succeeded, 0) << "no launcher run succeeded meanwhile";
    std::cout << runs.size() << " launcher runs, " << succeeded << " succeeded; " << killed << " of " << rounds
              << " publishes stopped midway, " << mixed_trees << " while renaming objects into place\n";

    // And once publishing is over, the player gets the last version whole.
    LauncherRun last = run_launcher();
    EXPECT_EQ(last.exit_code, 0) << last.errors;
    EXPECT_TRUE(holds_list(last.files, lists.back()));
    Digests expected;
    for (const auto &entry : fs::recursive_directory_iterator(source))
        if (entry.is_regular_file())
            expected[entry.path().lexically_relative(source).generic_string()] = md5_hex(read_file(entry.path()));
    EXPECT_EQ(lists.back(), expected);
    // The finished publish cleared away what the stopped ones left; the hidden
    // file that remembers how the tree was published stays.
    for (const auto &entry : fs::recursive_directory_iterator(tree))
        if (entry.path() != tree / ".packsmith-tree")
            EXPECT_NE(entry.path().filename().string().front(), '.') << entry.path();
}

}  // namespace
