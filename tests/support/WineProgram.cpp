/*
 * Locates Wine and the Windows test programs from the environment, and runs hold_file.exe, which
 * holds a file until let_go() writes a release file in the holder's own temporary folder.
 */
#include "WineProgram.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

std::string wine_program() {
    const char *wine = std::getenv("WINE");
    return wine && *wine ? wine : "wine64";
}

std::string windows_test_program(const std::string &name) {
    const char *programs = std::getenv("WINDOWS_TEST_PROGRAMS");
    return programs && *programs ? std::string(programs) + "/" + name : std::string();
}

std::string windows_path(const std::filesystem::path &path) { return "Z:" + path.string(); }

WindowsFileHolder::WindowsFileHolder(const std::string &mode, const std::filesystem::path &file) {
    ChildOptions options;
    options.capture_stdout = true;
    child_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{wine_program(), windows_test_program("hold_file.exe"), mode, windows_path(file),
                                 windows_path(release_ / "now")},
        options);
    // The expected line keeps the \r of a Windows line end, and the read allows up to 60 s.
    EXPECT_EQ(child_->read_line(std::chrono::seconds(60)), "held\r");  // a Windows program's line
}

WindowsFileHolder::~WindowsFileHolder() { let_go(); }

void WindowsFileHolder::let_go() {
    // After one call child_ is null, so the destructor's call does nothing.
    if (!child_) return;
    write_file(release_ / "now", "");
    EXPECT_EQ(child_->wait(), 0);
    child_.reset();
}
