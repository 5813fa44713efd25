// A big entry's transfer cut short goes on where it stopped in the next run,
// with a Range that names the object it began with; a server that cannot go on,
// or an entry that changed meanwhile, gets the whole object fetched again. A
// zstd-frames object keeps no second copy: its whole frames stay in the staged
// file, and the next run asks for the rest from the next frame's first byte.
#include "FaultFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

class Resume : public FaultyUpdate {
protected:
    std::filesystem::path kept() const { return *client / "Data/.Textures.pak.update-resume"; }

    std::uint64_t object_size() const { return std::filesystem::file_size(tree / "Data/Textures.pak.bz2"); }

    // A run whose big entry's connection is cut halfway: it fails and keeps what came.
    void cut_a_run() {
        install_earlier_update();
        proxy->inject({FaultKind::CloseInside, big_entry, 1});
        ProcessResult result = run();
        ASSERT_EQ(result.exit_code, 2) << result.err;
        ASSERT_TRUE(std::filesystem::exists(kept()));
        EXPECT_FALSE(std::filesystem::exists(*client / big_file)) << "nothing cut under the real name";
    }

    std::vector<std::string> ranges_asked() const {
        std::vector<std::string> asked = proxy->ranges();
        asked.erase(std::remove(asked.begin(), asked.end(), ""), asked.end());
        return asked;
    }

    // After a cut run and `change`, the next run fetches the object whole, after
    // `ranges` requests that went on from what was kept.
    void expect_fetched_again(const std::function<void()> &change, std::size_t ranges) {
        cut_a_run();
        proxy->heal();
        change();
        ProcessResult next = run();
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_EQ(next.err, "");
        expect_published_state();
        EXPECT_EQ(ranges_asked().size(), ranges);
        EXPECT_FALSE(std::filesystem::exists(kept()));
    }
};

TEST_F(Resume, ACutTransferGoesOnWhereItStopped) {
    cut_a_run();
    const std::uint64_t kept_bytes = std::filesystem::file_size(kept());
    EXPECT_GT(kept_bytes, object_size() * 2 / 5);

    proxy->heal();
    ProcessResult next = run();
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(next.err, "");
    expect_published_state();
    EXPECT_FALSE(std::filesystem::exists(kept())) << "a finished entry keeps nothing";

    const std::vector<std::string> asked = ranges_asked();
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_TRUE(asked[0].starts_with("bytes=")) << asked[0];
    const std::uint64_t from = std::stoull(asked[0].substr(6));
    // The server sends what is left after the kept part; at least 45 % of the object stays at home.
    EXPECT_GE(from, object_size() * 45 / 100) << asked[0] << " of " << object_size();
}

TEST_F(Resume, AServerThatCannotGoOnSendsTheWholeObjectOnce) {
    // Asked to go on once, then fetched from the start.
    expect_fetched_again([&] { proxy->ignore_ranges(); }, 1);
}

TEST_F(Resume, AnEntryThatChangedSinceIsFetchedWhole) {
    cut_a_run();
    proxy->heal();
    write_file(source / big_file, random_bytes(3 << 20, 8) + std::string((7 << 20), 'y'));
    publish(source.path(), tree.path(), 44562.75);
    ProcessResult next = run();
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_TRUE(ranges_asked().empty()) << "what was kept belongs to the old file";
    EXPECT_EQ(read_file(*client / big_file), read_file(source / big_file));
    EXPECT_FALSE(std::filesystem::exists(kept()));
}

// A big file of 13 random MiB and 7 that compress: five frames, the first three
// as big as their content, so that a cut halfway leaves some of them whole.
class FramesResume : public Resume {
protected:
    FramesResume() { publish_with({"--zstd-frames"}, 13 << 20); }
    std::filesystem::path staged() const { return *client / "Data/.Textures.pak.update-staged"; }
    std::string object() const { return read_file(tree / "Data/Textures.pak.zsf"); }
};

TEST_F(FramesResume, ACutTransferKeepsItsWholeFramesAndAsksForTheRest) {
    cut_a_run();
    EXPECT_LT(std::filesystem::file_size(kept()), 4096u) << "frame ends are noted, not the bytes";
    ASSERT_TRUE(std::filesystem::exists(staged())) << "the frames written stay for the next run";
    EXPECT_GE(std::filesystem::file_size(staged()), std::uintmax_t{4} << 20);

    proxy->heal();
    ProcessResult next = run();
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(next.err, "");
    expect_published_state();
    EXPECT_FALSE(std::filesystem::exists(kept()));
    EXPECT_FALSE(std::filesystem::exists(staged()));

    const std::vector<std::string> asked = ranges_asked();
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_TRUE(asked[0].starts_with("bytes=")) << asked[0];
    const std::uint64_t from = std::stoull(asked[0].substr(6));
    const std::string whole = object();
    ASSERT_LT(from, whole.size());
    EXPECT_GE(from, std::uint64_t{4} << 20) << "at least one whole frame stays at home";
    EXPECT_EQ(whole.compare(from, 4, "\x28\xb5\x2f\xfd"), 0) << "the rest starts with a frame: " << asked[0];
}

TEST_F(FramesResume, KeptFramesWithAByteChangedAreFetchedAgain) {
    expect_fetched_again(
        [&] {
            std::string bytes = read_file(staged());
            bytes[1000] = static_cast<char>(bytes[1000] ^ 0x5a);
            write_file(staged(), bytes);
        },
        1);
}

TEST_F(FramesResume, KeptFramesCutShortAreFetchedAgain) {
    expect_fetched_again([&] { std::filesystem::resize_file(staged(), 1000); }, 0);
}

TEST_F(FramesResume, KeptFramesThatAreGoneAreFetchedAgain) {
    expect_fetched_again([&] { std::filesystem::remove(staged()); }, 0);
}

TEST_F(FramesResume, AServerThatCannotGoOnSendsTheWholeObjectOnce) {
    expect_fetched_again([&] { proxy->ignore_ranges(); }, 1);
}

}  // namespace
