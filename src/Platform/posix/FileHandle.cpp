/*
 * Wraps a POSIX file descriptor, kept in the handle's integer native_, with the reads, writes,
 * sizing and syncing the rest of the program uses, plus a memory mapping of the start of a file.
 * Reads and writes are retried when a signal interrupts them before any byte moves. Methods report
 * failure either as -1 with errno set or as the errno value itself, with 0 meaning success. close
 * marks the handle closed before the descriptor is released. A MappedView made by of unmaps its
 * memory when destroyed.
 */
#include "FileHandle.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace platform {

namespace {

// The descriptor is stored widened to std::intptr_t and narrowed back to int for each system call.
int fd_of(std::intptr_t native) { return static_cast<int>(native); }

}  // namespace

std::int64_t FileHandle::read(void *data, std::size_t size) {
    while (true) {
        const ssize_t n = ::read(fd_of(native_), data, size);
        // Only an interrupted call is retried. A short count, 0 at end of file, or any other error
        // is returned as it is.
        if (n >= 0 || errno != EINTR) return n;
    }
}

std::int64_t FileHandle::read_at(void *data, std::size_t size, std::uint64_t offset) {
    while (true) {
        const ssize_t n = ::pread(fd_of(native_), data, size, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool FileHandle::write_all(const void *data, std::size_t size, std::size_t *written) {
    const char *p = static_cast<const char *>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd_of(native_), p + done, size - done);
        // An interrupted write moved no bytes, so it is retried without counting progress.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing would loop forever, so it ends the loop and is reported
            // as a full disk, giving errno a reason.
            if (n == 0) errno = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // written gets the bytes that did reach the file even on failure, for example 4096 of 10000.
    if (written) *written = done;
    return done == size;
}

std::int64_t FileHandle::size() const {
    struct stat info {};
    if (::fstat(fd_of(native_), &info) != 0) return -1;
    return info.st_size;
}

std::int64_t FileHandle::seek_end() { return ::lseek(fd_of(native_), 0, SEEK_END); }

int FileHandle::set_mode(unsigned mode) {
    // Only the permission, setuid, setgid and sticky bits are passed on.
    return ::fchmod(fd_of(native_), static_cast<mode_t>(mode & 07777)) == 0 ? 0 : errno;
}

int FileHandle::reserve(std::uint64_t size) {
    // posix_fallocate rejects a length of 0, so an empty reservation succeeds here without a call.
    if (size == 0) return 0;
    // posix_fallocate returns the error instead of setting errno.
    return ::posix_fallocate(fd_of(native_), 0, static_cast<off_t>(size));
}

int FileHandle::flush_data() { return ::fdatasync(fd_of(native_)) == 0 ? 0 : errno; }

int FileHandle::close() {
    if (native_ < 0) return 0;
    // native_ is set to -1 before close runs, so a failed close still leaves the handle closed and
    // a second close returns 0.
    const int result = ::close(fd_of(std::exchange(native_, -1)));
    return result == 0 ? 0 : errno;
}

std::unique_ptr<MappedView> MappedView::of(const FileHandle &file, std::size_t size, bool writable) {
    // mmap refuses a length of 0.
    if (size == 0) return std::unique_ptr<MappedView>(new MappedView(nullptr, 0));
    // A writable view is shared with the file so that flush can write changes back, while a
    // read-only view is private.
    void *data = ::mmap(nullptr, size, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                        writable ? MAP_SHARED : MAP_PRIVATE, fd_of(file.native()), 0);
    if (data == MAP_FAILED) return nullptr;
    return std::unique_ptr<MappedView>(new MappedView(static_cast<char *>(data), size));
}

MappedView::~MappedView() {
    // The empty view made for a size of 0 has no mapping to release.
    if (size_ > 0) ::munmap(data_, size_);
}

int MappedView::flush(std::size_t length) {
    // The sync covers at most the mapped size: a length of 8192 on a 4096-byte view syncs 4096
    // bytes, and a length of 0 does nothing and returns 0.
    return length > 0 && ::msync(data_, std::min(length, size_), MS_SYNC) != 0 ? errno : 0;
}

}  // namespace platform
