// A mirror that serves the operator's genuinely signed list and, in place of an
// object, bytes that never end: each answer stops within a bound the list
// sets, nothing is left behind, and the next honest run brings the folder up
// to date.
#include "CliClient.h"
#include "FaultProxy.h"
#include "TestSigner.h"

#include "DownloaderThread/Decoders.h"
#include "Protocol/Batch.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>

namespace fs = std::filesystem;

namespace {

// A zstd frame (no content size, a 1 KiB window), then empty raw blocks: no
// output, no end.
const std::string zstd_frame_start = std::string("\x28\xb5\x2f\xfd\x00\x00", 6);
const std::string zstd_empty_block(3, '\0');
// A zstd frame with a 128 KiB window, then blocks of 128 KiB of one repeated
// byte, 4 bytes each: endless output for almost no input.
const std::string zstd_wide_frame_start = std::string("\x28\xb5\x2f\xfd\x00\x38", 6);
const std::string zstd_rle_block = std::string("\x02\x00\x10", 3) + "x";
// An empty bzip2 stream, whole: a batch entry's answer ends with it.
const std::string empty_bzip2_stream = std::string("BZh9\x17\x72\x45\x38\x50\x90\x00\x00\x00\x00", 14);

// What the sockets between the mirror and the launcher hold beyond what the
// launcher took: the mirror counts it as sent (under 3 MiB on loopback here).
constexpr std::uint64_t socket_slack = std::uint64_t{8} << 20;
// Above 9 MiB: fetched by a request of its own.
const std::string big_path = "Data/Textures.pak";

class HostileMirror : public testing::Test {
protected:
    void SetUp() override {
        write_file(source / "Game.exe", "#!/bin/sh\necho game\n");
        write_file(source / big_path, random_bytes(2 << 20, 7) + std::string((7 << 20) + 4096, 'x'));
        for (int i = 0; i < 4; ++i)
            write_file(source / ("Maps/tile" + std::to_string(i) + ".map"), random_bytes(100 * 1024 + i, 20 + i));
        publish_signed();
        write_file(keys / "keys.txt", protocol::minisign::public_key_base64(operator_key.public_key()) + "\n");
        auto stamped = run_process(
            {PACKSMITH_PATH, "stamp", client.exe().string(), "--public-key", (keys / "keys.txt").string()},
            client.folder());
        ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
        ASSERT_EQ(client.run().exit_code, 0);
    }

    // publish, then the list signed with the key the launcher trusts.
    void publish_signed(const std::vector<std::string> &options = {}) {
        publish(source.path(), tree.path(), 44562.5 + published++, options);
        sign();
    }
    void sign() {
        const std::string comment = "timestamp:" + std::to_string(now + published) + "\tfile:files.xml\thashed";
        write_file(tree / "files.xml.minisig", operator_key.sign(read_file(tree / "files.xml"), comment));
    }
    std::uint64_t listed_size(const std::string &path) const { return fs::file_size(source / path); }
    // No file a launcher stages or keeps for resuming is left in the folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto &entry : fs::recursive_directory_iterator(client.folder())) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".update-staged") || name.ends_with(".update-resume") || name.ends_with(".new"))
                found.push_back(name);
        }
        return found;
    }
    std::map<std::string, std::string> client_files() const {
        return folder_contents(client.folder(), {"launcher-cli", "data.dat", "listtime.dat"});
    }

    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    int published = 0;
    TempDir source, tree, keys;
    TestSigner operator_key;
    FaultProxy proxy{tree.path()};
    CliClient client{proxy.base_url()};
};

TEST_F(HostileMirror, EndlessObjectsStopWithinTheirBound) {
    struct Case {
        const char *name;
        // Readies the folder and the tree; the fault to inject and the bound
        // (bytes of one endless answer) it must stop within.
        std::function<std::pair<Fault, std::uint64_t>()> prepare;
    };
    const Case cases[] = {
        {"an endless zstd frame for the big entry, fetched alone",
         [&] {
             fs::remove(client / big_path);
             return std::make_pair(Fault{FaultKind::Endless, "Data\\Textures.pak", -1, zstd_frame_start, zstd_empty_block},
                                   engine::most_compressed_size(protocol::Codec::zstd, listed_size(big_path), false));
         }},
        {"an endless zstd frame for an entry in a batch",
         [&] {
             for (const char *tile : {"Maps/tile1.map", "Maps/tile2.map"}) fs::remove(client / tile);
             return std::make_pair(Fault{FaultKind::Endless, "Maps\\tile2.map", -1, zstd_frame_start, zstd_empty_block},
                                   engine::most_compressed_size(protocol::Codec::zstd, listed_size("Maps/tile2.map"), false));
         }},
        {"endless empty bzip2 streams from an entry of a batch on",
         [&] {
             for (const char *tile : {"Maps/tile0.map", "Maps/tile1.map", "Maps/tile3.map"}) fs::remove(client / tile);
             return std::make_pair(Fault{FaultKind::Endless, "Maps\\tile1.map", -1, "", empty_bzip2_stream},
                                   std::uint64_t{4} * empty_bzip2_stream.size());
         }},
        {"an endless patch",
         [&] {
             const std::string earlier = md5_hex(read_file(source / "Maps/tile0.map"));
             write_file(source / "Maps/tile0.map", random_bytes(100 * 1024, 99));
             publish_signed({"--deltas"});
             const std::uint64_t announced = fs::file_size(tree / protocol::patch_name("Maps/tile0.map", earlier));
             return std::make_pair(
                 Fault{FaultKind::Endless, protocol::patch_name("Maps\\tile0.map", earlier), -1, zstd_frame_start,
                       zstd_empty_block},
                 announced);
         }},
        {"an endless launcher listed without a size",
         [&] {
             const std::string launcher = read_file(client.exe());
             std::string list = read_file(tree / "files.xml");
             list.insert(list.find("<files>") + 7,
                         "<self path=\"Launcher\" hash=\"" + md5_hex("window") + "\" size=\"6\" cli-path=\"launcher-cli\" "
                         "cli-hash=\"" + md5_hex(launcher + "newer") + "\" cli-sha256=\"" + sha256_hex(launcher + "newer") + "\"/>");
             fs::remove(tree / "files.xml.gz");
             fs::remove(tree / "files.xml");
             write_file(tree / "files.xml", list);
             sign();
             // It decodes to 128 KiB for every 4 bytes: the bound on what a
             // launcher may decode to stops it long before the wire's.
             return std::make_pair(Fault{FaultKind::Endless, "launcher-cli", -1, zstd_wide_frame_start, zstd_rle_block},
                                   std::uint64_t{64} << 10);
         }},
    };
    const std::string launcher = read_file(client.exe());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [fault, bound] = c.prepare();
        const auto before = client_files();
        const std::size_t answers_before = proxy.endless_sent().size();
        proxy.inject(fault);
        auto hostile = client.run({}, std::chrono::seconds(150));
        proxy.heal();
        EXPECT_FALSE(hostile.killed_at_limit) << "the launcher took the endless answer";
        const std::vector<std::uint64_t> sent = proxy.endless_sent();
        ASSERT_GT(sent.size(), answers_before) << "the endless answer was served\n" << hostile.err;
        for (std::size_t i = answers_before; i < sent.size(); ++i) EXPECT_LE(sent[i], bound + socket_slack);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        EXPECT_EQ(read_file(client.exe()), launcher);
        // What the run could not fetch stays as it was (an endless patch is
        // given up for the whole object, which is honest).
        for (const auto &[path, content] : client_files())
            if (before.count(path) && content != before.at(path)) EXPECT_EQ(content, read_file(source / path)) << path;

        if (std::string(c.name).find("launcher") != std::string::npos) publish_signed();
        auto honest = client.run();
        EXPECT_EQ(honest.exit_code, 0) << honest.err;
        EXPECT_EQ(client_files(), folder_contents(source.path()));
    }
}

}  // namespace
