// Files on Windows. Names are case-insensitive in the file system itself, so a
// list path names its file as written; there is no listing cache to keep.
#include "Files.h"

#include "Utf.h"
#include "Windows.h"

#include "Protocol/PathRule.h"

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

namespace {

using windows::set_errno_from_last_error;
using windows::wide_path;

// Other programs may read, write, rename and delete a file the launcher has
// open, as they may on Linux.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

FileHandle open_with(const std::string &path, DWORD access, DWORD disposition, DWORD flags) {
    HANDLE handle = CreateFileW(wide_path(path).c_str(), access, share_all, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return {};
    }
    return FileHandle::adopt(reinterpret_cast<std::intptr_t>(handle));
}

DWORD attributes_of(const std::string &path) { return GetFileAttributesW(wide_path(path).c_str()); }

bool is_folder(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string resolve_path(std::string_view utf8_path) { return with_native_separators(utf8_path); }

std::string resolve_in(const std::string &folder, std::string_view name) {
    return folder.empty() || folder == "." ? std::string(name) : folder + "/" + std::string(name);
}

void forget_cached_listings() {}

FileHandle open_for_read(const std::string &native_path, bool follow_links) {
    return open_with(native_path, GENERIC_READ, OPEN_EXISTING, follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
}

FileHandle create_for_write(const std::string &native_path) {
    return open_with(native_path, GENERIC_WRITE, CREATE_ALWAYS, 0);
}

FileHandle open_for_append(const std::string &native_path) {
    return open_with(native_path, FILE_APPEND_DATA, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
}

int remove_file(const std::string &native_path) {
    return DeleteFileW(wide_path(native_path).c_str()) ? 0 : set_errno_from_last_error();
}

bool file_exists(const std::string &native_path) {
    const DWORD attributes = attributes_of(native_path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool directory_exists(const std::string &native_path) { return is_folder(attributes_of(native_path)); }

std::int64_t list_file_size(std::u16string_view list_path, unsigned *mode) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide_path(to_utf8(list_path)).c_str(), GetFileExInfoStandard, &data)) {
        set_errno_from_last_error();
        return -1;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    if (mode) *mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0644;
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Windows files have no execute bits: what runs is told by the name.
int set_execute_bits(std::u16string_view, unsigned) { return 0; }

bool file_system_takes(std::string_view utf8_list_path) {
    return protocol::windows_name_problem_utf8(utf8_list_path) == protocol::PathProblem::none;
}

int create_directory(const std::string &native_path) {
    if (CreateDirectoryW(wide_path(native_path).c_str(), nullptr)) return 0;
    const int error = set_errno_from_last_error();
    return error == EEXIST && directory_exists(native_path) ? 0 : error;
}

int create_directories(const std::string &native_path) {
    // "C:" and "//server/share" are where a path starts, not folders to make.
    std::size_t pos = native_path.size() > 1 && native_path[1] == ':' ? 2 : 0;
    while (true) {
        pos = native_path.find('/', pos + 1);
        const std::string prefix = native_path.substr(0, pos);
        if (!prefix.empty() && prefix.back() != ':' && !directory_exists(prefix))
            if (int error = create_directory(prefix)) return error;
        if (pos == std::string::npos) return 0;
    }
}

// Windows files have no permission bits to set.
bool created_with(unsigned) { return true; }

FileHandle create_staged(const std::string &native_path, unsigned) {
    // Whatever stands under the staged name (a link planted there, a file left
    // by a run that was killed) is removed, never written through.
    DeleteFileW(wide_path(native_path).c_str());
    return open_with(native_path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, 0);
}

FileHandle reopen_staged(const std::string &native_path, std::uint64_t length) {
    FileHandle file = open_with(native_path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file) return file;
    HANDLE handle = reinterpret_cast<HANDLE>(file.native());
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(length);
    int error = 0;
    if (!GetFileInformationByHandle(handle, &info)) error = set_errno_from_last_error();
    else if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) error = EINVAL;
    else if (file.size() < static_cast<std::int64_t>(length)) error = ENODATA;
    else if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) || !SetEndOfFile(handle))
        error = set_errno_from_last_error();
    if (error) {
        file.close();
        errno = error;
    }
    return file;
}

int replaceable(const std::string &target, int, unsigned &new_mode) {
    new_mode = 0644;
    const DWORD attributes = attributes_of(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int error = set_errno_from_last_error();
        return error == ENOENT ? 0 : error;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return 0;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
    if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
    return 0;
}

namespace {

// A file another program holds open (the game, a virus scanner reading the new
// file) cannot be replaced until it lets go; scanners let go within a second or
// two, so the move is tried for a few seconds before the player is asked to close
// the program.
constexpr int replace_attempts = 16;
constexpr auto between_attempts = std::chrono::milliseconds(250);

// Replacing a file that another program has open is refused as "access
// denied" (even when it shares deletion, the replaced file cannot go while
// open), as is a file the player may not delete: asking for the right to delete
// the file itself tells the two apart. Only the second is the player's rights.
bool held_by_another_program(const std::wstring &target, DWORD error) {
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_USER_MAPPED_FILE)
        return true;
    if (error != ERROR_ACCESS_DENIED) return false;
    HANDLE probe = CreateFileW(target.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return true;
    }
    return GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace

int put_in_place(const std::string &staged, const std::string &target) {
    const std::wstring from = wide_path(staged), to = wide_path(target);
    for (int attempt = 1;; ++attempt) {
        // A link under the target's name is replaced, as rename does on Linux.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
        const DWORD error = GetLastError();
        if (!held_by_another_program(to, error)) return errno = windows::errno_of(error);
        if (attempt == replace_attempts) return errno = EBUSY;
        std::this_thread::sleep_for(between_attempts);
    }
}

int replace_with_staged(const std::string &staged, const std::string &target) { return put_in_place(staged, target); }

std::vector<std::string> names_in(const std::string &folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(wide_path((folder.empty() ? std::string(".") : folder) + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(windows::engine_path(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

std::int64_t free_bytes(const std::string &path) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(wide_path(path.empty() ? "." : path).c_str(), &available, nullptr, nullptr)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

// Windows lets only an administrator flush a whole volume; the files the run
// put in place were moved with MOVEFILE_WRITE_THROUGH.
int sync_file_system(const std::string &) { return 0; }

int sync_folder(const std::string &) { return 0; }

FileHandle lock_file(const std::string &path, int wait_ms) {
    FileHandle file = open_with(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
    if (!file) return {};
    for (int waited = 0;; waited += 100) {
        OVERLAPPED whole{};
        if (LockFileEx(reinterpret_cast<HANDLE>(file.native()), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                       MAXDWORD, MAXDWORD, &whole))
            return file;
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
            set_errno_from_last_error();
            return {};
        }
        if (waited >= wait_ms) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    errno = EWOULDBLOCK;
    return {};
}

int enter_folder(const std::string &native_path) {
    return SetCurrentDirectoryW(wide_path(native_path).c_str()) ? 0 : set_errno_from_last_error();
}

std::string current_folder() {
    std::wstring folder(MAX_PATH, L'\0');
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length > folder.size()) {
        folder.resize(length);
        length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    }
    if (length == 0) return ".";
    folder.resize(length);
    return windows::engine_path(folder);
}

}  // namespace platform
