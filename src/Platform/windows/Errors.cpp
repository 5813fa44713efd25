#include "Windows.h"

#include "Utf.h"

#include <windows.h>

#include <cerrno>

namespace platform::windows {

std::wstring wide_path(std::string_view utf8_path) {
    const std::u16string units = to_utf16(utf8_path);
    std::wstring wide(units.begin(), units.end());
    for (wchar_t &c : wide)
        if (c == L'/') c = L'\\';
    return wide;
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
