#pragma once
// Files as publish reads and writes them: owned descriptors, whole-file maps,
// and output that takes its real name only once complete. Errors name the file
// and the system's reason.
#include "PendingFile.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace packsmith {

// "PATH: WHAT: strerror(errno)"
std::runtime_error file_error(const std::filesystem::path &path, const char *what);

class FileDescriptor {
public:
    FileDescriptor(const std::filesystem::path &path, int flags, mode_t mode = 0);
    ~FileDescriptor();
    FileDescriptor(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }
    const std::filesystem::path &path() const { return path_; }
    std::uint64_t size() const;

private:
    std::filesystem::path path_;
    int fd_;
};

// Writes all of `size` bytes, going on after interrupted and partial writes.
void write_all(const FileDescriptor &file, const char *data, std::size_t size);

// A file written under a temporary name beside `target` (".NAME.partial"), so
// that a server never hands out half of it; removed unless committed.
class OutputFile {
public:
    explicit OutputFile(const std::filesystem::path &target);
    void write(const char *data, std::size_t size) { write_all(file_, data, size); }
    const std::filesystem::path &path() const { return file_.path(); }
    void commit() { pending_.commit(); }

private:
    FileDescriptor file_;
    PendingFile pending_;
};

// A whole file mapped for reading. A file of no bytes maps to nothing at all.
class MappedFile {
public:
    explicit MappedFile(const FileDescriptor &file);
    ~MappedFile();
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;
    const char *data() const { return static_cast<const char *>(data_); }
    std::size_t size() const { return size_; }

private:
    void *data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace packsmith
