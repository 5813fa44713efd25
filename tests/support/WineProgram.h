#pragma once
// The Windows programs of the tests under Wine (scripts/test windows): where
// Wine and the test programs are, and a Windows program holding a file.
#include "ChildProcess.h"
#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

// Wine's program: $WINE, else wine64 on PATH.
std::string wine_program();
// A test program of the Windows build (tests/windows), from WINDOWS_TEST_PROGRAMS;
// empty when that names no folder.
std::string windows_test_program(const std::string &name);
// A path as a Windows program under Wine reads it: the Unix root is drive Z:.
std::string windows_path(const std::filesystem::path &path);

// hold_file.exe holding a file of the folder until `let_go()`: "open" as a
// running game holds it, "lock" as a second launcher holds the folder's lock.
class WindowsFileHolder {
public:
    WindowsFileHolder(const std::string &mode, const std::filesystem::path &file);
    ~WindowsFileHolder();
    WindowsFileHolder(const WindowsFileHolder &) = delete;
    WindowsFileHolder &operator=(const WindowsFileHolder &) = delete;
    void let_go();

private:
    TempDir release_;
    std::unique_ptr<ChildProcess> child_;
};
