// A launcher stamped with three servers that hold one signed tree, the first
// failing in each way a server fails: the run is served by the next one, the
// list and its signature by one server, no object twice, and a server that
// failed is not asked again. When all fail, the player reads every address
// and why; a mirror's list still needs the stamped key.
#include "CliClient.h"
#include "FaultProxy.h"
#include "Loopback.h"
#include "TestServer.h"
#include "TestSigner.h"

#include <gtest/gtest.h>

#include <ctime>
#include <algorithm>
#include <functional>
#include <regex>

namespace fs = std::filesystem;

namespace {

const std::string big_path = "Data/Textures.pak";  // above 9 MiB: fetched by a request of its own
const int entries = 6;                             // Game.exe, the big file and four tiles

// What launcher-cli -v printed: one request a line.
struct Asked {
    std::string method, address, answer;
};

std::vector<Asked> asked(const std::string &err) {
    std::vector<Asked> requests;
    static const std::regex line("^(GET|POST) (http://[^ ]+): (.*)$");
    std::istringstream lines(err);
    for (std::string text; std::getline(lines, text);)
        if (std::smatch m; std::regex_match(text, m, line)) requests.push_back({m[1], m[2], m[3]});
    return requests;
}

bool is_list(const std::string &address) {
    return address.ends_with("/files.xml") || address.ends_with("/files.xml.minisig");
}

// Objects a packsmith serve log shows answered: each GET of one, and each name of a batch.
int objects_served(const std::vector<std::string> &log) {
    int served = 0;
    static const std::regex batch("^POST /download.php 200 names=([0-9]+)");
    for (const std::string &line : log) {
        std::smatch m;
        if (std::regex_search(line, m, batch)) served += std::stoi(m[1]);
        else if (line.starts_with("GET /") && line.find(".bz2 200") != std::string::npos) ++served;
    }
    return served;
}

class Mirrors : public testing::Test {
protected:
    void SetUp() override {
        write_file(source / "Game.exe", "#!/bin/sh\necho game\n");
        write_file(source / big_path, random_bytes(2 << 20, 7) + std::string((7 << 20) + 4096, 'x'));
        for (int i = 0; i < 4; ++i)
            write_file(source / ("Maps/tile" + std::to_string(i) + ".map"), random_bytes(50 * 1024 + i, 20 + i));
        publish(source.path(), tree.path(), 44562.5);
        sign(tree.path(), operator_key);
        write_file(keys / "operator.pub", protocol::minisign::public_key_base64(operator_key.public_key()) + "\n");
    }

    void sign(const fs::path &at, const TestSigner &key, std::int64_t published = 0) const {
        const std::string comment =
            "timestamp:" + std::to_string(published ? published : now) + "\tfile:files.xml\thashed";
        write_file(at / "files.xml.minisig", key.sign(read_file(at / "files.xml"), comment));
    }

    // A copy of the published tree for one more server.
    fs::path copy_of_tree(const std::string &name) const {
        const fs::path copy = trees / name;
        fs::copy(tree.path(), copy, fs::copy_options::recursive);
        return copy;
    }

    // The launcher stamped with the operator's key, `first` as its base address and the others as mirrors.
    void stamp(CliClient &client, const std::string &first, const std::vector<std::string> &mirrors) const {
        std::vector<std::string> argv{PACKSMITH_PATH, "stamp", client.exe().string(), "--base-address", first,
                                      "--public-key", (keys / "operator.pub").string()};
        for (const std::string &mirror : mirrors) {
            argv.push_back("--mirror");
            argv.push_back(mirror);
        }
        const ProcessResult stamped = run_process(argv, client.folder());
        ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
    }

    std::map<std::string, std::string> client_files(const CliClient &client) const {
        return folder_contents(client.folder(), {"launcher-cli", "data.dat", "listtime.dat"});
    }

    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    TempDir source, tree, keys, trees;
    TestSigner operator_key;
};

// A server that refuses connections: a port just found free.
std::string down_address() { return "http://127.0.0.1:" + std::to_string(free_port()) + "/"; }

TEST_F(Mirrors, TheNextServerServesWhatTheFirstFails) {
    struct Case {
        const char *name;
        // Spoils the first server (a proxy in front of a copy of the tree) and
        // the second's tree; false when the first is not to be used at all (down).
        std::function<bool(FaultProxy &first, const fs::path &second_tree)> prepare;
        // The server the list came from (0-based): 1, or 2 where the second is spoilt too.
        int list_from;
    };
    const std::string damaged = "<html><body>Under maintenance</body></html>\n";
    const Case cases[] = {
        {"the first is down", [](FaultProxy &, const fs::path &) { return false; }, 1},
        {"the first answers 503",
         [&](FaultProxy &first, const fs::path &) {
             first.answer_with_status("/files.xml", 503, damaged);
             return true;
         },
         1},
        {"the first sends a damaged list",
         [&](FaultProxy &first, const fs::path &) {
             first.inject({FaultKind::TextInstead, "files.xml", -1, damaged, ""});
             return true;
         },
         1},
        {"the first goes silent inside the list, past the time-out",
         [](FaultProxy &first, const fs::path &) {
             first.inject({FaultKind::StallInside, "files.xml", -1, "", ""});
             return true;
         },
         1},
        {"the second's list is signed with a key the launcher does not take",
         [this](FaultProxy &, const fs::path &second_tree) {
             const TestSigner stranger;
             sign(second_tree, stranger);
             return false;
         },
         2},
        {"the second's list is older than the one the launcher took (from the third, before)",
         [this](FaultProxy &, const fs::path &second_tree) {
             sign(second_tree, operator_key, now - 3600);
             return false;
         },
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path first_tree = copy_of_tree(std::string(c.name) + " 1");
        const fs::path second_tree = copy_of_tree(std::string(c.name) + " 2");
        const fs::path third_tree = copy_of_tree(std::string(c.name) + " 3");
        FaultProxy first(first_tree);
        const bool first_up = c.prepare(first, second_tree);
        TestServer second(second_tree), third(third_tree);
        const std::string first_address = first_up ? first.base_url() : down_address();
        const std::vector<std::string> servers = {first_address, second.base_url(), third.base_url()};
        CliClient client(first_address);
        stamp(client, first_address, {second.base_url(), third.base_url()});
        if (c.list_from == 2) write_file(client / "listtime.dat", std::to_string(now) + "\n");

        const ProcessResult run = client.run({"-v"}, std::chrono::seconds(150));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(client_files(client), folder_contents(source.path()));
        EXPECT_EQ(fetched_count(run.out), entries);

        // The list and its signature came from one server, the one that had a
        // good list; nothing else was asked of those before it.
        const std::string &chosen = servers[std::size_t(c.list_from)];
        std::vector<std::string> good_lists;
        for (const Asked &a : asked(run.err)) {
            if (is_list(a.address) && a.answer == "200" && a.address.starts_with(chosen))
                good_lists.push_back(a.address);
            for (int before = 0; before < c.list_from; ++before)
                EXPECT_FALSE(a.address.starts_with(servers[std::size_t(before)]) && !is_list(a.address))
                    << a.method << " " << a.address << " asked of a server that failed";
        }
        EXPECT_EQ(good_lists, (std::vector<std::string>{chosen + "files.xml.minisig", chosen + "files.xml"}))
            << run.err;
        // Every object once, all from the server the list came from.
        const TestServer *chosen_server = c.list_from == 1 ? &second : &third;
        EXPECT_EQ(objects_served(chosen_server->log_lines()), entries) << run.err;
        EXPECT_EQ(objects_served(first.upstream().log_lines()) + objects_served(second.log_lines()) +
                      objects_served(third.log_lines()),
                  entries)
            << run.err;
    }
}

TEST_F(Mirrors, ObjectsComeFromTheNextServerWhereTheFirstFailsThem) {
    FaultProxy first(copy_of_tree("first"));
    const fs::path second_tree = copy_of_tree("second");
    TestServer second(second_tree), third(copy_of_tree("third"));
    CliClient client(first.base_url());
    stamp(client, first.base_url(), {second.base_url(), third.base_url()});

    // The first serves the list, then fails the objects with 503: the second
    // serves them, and the first is asked for no object after its failure.
    first.answer_with_status("/download.php", 503, "busy");
    first.answer_with_status("/" + big_path + ".bz2", 503, "busy");
    const ProcessResult run = client.run({"-v"}, std::chrono::seconds(150));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(client_files(client), folder_contents(source.path()));
    EXPECT_EQ(objects_served(second.log_lines()), entries) << run.err;
    EXPECT_EQ(objects_served(third.log_lines()), 0);
    int first_failures = 0;
    for (const Asked &a : asked(run.err))
        if (a.address.starts_with(first.base_url()) && !is_list(a.address)) ++first_failures;
    // At most one request each of the two workers had under way when it failed.
    EXPECT_GE(first_failures, 1) << run.err;
    EXPECT_LE(first_failures, 2) << run.err;
}

TEST_F(Mirrors, AnObjectOneServerLacksComesFromTheNextAlone) {
    // A mirror half synced: one object of the batch and the big one are not there yet.
    const fs::path first_tree = copy_of_tree("first");
    fs::remove(first_tree / "Maps/tile2.map.bz2");
    fs::remove(first_tree / (big_path + ".bz2"));
    TestServer first(first_tree), second(copy_of_tree("second")), third(copy_of_tree("third"));
    CliClient client(first.base_url());
    stamp(client, first.base_url(), {second.base_url(), third.base_url()});

    const ProcessResult run = client.run({"-v"}, std::chrono::seconds(150));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(client_files(client), folder_contents(source.path()));
    std::vector<std::string> from_second;
    for (const std::string &line : second.log_lines())
        if (line.find("files.xml") == std::string::npos) from_second.push_back(line);
    std::sort(from_second.begin(), from_second.end());
    EXPECT_EQ(from_second, (std::vector<std::string>{"GET /" + big_path + ".bz2 200", "GET /Maps/tile2.map.bz2 200"}))
        << run.err;
    EXPECT_EQ(objects_served(third.log_lines()), 0) << run.err;
    // The first still serves the rest of its batch after the object it lacked.
    int batches_after_the_gap = 0;
    bool gap = false;
    for (const Asked &a : asked(run.err)) {
        if (a.address == second.base_url() + "Maps/tile2.map.bz2") gap = true;
        else if (gap && a.address == first.base_url() + "download.php" && a.answer == "200") ++batches_after_the_gap;
    }
    EXPECT_TRUE(gap) << run.err;
    EXPECT_EQ(batches_after_the_gap, 1) << run.err;
}

TEST_F(Mirrors, EveryServerDownIsNamedWithItsCause) {
    FaultProxy second(copy_of_tree("second")), third(copy_of_tree("third"));
    second.answer_with_status("/files.xml", 503, "busy");
    third.inject({FaultKind::TextInstead, "files.xml", -1, "<html>moved</html>", ""});
    const std::string first = down_address();
    CliClient client(first);
    stamp(client, first, {second.base_url(), third.base_url()});

    const ProcessResult run = client.run({}, std::chrono::seconds(150));
    EXPECT_NE(run.exit_code, 0);
    EXPECT_EQ(client_files(client), (std::map<std::string, std::string>{}));
    EXPECT_NE(run.err.find("The list of files could not be downloaded."), std::string::npos) << run.err;
    const std::string why_first = first + ": ", why_second = second.base_url() + ": HTTP 503",
                      why_third = third.base_url() + ": ";
    for (const std::string &expected : {why_first, why_second, why_third})
        EXPECT_NE(run.err.find(expected), std::string::npos) << expected << " in\n" << run.err;
    EXPECT_NE(run.err.find("onnect"), std::string::npos) << "the first one's cause: " << run.err;
}

}  // namespace
