/*
 * Appends lines to the file named by LAUNCHER_WINDOW_RECORD, opened once at the first call. A
 * mutex keeps lines whole, and each line is flushed at once.
 */
#include "Win32Window/WindowRecord.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace win32 {

void record_line(const std::string &line) {
    static std::mutex mutex;
    static std::FILE *const file = [] {
        const wchar_t *path = _wgetenv(L"LAUNCHER_WINDOW_RECORD");
        return path && *path ? _wfopen(path, L"ab") : nullptr;  // binary: lines end with "\n" alone
    }();
    if (!file) return;
    std::lock_guard lock(mutex);
    std::fputs((line + "\n").c_str(), file);
    std::fflush(file);
}

}  // namespace win32
