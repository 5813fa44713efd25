// Processes on Windows.
#include "Process.h"
#include "ProcessSystem.h"

#include "Utf.h"
#include "Windows.h"

#include <windows.h>

#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace platform {

namespace {

// One argument as the C runtime of the started program splits it back out:
// quoted, with backslashes doubled where a quote follows them.
std::wstring quoted(const std::wstring &argument) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, n backslashes become 2n+1: n pairs give back the n backslashes and the
        // last one escapes the quote itself. Before any other character, the counted backslashes
        // are written unchanged.
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    // Backslashes at the end are doubled so that the closing quote added next is not read as an
    // escaped quote.
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

}  // namespace

// A result as long as the buffer means the name was cut short, so the buffer is doubled (260, 520,
// 1040…) and the call repeated. A result of zero is failure and gives an empty string.
std::string system::executable_path() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return windows::engine_path(path);
        }
        path.resize(path.size() * 2);
    }
}

int process_id() { return static_cast<int>(GetCurrentProcessId()); }

// The wide command line is split again so that arguments outside the ANSI code page reach the
// engine as UTF-8. If that split fails, the narrow argv is used as given.
std::vector<std::string> program_arguments(int argc, const char *const *argv) {
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(to_utf8(std::u16string(wide[i], wide[i] + wcslen(wide[i]))));
    // CommandLineToArgvW allocates the whole array as one block, and this call frees it after the
    // strings are copied out.
    LocalFree(wide);
    return arguments;
}

// True here means a running program is moved aside before it is replaced, which
// replace_running_program does.
bool renames_running_program() { return true; }

int replace_running_program(const std::string &running, const std::string &aside, const std::string &replacement,
                            const std::string &target) {
    const std::wstring running_w = windows::wide_path(running), aside_w = windows::wide_path(aside);
    // A launcher set aside before and not yet removed (its process still ending) is replaced.
    SetFileAttributesW(aside_w.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The running file is moved first, which frees its name for the replacement. The earlier
    // attribute reset lets a hidden leftover under the aside name be overwritten.
    if (!MoveFileExW(running_w.c_str(), aside_w.c_str(), MOVEFILE_REPLACE_EXISTING))
        return windows::set_errno_from_last_error();
    SetFileAttributesW(aside_w.c_str(), FILE_ATTRIBUTE_HIDDEN);
    // If the replacement cannot be moved in, the running file is made visible again and moved back
    // to its name. The first error is the one returned.
    if (!MoveFileExW(windows::wide_path(replacement).c_str(), windows::wide_path(target).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int error = windows::set_errno_from_last_error();
        SetFileAttributesW(aside_w.c_str(), FILE_ATTRIBUTE_NORMAL);
        MoveFileExW(aside_w.c_str(), running_w.c_str(), MOVEFILE_REPLACE_EXISTING);
        return error;
    }
    return 0;
}

// std::_Exit runs no atexit handlers or static destructors, so buffered output is flushed by hand
// first or it would be lost.
void exit_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// CreateProcessW takes one command string, so the program and every argument are quoted and joined
// with spaces.
bool start_detached(const std::string &folder, const std::string &program, const std::vector<std::string> &arguments) {
    std::wstring command = quoted(windows::wide_path(program));
    for (const std::string &argument : arguments) {
        const std::u16string units = to_utf16(argument);
        command += L" " + quoted(std::wstring(units.begin(), units.end()));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // No handles are inherited. DETACHED_PROCESS gives the child no console, and
    // CREATE_NEW_PROCESS_GROUP keeps console Ctrl+C events aimed at this process from reaching it.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        windows::wide_path(folder).c_str(), &startup, &started)) {
        windows::set_errno_from_last_error();
        return false;
    }
    // Nothing waits on the child, so both handles are closed at once; the child keeps running.
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

}  // namespace platform
