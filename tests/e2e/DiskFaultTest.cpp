// A client folder that cannot take what arrives: a full disk, a folder where a
// file belongs, a file the player may not write.
#include "FaultFixture.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>

namespace {

class DiskFault : public FaultyUpdate {
protected:
    void expect_failed_run_kept_the_stored_time(const ProcessResult &result, const std::string &stored) {
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_TRUE(result.out.ends_with(could_not_update)) << result.out;
        EXPECT_EQ(data_dat(), stored);
    }
    // A run after an earlier update that fails and keeps the time that update stored.
    ProcessResult failing_run() {
        install_earlier_update();
        const std::string stored = data_dat();
        ProcessResult result = run();
        expect_failed_run_kept_the_stored_time(result, stored);
        return result;
    }
};

// A file that would not fit is refused before a byte of it is written, so the
// disk is never filled up and nothing is left to clean. A big entry needs room
// for its compressed answer too, which is kept beside it for a resume.
TEST_F(DiskFault, AFileBeyondTheFreeSpaceIsRefusedBeforeWritingAndARunWithRoomMendsTheFolder) {
    SmallDisk disk(*client / "Data", "2m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error() << "); this needs root";

    const ProcessResult result = failing_run();
    // The file, and beside it the compressed answer kept for a resume.
    const auto needed = (std::filesystem::file_size(source / big_file) +
                         std::filesystem::file_size(tree / (big_file + ".bz2")) + 999999) / 1000000;
    EXPECT_TRUE(std::regex_match(result.err, std::regex(R"(Error: Not enough disk space for Data\\Textures\.pak: )" +
                                                        std::to_string(needed) + R"( MB needed, [0-2] MB free\.\n)"
                                                        R"(Free some disk space, then try again\.\n)")))
        << result.err;
    EXPECT_TRUE(std::filesystem::is_empty(*client / "Data"));

    ASSERT_TRUE(disk.grow("32m")) << std::strerror(errno);
    expect_next_run_mends_the_folder();
}

// Files that fit one by one but not all together: what the earlier ones took
// counts, and the first one that no longer fits is refused by name before it
// is written, while the ones before it stay in place.
TEST_F(DiskFault, SmallFilesThatTogetherOutgrowTheDiskAreRefusedAtTheFirstThatDoesNotFit) {
    SmallDisk disk(*client / "Maps", "512k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.error() << "); this needs root";

    const ProcessResult result = failing_run();
    std::smatch refused;
    ASSERT_TRUE(std::regex_search(result.err, refused,
                                  std::regex(R"(^Error: Not enough disk space for Maps\\tile([0-9])\.map: 1 MB needed, 0 MB free\.\n)")))
        << result.err;
    const int first_refused = std::stoi(refused[1]);
    EXPECT_GE(first_refused, 2) << "the disk holds more than two tiles";
    for (int i = 0; i < 8; ++i) {
        const std::string tile = "Maps/tile" + std::to_string(i) + ".map";
        if (i < first_refused) EXPECT_EQ(read_file(*client / tile), read_file(source / tile)) << tile;
        else EXPECT_FALSE(std::filesystem::exists(*client / tile)) << tile;
    }
    for (const auto &entry : std::filesystem::directory_iterator(*client / "Maps"))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << "left staged: " << entry.path();

    ASSERT_TRUE(disk.grow("32m")) << std::strerror(errno);
    expect_next_run_mends_the_folder();
}

// A file's content, or a folder's files.
std::map<std::string, std::string> what_is_at(const std::filesystem::path &path) {
    if (std::filesystem::is_directory(path)) return folder_contents(path);
    return {{"", read_file(path)}};
}

struct Obstacle {
    const char *name;
    std::string file;
    std::function<void(const std::filesystem::path &)> put, clear;
    std::string boxes;
    bool unprivileged = false;
};
void PrintTo(const Obstacle &c, std::ostream *out) { *out << c.name; }

class UnwritableTarget : public DiskFault, public testing::WithParamInterface<Obstacle> {};

TEST_P(UnwritableTarget, FailsTheRunLeavesItAloneAndTheNextRunAfterThePlayerClearsItMendsTheFolder) {
    const Obstacle &o = GetParam();
    install_earlier_update();
    const std::string stored = data_dat();
    const std::filesystem::path target = *client / o.file;
    o.put(target);
    if (o.unprivileged) {
        std::string why_not = run_unprivileged(*client);
        if (!why_not.empty()) GTEST_SKIP() << why_not;
    }
    const auto before = what_is_at(target);

    ProcessResult result = run();
    expect_failed_run_kept_the_stored_time(result, stored);
    EXPECT_EQ(result.err, o.boxes);
    EXPECT_EQ(what_is_at(target), before);

    o.clear(target);
    expect_next_run_mends_the_folder();
}

const std::string file_in_use =
    "FILE IN USE!\n\nYour game is running or file is being used by a different application. Please close the game "
    "first and try again!";

INSTANTIATE_TEST_SUITE_P(
    , UnwritableTarget,
    testing::Values(
        // The big entry is the first target of the phase: its box speaks of a file in use.
        Obstacle{"AFolderInPlaceOfTheFirstFile", big_file,
                 [](const std::filesystem::path &p) { write_file(p / "keep.txt", "the player's"); },
                 [](const std::filesystem::path &p) { std::filesystem::remove_all(p); },
                 "21: " + file_in_use + "\n" + big_entry + ": Is a directory\n"},
        Obstacle{"AReadOnlyFileInsideABatch", batch_file,
                 [](const std::filesystem::path &p) {
                     write_file(p, "an older tile");
                     std::filesystem::permissions(p, std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::group_read |
                                                         std::filesystem::perms::others_read);
                 },
                 [](const std::filesystem::path &p) {
                     std::filesystem::permissions(p, std::filesystem::perms::owner_write,
                                                  std::filesystem::perm_options::add);
                 },
                 "13: " + batch_entry + "\nPermission denied\n",
                 true}),
    [](const testing::TestParamInfo<Obstacle> &info) { return std::string(info.param.name); });

}  // namespace
