/*
 * Tests `check_files`, which takes a list of `File` entries, a mode and the stored update time. It
 * leaves in the list only the entries to fetch, with critical ones first, plus an end marker of
 * size 0. It returns the sum of the sizes left. Each test writes the local copies into a
 * `ClientFolder` and reads the status line, message boxes and total bar from an `EngineHarness`.
 * Mode 0 compares content, and mode 1 (quick) compares timestamps and lengths.
 */
#include "EngineHarness.h"

#include "Platform/MessageBox.h"
#include "Platform/Utf.h"

#ifdef _WIN32
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

// The engine's own parts, tested from inside.
using namespace engine;

namespace {

// `Critical` and `Once` become the first two flags of the `File` built in `entry`, and `Ordinary`
// sets neither.
enum class Kind { Ordinary, Critical, Once };
// What the folder holds under the entry's path before the check runs.
enum class Local { Missing, Matching, Differing };

// Both the default entry timestamp and the default stored time, so an entry at this time is not
// newer than the last update in quick mode.
const double last_update = 44562.5;

struct Checked {
    std::vector<File> files;
    std::int64_t total;
};

// `files` is taken by value so the list that `check_files` trimmed can be returned. Each call also
// asserts that the check leaves status tag 1, "Checking files" first in the history and an empty
// caption.
Checked check(std::vector<File> files, int mode, double stored = last_update) {
    EngineHarness h;
    RunContext run = h.context();
    const std::int64_t total = check_files(run, files, mode, stored);
    EXPECT_EQ(h.status.Tag(), 1);
    EXPECT_EQ(h.status.history().front(), u"Checking files");
    EXPECT_EQ(h.status.Caption(), u"");
    return {files, total};
}

// An entry listing `content`; its size is the content's unless given.
File entry(const std::u16string &path, const std::string &content, Kind kind, double timestamp = last_update,
           std::int64_t size = -1) {
    // A size of -1 means the content's length, so "listed" gives 6, which is the total expected
    // for a fetched entry.
    if (size < 0) size = static_cast<std::int64_t>(content.size());
    return File(kind == Kind::Critical, kind == Kind::Once, path, md5_hex(content).c_str(), size, bits_of(timestamp));
}

// `Once` entries are fetched only when missing. Ordinary entries that differ are fetched only in
// mode 0, and critical entries that differ are fetched in both modes.
TEST(Check, DecidesByKindLocalCopyAndMode) {
    struct Case {
        Kind kind;
        Local local;
        int mode;
        bool fetched;
    } cases[] = {
        {Kind::Ordinary, Local::Missing, 0, true},    {Kind::Ordinary, Local::Missing, 1, true},
        {Kind::Ordinary, Local::Matching, 0, false},  {Kind::Ordinary, Local::Matching, 1, false},
        {Kind::Ordinary, Local::Differing, 0, true},  {Kind::Ordinary, Local::Differing, 1, false},
        {Kind::Critical, Local::Missing, 0, true},    {Kind::Critical, Local::Missing, 1, true},
        {Kind::Critical, Local::Matching, 0, false},  {Kind::Critical, Local::Matching, 1, false},
        {Kind::Critical, Local::Differing, 0, true},  {Kind::Critical, Local::Differing, 1, true},
        {Kind::Once, Local::Missing, 0, true},        {Kind::Once, Local::Missing, 1, true},
        {Kind::Once, Local::Matching, 0, false},      {Kind::Once, Local::Matching, 1, false},
        {Kind::Once, Local::Differing, 0, false},     {Kind::Once, Local::Differing, 1, false},
    };
    for (const auto &c : cases) {
        ClientFolder folder;
        // "changed" (7 bytes) is longer than "listed" (6), so quick mode's rule on shorter files
        // does not apply. With equal timestamps, mode 1 keeps an ordinary differing copy.
        if (c.local != Local::Missing) write_file(folder / "f.dat", c.local == Local::Matching ? "listed" : "changed");
        Checked result = check({entry(u"f.dat", "listed", c.kind)}, c.mode);
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " local " << int(c.local) << " mode " << c.mode);
        if (c.fetched) {
            // A fetched result is the entry plus the end marker, and its total of 6 is the length
            // of "listed".
            ASSERT_EQ(result.files.size(), 2u);
            EXPECT_EQ(result.files[0].path, u"f.dat");
            EXPECT_EQ(result.files[1].size, 0) << "end marker";
            EXPECT_EQ(result.total, 6);
        } else {
            EXPECT_TRUE(result.files.empty());
            EXPECT_EQ(result.total, 0);
        }
    }
}

TEST(Check, QuickModeComparesTimestamps) {
    ClientFolder folder;
    write_file(folder / "same", "content");
    write_file(folder / "newer", "content");
    // Both local copies match, so in mode 1 only the entry stamped half a day after the stored
    // time is fetched. The result holds two items: that entry and the end marker.
    Checked result = check({entry(u"same", "content", Kind::Ordinary, last_update),
                            entry(u"newer", "content", Kind::Ordinary, last_update + 0.5)},
                           1);
    ASSERT_EQ(result.files.size(), 2u);
    EXPECT_EQ(result.files[0].path, u"newer");
}

TEST(Check, QuickModeFetchesAFileShorterThanItsEntryWhateverItsTimestamp) {
    struct Case {
        std::size_t local_size;
        std::int64_t listed_size;
        Kind kind;
        bool fetched;
    } cases[] = {
        {5, 10, Kind::Ordinary, true},    // what a cut-off transfer leaves
        {0, 10, Kind::Ordinary, true},    // created, then nothing came
        {10, 10, Kind::Ordinary, false},
        {12, 10, Kind::Ordinary, false},  // longer is not a cut-off transfer: the timestamp decides
        {0, 1, Kind::Ordinary, false},    // an entry listed empty enters the work with one byte
        {5, 10, Kind::Once, false},       // a delivered "once" file is the player's to change
    };
    for (const auto &c : cases) {
        ClientFolder folder;
        write_file(folder / "f.dat", std::string(c.local_size, 'x'));
        // The entry is stamped a day before the stored time, so the timestamp alone would never
        // fetch it. Only the length rule can.
        Checked result = check({entry(u"f.dat", "listed", c.kind, last_update - 1, c.listed_size)}, 1);
        EXPECT_EQ(result.files.size(), c.fetched ? 2u : 0u)
            << "local " << c.local_size << " listed " << c.listed_size << " kind " << int(c.kind);
    }
}

TEST(Check, ADirectoryCountsAsMissingAndSizesAreNotCompared) {
    ClientFolder folder;
    std::filesystem::create_directories(folder / "dir.dat");
    write_file(folder / "small", "content");
    // The `Once` entry meets a directory and is still fetched as missing. "small" is listed at 999
    // bytes against a local 7, yet with matching content mode 0 leaves it.
    Checked result = check({entry(u"dir.dat", "x", Kind::Once), entry(u"small", "content", Kind::Ordinary, 0, 999)}, 0);
    ASSERT_EQ(result.files.size(), 2u);
    EXPECT_EQ(result.files[0].path, u"dir.dat");
}

TEST(Check, CriticalEntriesComeFirstAndTotalSumsWhatIsLeft) {
    ClientFolder folder;
    // The folder is empty, so every entry is missing. The sizes are distinct powers of two, so a
    // total of 31 shows that all five were counted.
    std::vector<File> files = {entry(u"A", "", Kind::Ordinary, 0, 1), entry(u"B", "", Kind::Ordinary, 0, 2),
                               entry(u"C", "", Kind::Critical, 0, 4), entry(u"D", "", Kind::Ordinary, 0, 8),
                               entry(u"E", "", Kind::Critical, 0, 16)};
    Checked result = check(files, 0);
    std::u16string order;
    // The end marker has an empty path and shows as "|" at the end of the order string.
    for (const File &f : result.files) order += f.path.empty() ? u"|" : f.path;
    EXPECT_EQ(order, u"CEADB|");
    EXPECT_EQ(result.total, 31);
}

TEST(Check, AnEmptyListStaysEmpty) {
    ClientFolder folder;
    EngineHarness h;
    RunContext run = h.context();
    std::vector<File> files;
    // An empty list gets no end marker, a total of 0 and a total bar whose maximum stays 0.
    EXPECT_EQ(check_files(run, files, 0, 0), 0);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(h.total_bar.Max(), 0);
}

// A listed file the check cannot open: a box names it and the system's cause
// (text and number), and it is fetched. `unreadable` runs the check it is
// given while the file cannot be opened.
template <class Unreadable>
void expect_reported_and_fetched(const std::u16string &cause, int error, Unreadable unreadable) {
    ClientFolder folder;
    write_file(folder / "locked.dat", "listed");
    platform::RecordingMessageBoxes boxes;
    std::vector<File> files = {entry(u"locked.dat", "listed", Kind::Critical)};
    EngineHarness h;
    RunContext run = h.context();
    // The check runs only inside `unreadable`, which makes the file unopenable just for that call.
    unreadable([&] { check_files(run, files, 0, 0); });
    ASSERT_EQ(files.size(), 2u);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The text is the path, a newline and the system's cause. The caption is the error number in
    // decimal.
    EXPECT_EQ(boxes.boxes()[0].text, u"locked.dat\n" + cause);
    EXPECT_EQ(boxes.boxes()[0].caption, platform::to_utf16(std::to_string(error)));
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgIcon::None);
}

#ifndef _WIN32
TEST(Check, AFileThatCannotBeOpenedIsReportedAndFetched) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's own checks need descriptors while none are left";
#endif
    // No descriptor left to open with: the read fails as a locked file's would.
    expect_reported_and_fetched(u"Too many open files", EMFILE, [](const auto &check) {
        // The soft limit is set to 0 so that any open fails with `EMFILE`, then the saved limit is
        // put back for the rest of the tests.
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        rlimit tight = saved;
        tight.rlim_cur = 0;
        setrlimit(RLIMIT_NOFILE, &tight);
        check();
        setrlimit(RLIMIT_NOFILE, &saved);
    });
}
#else
// What a player meets: the game holds the file open and shares nothing.
TEST(Check, AFileAnotherHandleHoldsWithoutSharingIsReportedAndFetched) {
    expect_reported_and_fetched(platform::to_utf16(std::strerror(EBUSY)), EBUSY, [](const auto &check) {
        // Share mode 0 keeps any other open of the file failing while `held` is open, and the
        // check is expected to report `EBUSY`.
        HANDLE held = CreateFileW(L"locked.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        check();
        CloseHandle(held);
    });
}
#endif

TEST(Check, ManyEntriesOnAllWorkers) {
    ClientFolder folder;
    std::vector<File> files;
    for (int i = 0; i < 300; ++i) {
        std::string name = "f" + std::to_string(i);
        write_file(folder / name, name);
        // Only every third index (`i % 3 == 0`, 100 of the 300 entries) lists "other" against a
        // local copy holding its own name, so exactly those 100 differ in mode 0.
        files.push_back(entry(std::u16string(name.begin(), name.end()), i % 3 ? name : "other", Kind::Ordinary));
    }
    Checked result = check(files, 0);
    EXPECT_EQ(result.files.size(), 101u);  // 100 differing + the end marker
    EXPECT_EQ(result.total, 500);  // "other" listed at 5 bytes each
}

}  // namespace
