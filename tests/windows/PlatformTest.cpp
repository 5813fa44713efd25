// The Windows side of src/Platform, run under Wine by scripts/test windows:
// the decisions Windows makes differently from Linux, each against real files.
// Wine is more lenient than Windows in places (it takes long paths without
// their long form); the rows still show what the code asks of the system.
#include "Files.h"
#include "Process.h"
#include "Utf.h"
#include "windows/Windows.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <chrono>
#include <string>

namespace {

std::string read_whole(const std::string &path) {
    platform::FileHandle file = platform::open_for_read(path);
    std::string content;
    char block[4096];
    for (std::int64_t n; file && (n = file.read(block, sizeof block)) > 0;) content.append(block, static_cast<std::size_t>(n));
    return content;
}

void write_whole(const std::string &path, const std::string &content) {
    platform::FileHandle file = platform::create_for_write(path);
    ASSERT_TRUE(file) << path << ": " << errno;
    ASSERT_TRUE(file.write_all(content.data(), content.size()));
}

// Removes a folder and what it holds, by the long form of its absolute name:
// the C runtime's file functions behind std::filesystem take no long path, so
// a test's deep folders would stay behind.
void remove_tree(const std::wstring &folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                remove_tree(path);
            else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// A folder of its own for each test, made in the temporary folder and removed after.
class WindowsPlatform : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temporary[MAX_PATH + 1];
        ASSERT_GT(GetTempPathW(MAX_PATH + 1, temporary), 0u);
        folder_ = platform::windows::engine_path(temporary) + "platform-test-" + std::to_string(GetCurrentProcessId()) +
                  "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(platform::create_directories(folder_), 0);
    }
    // Only the test's own folder goes, by its absolute name: a shell "delete"
    // handed a relative name under Wine once emptied the working folder instead.
    void TearDown() override {
        if (folder_.size() < 3 || folder_[1] != ':' || folder_.find("/platform-test-") == std::string::npos) return;
        std::wstring whole = platform::windows::wide_path(folder_);
        if (whole.rfind(L"\\\\?\\", 0) != 0) whole = L"\\\\?\\" + whole;
        remove_tree(whole);
    }
    std::string in(const std::string &name) const { return folder_ + "/" + name; }
    std::string folder_;
};

// Past MAX_PATH the file functions need the long form of the path; short
// ones are left as they are.
TEST_F(WindowsPlatform, LongPathsTakeTheirLongForm) {
    EXPECT_EQ(platform::windows::wide_path("Data/a.txt"), L"Data\\a.txt");
    std::string deep = folder_;
    for (int level = 0; level < 5; ++level) deep += "/" + std::string(60, static_cast<char>('a' + level));
    const std::wstring wide = platform::windows::wide_path(deep + "/file.dat");
    EXPECT_EQ(wide.rfind(L"\\\\?\\", 0), 0u);
    EXPECT_EQ(wide.find(L'/'), std::wstring::npos);
    EXPECT_EQ(wide.find(L"\\.\\"), std::wstring::npos);

    ASSERT_EQ(platform::create_directories(deep), 0);
    write_whole(deep + "/.file.dat.update-staged", "new");
    EXPECT_EQ(platform::put_in_place(deep + "/.file.dat.update-staged", deep + "/file.dat"), 0);
    EXPECT_EQ(read_whole(deep + "/file.dat"), "new");
    EXPECT_EQ(platform::names_in(deep), std::vector<std::string>{"file.dat"});
    EXPECT_EQ(platform::remove_file(deep + "/file.dat"), 0);
}

// A file another program has open cannot be replaced, whether it shares
// deletion (a scanner) or not (the game): after a few seconds of trying it is
// EBUSY ("in use"), nothing moved; once let go it is replaced.
TEST_F(WindowsPlatform, AFileHeldOpenIsInUseUntilLetGo) {
    for (DWORD sharing : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(sharing);
        write_whole(in("game.dat"), "old");
        write_whole(in(".game.dat.update-staged"), "new");
        HANDLE held = CreateFileW(platform::windows::wide_path(in("game.dat")).c_str(), GENERIC_READ, sharing,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(platform::put_in_place(in(".game.dat.update-staged"), in("game.dat")), EBUSY);
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << "tried for a few seconds";
        CloseHandle(held);
        EXPECT_EQ(read_whole(in("game.dat")), "old");
        EXPECT_EQ(read_whole(in(".game.dat.update-staged")), "new");
        EXPECT_EQ(platform::put_in_place(in(".game.dat.update-staged"), in("game.dat")), 0);
        EXPECT_EQ(read_whole(in("game.dat")), "new");
    }
}

// A file the player may not delete is refused at once, in the system's words.
TEST_F(WindowsPlatform, AReadOnlyTargetIsNotTakenForAFileInUse) {
    write_whole(in("game.dat"), "old");
    write_whole(in(".game.dat.update-staged"), "new");
    unsigned mode = 0;
    EXPECT_EQ(platform::replaceable(in("game.dat"), 0, mode), 0);
    ASSERT_TRUE(SetFileAttributesW(platform::windows::wide_path(in("game.dat")).c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(platform::replaceable(in("game.dat"), 0, mode), EACCES);
    SetFileAttributesW(platform::windows::wide_path(in("game.dat")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The running launcher is set aside (hidden) and the new one takes its name;
// when the new one cannot be moved in, the old one is put back.
TEST_F(WindowsPlatform, TheRunningProgramIsSetAsideAndPutBackWhenTheNewOneCannotMoveIn) {
    EXPECT_TRUE(platform::renames_running_program());
    write_whole(in("Launcher.exe"), "running");
    write_whole(in("Launcher.exe.new"), "verified");
    ASSERT_EQ(platform::replace_running_program(in("Launcher.exe"), in(".Launcher.exe.update-old"),
                                                in("Launcher.exe.new"), in("Launcher.exe")),
              0);
    EXPECT_EQ(read_whole(in("Launcher.exe")), "verified");
    EXPECT_EQ(read_whole(in(".Launcher.exe.update-old")), "running");
    EXPECT_TRUE(GetFileAttributesW(platform::windows::wide_path(in(".Launcher.exe.update-old")).c_str()) &
                FILE_ATTRIBUTE_HIDDEN);
    EXPECT_FALSE(platform::file_exists(in("Launcher.exe.new")));

    // A second replacement while the first one's old file is still there, with
    // the new file gone: the error comes back and the launcher stays in place.
    EXPECT_EQ(platform::replace_running_program(in("Launcher.exe"), in(".Launcher.exe.update-old"),
                                                in("Launcher.exe.new"), in("Launcher.exe")),
              ENOENT);
    EXPECT_EQ(read_whole(in("Launcher.exe")), "verified");
}

TEST(WindowsNames, TheFileSystemTakesNoDeviceNames) {
    for (const char *refused : {"CON", "Data\\nul.txt", "com1.dat", "a|b", "what?"}) EXPECT_FALSE(platform::file_system_takes(refused)) << refused;
    for (const char *taken : {"Data\\a.txt", "CONSOLE.txt", "COM10", "\xC3\xA9t\xC3\xA9.dat"}) EXPECT_TRUE(platform::file_system_takes(taken)) << taken;
}

}  // namespace
