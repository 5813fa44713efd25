#include "ObjectFile.h"

#include "PosixFile.h"
#include "ZstdWriter.h"

#include "Protocol/Digest.h"

#include <bzlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

constexpr std::size_t block_size = 64 * 1024;

// Calls `consume` with each block of the file, and digests the file on the way.
FileDigest read_in_blocks(const FileDescriptor &in, const std::function<void(const char *, std::size_t)> &consume,
                          const BytesRead &on_read) {
    protocol::Md5Hasher md5;
    protocol::Sha256Hasher sha256;
    FileDigest digest;
    std::vector<char> block(block_size);
    for (;;) {
        ssize_t got = ::read(in.get(), block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw file_error(in.path(), "cannot read");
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

// One bzip2 stream written to a file as the input arrives.
class Bzip2Writer {
public:
    explicit Bzip2Writer(OutputFile &out) : out_(out), buffer_(block_size) {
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
        stream_.next_out = buffer_.data();
        stream_.avail_out = static_cast<unsigned>(buffer_.size());
        int result = BZ2_bzCompress(&stream_, action);
        if (result < 0) throw std::runtime_error(out_.path().string() + ": bzip2 error " + std::to_string(result));
        out_.write(buffer_.data(), buffer_.size() - stream_.avail_out);
        return result;
    }

    OutputFile &out_;
    std::vector<char> buffer_;
    bz_stream stream_{};
};

// An object's temporary file with the compressor that fills it.
template <typename Writer> struct ObjectOutput {
    template <typename... Settings>
    explicit ObjectOutput(const std::filesystem::path &object, const Settings &...settings)
        : file(object), writer(file, settings...) {}
    OutputFile file;
    Writer writer;
};

}  // namespace

FileDigest digest_file(const std::filesystem::path &source, const BytesRead &on_read) {
    return write_objects(source, {}, on_read).digest;
}

WrittenObjects write_objects(const std::filesystem::path &source, const ObjectTargets &targets,
                             const BytesRead &on_read) {
    const FileDescriptor in(source, O_RDONLY);
    for (const std::filesystem::path *target : {&targets.bz2, &targets.zst})
        if (!target->empty()) std::filesystem::create_directories(target->parent_path());
    std::optional<ObjectOutput<Bzip2Writer>> bz2;
    std::optional<ObjectOutput<ZstdWriter>> zst;
    if (!targets.bz2.empty()) bz2.emplace(targets.bz2);
    if (!targets.zst.empty()) {
        const std::uint64_t size = in.size();
        zst.emplace(targets.zst, size, object_frame(size));
    }
    WrittenObjects written;
    written.digest = read_in_blocks(
        in,
        [&](const char *data, std::size_t size) {
            if (bz2) bz2->writer.write(data, size);
            if (zst) zst->writer.write(data, size);
        },
        on_read);
    if (bz2) bz2->writer.finish();
    if (zst) written.zst_size = zst->writer.finish();
    if (bz2) bz2->file.commit();
    if (zst) zst->file.commit();
    return written;
}
