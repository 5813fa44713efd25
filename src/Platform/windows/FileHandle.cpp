// Files on Windows: a FileHandle holds a HANDLE (INVALID_HANDLE_VALUE is -1, as
// a closed handle is), and every failure sets errno from the system's error.
#include "FileHandle.h"

#include "Windows.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

// native_ holds the HANDLE's bits as an integer, which is cast back for each call.
HANDLE handle_of(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
// ReadFile and WriteFile take at most a DWORD at a time.
constexpr std::size_t most_per_call = 1u << 30;

}  // namespace

std::int64_t FileHandle::read(void *data, std::size_t size) {
    DWORD got = 0;
    // A larger size is read with at most 1 GiB per call, and the caller sees a short count.
    if (!ReadFile(handle_of(native_), data, static_cast<DWORD>(std::min(size, most_per_call)), &got, nullptr)) {
        // A pipe whose writer ended reads as the end.
        if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
        windows::set_errno_from_last_error();
        return -1;
    }
    // 0 means end of file, as the POSIX read gives.
    return got;
}

std::int64_t FileHandle::read_at(void *data, std::size_t size, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    // The 64-bit offset is split into the two 32-bit halves OVERLAPPED takes.
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    if (!ReadFile(handle_of(native_), data, static_cast<DWORD>(std::min(size, most_per_call)), &got, &at)) {
        // A read at or past the end fails with ERROR_HANDLE_EOF and is reported as 0 bytes, as
        // pread does.
        if (GetLastError() == ERROR_HANDLE_EOF) return 0;
        windows::set_errno_from_last_error();
        return -1;
    }
    return got;
}

bool FileHandle::write_all(const void *data, std::size_t size, std::size_t *written) {
    const char *p = static_cast<const char *>(data);
    std::size_t done = 0;
    while (done < size) {
        DWORD put = 0;
        // Each call writes at most 1 GiB, and the loop continues until all the data is written.
        if (!WriteFile(handle_of(native_), p + done, static_cast<DWORD>(std::min(size - done, most_per_call)), &put,
                       nullptr)) {
            windows::set_errno_from_last_error();
            break;
        }
        // A write that took nothing is reported as a full disk instead of looping.
        if (put == 0) {
            errno = ENOSPC;
            break;
        }
        done += put;
    }
    if (written) *written = done;
    return done == size;
}

std::int64_t FileHandle::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(native_), &size)) {
        windows::set_errno_from_last_error();
        return -1;
    }
    return size.QuadPart;
}

std::int64_t FileHandle::seek_end() {
    LARGE_INTEGER zero{}, at{};
    if (!SetFilePointerEx(handle_of(native_), zero, &at, FILE_END)) {
        windows::set_errno_from_last_error();
        return -1;
    }
    return at.QuadPart;
}

// Windows files have no permission bits: what runs is told by the name.
int FileHandle::set_mode(unsigned) { return 0; }

// Sets the file's length to size by moving the pointer there and marking the end, then returns the
// pointer to the start. A longer file is cut down to size.
int FileHandle::reserve(std::uint64_t size) {
    if (size == 0) return 0;
    LARGE_INTEGER end{}, start{};
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(handle_of(native_), end, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_of(native_)) ||
        !SetFilePointerEx(handle_of(native_), start, nullptr, FILE_BEGIN))
        return windows::set_errno_from_last_error();
    return 0;
}

int FileHandle::flush_data() { return 0; }

int FileHandle::close() {
    if (native_ < 0) return 0;
    // native_ becomes -1 before CloseHandle runs, so the handle reads as closed even if closing
    // fails.
    return CloseHandle(handle_of(std::exchange(native_, -1))) ? 0 : windows::set_errno_from_last_error();
}

std::unique_ptr<MappedView> MappedView::of(const FileHandle &file, std::size_t size, bool writable) {
    if (size == 0) return std::unique_ptr<MappedView>(new MappedView(nullptr, 0));
    // The mapping covers size bytes, given as high and low DWORDs; a writable mapping grows a
    // shorter file to that size.
    HANDLE mapping = CreateFileMappingW(handle_of(file.native()), nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                                        static_cast<DWORD>(static_cast<std::uint64_t>(size) >> 32),
                                        static_cast<DWORD>(size), nullptr);
    if (!mapping) {
        windows::set_errno_from_last_error();
        return nullptr;
    }
    // The view keeps the mapping alive; the mapping's handle is not needed any more.
    void *data = MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, size);
    // errno is set before CloseHandle can overwrite the last error.
    if (!data) windows::set_errno_from_last_error();
    CloseHandle(mapping);
    if (!data) return nullptr;
    return std::unique_ptr<MappedView>(new MappedView(static_cast<char *>(data), size));
}

MappedView::~MappedView() {
    // The empty view made for a size of 0 maps nothing to release.
    if (size_ > 0) UnmapViewOfFile(data_);
}

int MappedView::flush(std::size_t length) {
    if (length == 0) return 0;
    // At most the mapped size is flushed. FlushViewOfFile hands the pages to the system but does
    // not wait for the disk.
    return FlushViewOfFile(data_, std::min(length, size_)) ? 0 : windows::set_errno_from_last_error();
}

}  // namespace platform
