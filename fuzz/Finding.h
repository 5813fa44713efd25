#pragma once
// A broken property is a finding like a crash: libFuzzer keeps the input that
// broke it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

[[noreturn]] inline void finding(const std::string &what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// A descriptor still open on something inside `folder` (as /proc names it).
// (Descriptors in general come and go: libFuzzer's symbolizer keeps pipes.)
inline bool descriptor_open_under(const std::string &folder) {
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.compare(0, folder.size() + 1, folder + "/") == 0) return true;
    }
    return false;
}
