#include "Windows.h"

#include "Utf.h"

#include <windows.h>

#include <cerrno>

namespace platform::windows {

namespace {

// Beyond MAX_PATH (248 for a folder) the file functions take a path only in its
// "\\?\" form, which must be absolute and is not normalised by the system: list
// paths are already free of "." and "..", and the folder part comes from
// GetFullPathNameW, which resolves them.
constexpr std::size_t longest_plain_path = 247;

std::wstring long_form(const std::wstring &path) {
    if (path.empty() || path.rfind(L"\\\\?\\", 0) == 0) return path;
    std::wstring full(path.size() + MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    // Short enough as given (a relative path counts with the working folder).
    if (length == 0 || length >= full.size() || length <= longest_plain_path) return path;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
    return L"\\\\?\\" + full;
}

}  // namespace

std::wstring wide_path(std::string_view utf8_path) {
    const std::u16string units = to_utf16(utf8_path);
    std::wstring wide(units.begin(), units.end());
    for (wchar_t &c : wide)
        if (c == L'/') c = L'\\';
    return long_form(wide);
}

std::string engine_path(std::wstring_view wide) {
    std::string path = to_utf8(std::u16string(wide.begin(), wide.end()));
    for (char &c : path)
        if (c == '\\') c = '/';
    return path;
}

int errno_of(unsigned long error) {
    switch (error) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_NETWORK_ACCESS_DENIED: return EACCES;
    // A file another program holds open: the player closes it and tries again.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_PARAMETER: return EINVAL;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_IO_DEVICE:
    case ERROR_CRC: return EIO;
    default: return EIO;
    }
}

int set_errno_from_last_error() {
    const int error = errno_of(GetLastError());
    errno = error;
    return error;
}

}  // namespace platform::windows
