// Trees with zstd objects and patches, as a newer packsmith publishes them,
// served by every kind of server, against the launcher's requests: what an
// older tree gets stays exactly as it was, and a newer one is used only where
// it can be trusted.
#include "AnyServer.h"
#include "CliClient.h"
#include "EngineHarness.h"
#include "NginxServer.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

const std::string you_may_start = "You may start the game\n";
constexpr double first_publish = 44562.5, second_publish = 44563.5;

// A big file (fetched alone), a middling one and small ones (in batches).
void make_source(const std::filesystem::path &source) {
    write_file(source / "Brindlefen.exe", "#!/bin/sh\necho game\n");
    write_file(source / "Data/Textures.pak", random_bytes(10 * 1024 * 1024 + 7, 1));
    write_file(source / "Data/Sound.bank", random_bytes(2 * 1024 * 1024, 2));
    for (int i = 0; i < 12; ++i)
        write_file(source / ("Maps/tile" + std::to_string(i) + ".map"), random_bytes(3000 + i * 100, 100 + i));
}

// 64 KiB changed inside each of the two larger files, a map changed and one added.
void change_source(const std::filesystem::path &source) {
    for (const char *name : {"Data/Textures.pak", "Data/Sound.bank"}) {
        std::string content = read_file(source / name);
        content.replace(content.size() / 2, 65536, random_bytes(65536, 7));
        write_file(source / name, content);
    }
    write_file(source / "Maps/tile3.map", random_bytes(4000, 33));
    write_file(source / "Maps/tile99.map", random_bytes(500, 99));
}

std::vector<std::string> since(const TestServer &server, std::size_t from) {
    auto lines = server.log_lines();
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(from, lines.size())), lines.end()};
}

bool has_line(const std::vector<std::string> &lines, const std::string &start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.starts_with(start); });
}

std::string joined(const std::vector<std::string> &lines) {
    std::string all;
    for (const std::string &line : lines) all += line + "\n";
    return all;
}

std::string patch_of(const std::filesystem::path &tree, const std::string &object_start) {
    for (const auto &entry : std::filesystem::recursive_directory_iterator(tree)) {
        const std::string name = entry.path().lexically_relative(tree).string();
        if (name.starts_with(object_start) && name.ends_with(".patch")) return name;
    }
    return "";
}

class FastApply : public testing::Test {
protected:
    TempDir source, tree;
    void SetUp() override { make_source(source.path()); }
    // Publishes the first version, brings a fresh client up to date from it,
    // then publishes the changed version.
    void two_versions(const std::vector<std::string> &options, CliClient &client) {
        auto first = client.run();
        ASSERT_EQ(first.exit_code, 0) << first.err;
        ASSERT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(source.path()));
        change_source(source.path());
        publish(source.path(), tree.path(), second_publish, options);
    }
};

// Every host serves every kind of tree, and brings a folder from the first
// version to the second; packsmith serve's log shows what was asked for.
TEST_F(FastApply, EveryHostServesEveryKindOfTree) {
    const bool nginx = NginxServer::unavailable().empty();
    if (!nginx && std::getenv("CI")) FAIL() << NginxServer::unavailable();
    struct Kind {
        const char *name;
        std::vector<std::string> options;
        const char *big_object;  // how the big file comes after it changed; nullptr: as a patch
    } kinds[] = {
        {"bzip2 only", {}, ".bz2"},
        {"zstd objects", {"--zstd"}, ".zst"},
        {"zstd objects and frames", {"--zstd", "--zstd-frames"}, ".zsf"},
        {"zstd objects and patches", {"--zstd", "--deltas"}, nullptr},
    };
    for (ServerKind host : {ServerKind::packsmith, ServerKind::php, ServerKind::nginx}) {
        if (host == ServerKind::nginx && !nginx) continue;
        for (const Kind &kind : kinds) {
            SCOPED_TRACE(std::string(name_of(host)) + ", " + kind.name);
            TempDir fresh_source, fresh_tree;
            make_source(fresh_source.path());
            publish(fresh_source.path(), fresh_tree.path(), first_publish, kind.options);
            AnyServer served(host, fresh_tree.path());
            CliClient client(served.base_url());
            auto first = client.run();
            ASSERT_EQ(first.exit_code, 0) << first.err;
            EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}),
                      folder_contents(fresh_source.path()));
            const std::size_t before = served.packsmith() ? served.packsmith()->log_lines().size() : 0;
            change_source(fresh_source.path());
            publish(fresh_source.path(), fresh_tree.path(), second_publish, kind.options);
            auto second = client.run();
            ASSERT_EQ(second.exit_code, 0) << second.err;
            EXPECT_EQ(last_status_line(second.out), "You may start the game") << second.out;
            EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}),
                      folder_contents(fresh_source.path()));
            if (!served.packsmith()) continue;
            const std::vector<std::string> asked = since(*served.packsmith(), before);
            if (!kind.big_object) {
                EXPECT_TRUE(has_line(asked, "GET /Data/Textures.pak.") && !has_line(asked, "GET /Data/Textures.pak.zst") &&
                            !has_line(asked, "GET /Data/Textures.pak.bz2"))
                    << "the big file comes as a patch\n" << joined(asked);
                EXPECT_FALSE(has_line(asked, "GET /Data/Sound.bank.zst") || has_line(asked, "GET /Data/Sound.bank.bz2"))
                    << joined(asked);
            } else {
                EXPECT_TRUE(has_line(asked, "GET /Data/Textures.pak" + std::string(kind.big_object) + " 200"))
                    << joined(asked);
            }
            // An old-style list makes no request an older launcher would not make.
            if (kind.options.empty()) {
                for (const std::string &line : asked)
                    EXPECT_TRUE(line.starts_with("GET /files.xml") || line.starts_with("POST /download.php") ||
                                line.ends_with(".bz2 200"))
                        << line;
            }
        }
    }
}

// A patch is used only on the very file it was made from, and any doubt about
// it (another local file, a damaged or missing patch) fetches the whole object.
// The one patch offered is asked for before the player's file is known to be
// its base (that is learnt while it arrives), so every case asks for it.
TEST_F(FastApply, APatchIsUsedOnlyOnItsBaseAndADoubtfulOneGivesWayToTheWholeObject) {
    struct Case {
        const char *name;
        std::function<void(const std::filesystem::path &tree, const std::string &patch, CliClient &client)> spoil;
    } cases[] = {
        {"the player's file is another of the same size",
         [](const std::filesystem::path &, const std::string &, CliClient &client) {
             std::string bytes = read_file(client / "Data/Textures.pak");
             bytes[bytes.size() / 2] ^= 0x5a;
             write_file(client / "Data/Textures.pak", bytes);
         }},
        {"the player's file is another",
         [](const std::filesystem::path &, const std::string &, CliClient &client) {
             write_file(client / "Data/Textures.pak", random_bytes(10 * 1024 * 1024 + 7, 55));
         }},
        {"a damaged patch",
         [](const std::filesystem::path &tree, const std::string &patch, CliClient &) {
             std::string bytes = read_file(tree / patch);
             for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 64 && i < bytes.size(); ++i) bytes[i] ^= 0x5a;
             write_file(tree / patch, bytes);
         }},
        {"a patch cut short",
         [](const std::filesystem::path &tree, const std::string &patch, CliClient &) {
             std::string bytes = read_file(tree / patch);
             write_file(tree / patch, bytes.substr(0, bytes.size() / 2));
         }},
        {"a patch the server lost",
         [](const std::filesystem::path &tree, const std::string &patch, CliClient &) {
             std::filesystem::remove(tree / patch);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir case_source, case_tree;
        make_source(case_source.path());
        publish(case_source.path(), case_tree.path(), first_publish, {"--deltas"});
        TestServer server(case_tree.path());
        CliClient client(server.base_url());
        ASSERT_EQ(client.run().exit_code, 0);
        change_source(case_source.path());
        publish(case_source.path(), case_tree.path(), second_publish, {"--deltas"});
        const std::string patch = patch_of(case_tree.path(), "Data/Textures.pak.");
        ASSERT_FALSE(patch.empty()) << "publish --deltas wrote no patch for the big file";
        c.spoil(case_tree.path(), patch, client);
        const std::size_t before = server.log_lines().size();
        auto result = client.run();
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(case_source.path()));
        const std::vector<std::string> asked = since(server, before);
        EXPECT_TRUE(has_line(asked, "GET /" + patch)) << joined(asked);
        EXPECT_TRUE(has_line(asked, "GET /Data/Textures.pak.bz2 200")) << joined(asked);
    }
}

// A damaged zstd object is refused as damaged bzip2 data is: the run fails and
// the player's file stays as it was.
TEST_F(FastApply, ADamagedZstdObjectLeavesTheFileAsItWas) {
    publish(source.path(), tree.path(), first_publish, {"--zstd"});
    TestServer server(tree.path());
    CliClient client(server.base_url());
    two_versions({"--zstd"}, client);
    const std::string before_run = read_file(client / "Data/Textures.pak");
    const std::string stored = read_file(client / "data.dat");
    std::string object = read_file(tree / "Data/Textures.pak.zst");
    for (std::size_t i = object.size() / 2; i < object.size() / 2 + 64; ++i) object[i] ^= 0x5a;
    write_file(tree / "Data/Textures.pak.zst", object);
    auto result = client.run();
    EXPECT_EQ(result.exit_code, 2) << result.out << result.err;
    EXPECT_EQ(result.err, "BZ_Error: -4: Data\\Textures.pak: The zstd data is damaged.\n") << "one box";
    EXPECT_EQ(read_file(client / "Data/Textures.pak"), before_run);
    EXPECT_EQ(read_file(client / "data.dat"), stored);
}

// A tree whose list announces objects that are not (yet) on the host, as while
// an upload is under way: the next codec's object beside each is fetched instead.
TEST_F(FastApply, AnObjectTheHostLacksIsFetchedInTheNextCodec) {
    struct Case {
        const char *name;
        std::vector<std::string> options;
        const char *lost;  // the object taken away, fetched alone
        std::vector<std::string> gone = {".zst"};
        std::string fetched = ".bz2";
    } cases[] = {
        {"a big file", {"--zstd"}, "Data/Textures.pak"},
        {"one object of a static host", {"--zstd", "--static-host"}, "Maps/tile4.map"},
        {"a big file's frames", {"--zstd", "--zstd-frames"}, "Data/Textures.pak", {".zsf"}, ".zst"},
        {"a big file's frames and zstd object", {"--zstd", "--zstd-frames"}, "Data/Textures.pak", {".zsf", ".zst"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir case_tree;
        publish(source.path(), case_tree.path(), first_publish, c.options);
        for (const std::string &suffix : c.gone) std::filesystem::remove(case_tree / (std::string(c.lost) + suffix));
        TestServer server(case_tree.path());
        CliClient client(server.base_url());
        auto result = client.run();
        ASSERT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(source.path()));
        const std::vector<std::string> asked = server.log_lines();
        for (const std::string &suffix : c.gone)
            EXPECT_TRUE(has_line(asked, "GET /" + std::string(c.lost) + suffix + " 404")) << joined(asked);
        EXPECT_TRUE(has_line(asked, "GET /" + std::string(c.lost) + c.fetched + " 200")) << joined(asked);
    }
}

}  // namespace
