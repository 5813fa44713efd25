// A big entry's transfer cut short goes on where it stopped in the next run,
// with a Range that names the object it began with; a server that cannot go on,
// or an entry that changed meanwhile, gets the whole object fetched again.
#include "FaultFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    cut_a_run();
    proxy->heal();
    proxy->ignore_ranges();
    ProcessResult next = run();
    EXPECT_EQ(next.exit_code, 0) << next.err;
    EXPECT_EQ(next.err, "");
    expect_published_state();
    EXPECT_EQ(ranges_asked().size(), 1u) << "asked to go on once, then fetched from the start";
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

}  // namespace
