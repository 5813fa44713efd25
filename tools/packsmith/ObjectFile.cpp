#include "ObjectFile.h"

#include "Protocol/Digest.h"

#include <bzlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t block_size = 64 * 1024;

std::runtime_error file_error(const std::filesystem::path &path, const char *what) {
    return std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
}

class FileDescriptor {
public:
    FileDescriptor(const std::filesystem::path &path, int flags, mode_t mode = 0)
        : fd_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {
        if (fd_ < 0) throw file_error(path, "cannot open");
    }
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Calls `consume` with each block of the file, and digests the file on the way.
FileDigest read_in_blocks(const std::filesystem::path &source,
                          const std::function<void(const char *, std::size_t)> &consume, const BytesRead &on_read) {
    FileDescriptor in(source, O_RDONLY);
    protocol::Md5Hasher md5;
    protocol::Sha256Hasher sha256;
    FileDigest digest;
    std::vector<char> block(block_size);
    for (;;) {
        ssize_t got = ::read(in.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw file_error(source, "cannot read");
        if (got == 0) break;
        md5.update(block.data(), static_cast<std::size_t>(got));
        sha256.update(block.data(), static_cast<std::size_t>(got));
        consume(block.data(), static_cast<std::size_t>(got));
        digest.size += static_cast<std::uint64_t>(got);
        if (on_read) on_read(static_cast<std::size_t>(got));
    }
    digest.md5 = protocol::to_hex(md5.finish());
    digest.sha256 = protocol::to_hex(sha256.finish());
    return digest;
}

void write_all(int fd, const char *data, std::size_t size, const std::filesystem::path &path) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) throw file_error(path, "cannot write");
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

// One bzip2 stream written to a file as the input arrives.
class Bzip2Writer {
public:
    Bzip2Writer(int fd, const std::filesystem::path &path) : fd_(fd), path_(path), out_(block_size) {
        if (BZ2_bzCompressInit(&stream_, 9, 0, 0) != BZ_OK)
            throw std::runtime_error("bzip2 compressor cannot start");
    }
    ~Bzip2Writer() { BZ2_bzCompressEnd(&stream_); }
    Bzip2Writer(const Bzip2Writer &) = delete;
    Bzip2Writer &operator=(const Bzip2Writer &) = delete;

    void write(const char *data, std::size_t size) {
        stream_.next_in = const_cast<char *>(data);
        stream_.avail_in = static_cast<unsigned>(size);
        while (stream_.avail_in > 0) run(BZ_RUN);
    }
    void finish() {
        while (run(BZ_FINISH) != BZ_STREAM_END) {
        }
    }

private:
    int run(int action) {
        stream_.next_out = out_.data();
        stream_.avail_out = static_cast<unsigned>(out_.size());
        int result = BZ2_bzCompress(&stream_, action);
        if (result < 0) throw std::runtime_error(path_.string() + ": bzip2 error " + std::to_string(result));
        write_all(fd_, out_.data(), out_.size() - stream_.avail_out, path_);
        return result;
    }

    int fd_;
    const std::filesystem::path path_;
    std::vector<char> out_;
    bz_stream stream_{};
};

std::filesystem::path temporary_beside(const std::filesystem::path &object) {
    return object.parent_path() / ("." + object.filename().string() + ".partial");
}

}  // namespace

FileDigest digest_file(const std::filesystem::path &source, const BytesRead &on_read) {
    return read_in_blocks(source, [](const char *, std::size_t) {}, on_read);
}

FileDigest compress_to_object(const std::filesystem::path &source, const std::filesystem::path &object,
                              const BytesRead &on_read) {
    std::filesystem::create_directories(object.parent_path());
    const std::filesystem::path temporary = temporary_beside(object);
    FileDigest digest;
    try {
        FileDescriptor out(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        Bzip2Writer compressor(out.get(), temporary);
        digest = read_in_blocks(source, [&](const char *data, std::size_t size) { compressor.write(data, size); }, on_read);
        compressor.finish();
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    std::filesystem::rename(temporary, object);
    return digest;
}
