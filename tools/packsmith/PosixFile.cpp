/*
 * Thin wrappers over POSIX calls that turn each failure into a runtime_error naming the path and
 * strerror(errno). FileDescriptor owns an open descriptor and remembers its path for messages;
 * write_all and MappedFile build on it. OutputFile opens ".NAME.partial" beside its target, then
 * hands that path to a PendingFile, which renames it on commit and otherwise removes it.
 */
#include "PosixFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace packsmith {

namespace fs = std::filesystem;

std::runtime_error file_error(const fs::path &path, const char *what) {
    // errno is read when this runs, so it has to be called right after the failing call, before
    // anything else can change errno.
    return std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

FileDescriptor::FileDescriptor(const fs::path &path, int flags, mode_t mode)
    : path_(path), fd_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {
    if (fd_ < 0) throw file_error(path, "cannot open");
}

FileDescriptor::FileDescriptor(FileDescriptor &&other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint64_t FileDescriptor::size() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) throw file_error(path_, "cannot stat");
    return static_cast<std::uint64_t>(info.st_size);
}

void write_all(const FileDescriptor &file, const char *data, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(file.get(), data, size);
        // A write interrupted before any byte is retried; a partial write advances data and goes
        // round again.
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw file_error(file.path(), "cannot write");
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

namespace {

fs::path temporary_beside(const fs::path &target) {
    // Same folder as the target, so commit's rename never crosses a file system.
    return target.parent_path() / ("." + target.filename().string() + ".partial");
}

}  // namespace

OutputFile::OutputFile(const fs::path &target)
    : file_(temporary_beside(target), O_WRONLY | O_CREAT | O_TRUNC, 0644), pending_(file_.path(), target) {}

MappedFile::MappedFile(const FileDescriptor &file) : size_(static_cast<std::size_t>(file.size())) {
    // mmap refuses a length of zero, so an empty file keeps data_ null and size_ 0.
    if (size_ == 0) return;
    data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (data_ == MAP_FAILED) {
        data_ = nullptr;
        throw file_error(file.path(), "cannot map");
    }
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_);
}

}  // namespace packsmith
