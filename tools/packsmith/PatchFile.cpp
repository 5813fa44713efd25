#include "PatchFile.h"

#include "PosixFile.h"
#include "ZstdWriter.h"

#include "Protocol/Digest.h"

#include <bzlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace packsmith {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t block_size = 1024 * 1024;
// zstd's tables grow with the window, and a patch's window spans the whole
// file: several patches of big files at once could exhaust the memory that
// any number of small ones never would.
constexpr std::uint64_t big_file = 256 * 1024 * 1024;
std::mutex big_patch;

using Consume = std::function<void(const char *, std::size_t)>;

class Bzip2Reader {
public:
    Bzip2Reader() {
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::runtime_error("bzip2 decompressor cannot start");
    }
    ~Bzip2Reader() { BZ2_bzDecompressEnd(&stream_); }
    Bzip2Reader(const Bzip2Reader &) = delete;
    Bzip2Reader &operator=(const Bzip2Reader &) = delete;

    // True when `in` holds one whole bzip2 stream and nothing after it.
    bool unpack(const FileDescriptor &in, const Consume &consume) {
        std::vector<char> input(block_size), output(block_size);
        bool ended = false;
        for (;;) {
            ssize_t got = ::read(in.get(), input.data(), input.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw file_error(in.path(), "cannot read");
            if (got == 0) return ended;
            if (ended) return false;
            stream_.next_in = input.data();
            stream_.avail_in = static_cast<unsigned>(got);
            while (stream_.avail_in > 0 && !ended) {
                stream_.next_out = output.data();
                stream_.avail_out = static_cast<unsigned>(output.size());
                const int result = BZ2_bzDecompress(&stream_);
                if (result != BZ_OK && result != BZ_STREAM_END) return false;
                consume(output.data(), output.size() - stream_.avail_out);
                ended = result == BZ_STREAM_END;
            }
            if (ended && stream_.avail_in > 0) return false;
        }
    }

private:
    bz_stream stream_{};
};

// Unpacks the object, handing its content on; why it is not the version of
// `md5`, or "" when it is.
std::string unpack_base(const fs::path &object, const std::string &md5, const Consume &consume) {
    std::error_code ec;
    if (!fs::is_regular_file(object, ec)) return "its previous object is missing";
    const FileDescriptor in(object, O_RDONLY);
    protocol::Md5Hasher hasher;
    const bool whole = Bzip2Reader().unpack(in, [&](const char *data, std::size_t size) {
        hasher.update(data, size);
        consume(data, size);
    });
    if (!whole) return "its previous object is no whole bzip2 stream";
    if (protocol::to_hex(hasher.finish()) != md5) return "its previous object does not hold the previous version";
    return "";
}

// A file beside `object` that loses its name as soon as it is open: whatever
// ends publish, nothing of it is left behind.
FileDescriptor scratch_file_beside(const fs::path &object) {
    const fs::path name = object.parent_path() / ("." + object.filename().string() + ".base");
    FileDescriptor file(name, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (::unlink(name.c_str()) != 0) throw file_error(name, "cannot remove");
    return file;
}

}  // namespace

std::string base_problem(const fs::path &object, const std::string &md5) {
    return unpack_base(object, md5, [](const char *, std::size_t) {});
}

std::optional<std::uint64_t> write_patch(const PatchJob &job, std::string &why) {
    const FileDescriptor base_file = scratch_file_beside(job.base_object);
    why = unpack_base(job.base_object, job.base_md5,
                      [&](const char *data, std::size_t size) { write_all(base_file, data, size); });
    if (!why.empty()) return std::nullopt;
    // zstd needs the whole reference at hand; mapped, it stays in the page cache
    // instead of the heap.
    const MappedFile base(base_file);
    const FileDescriptor source(job.source, O_RDONLY);
    const MappedFile next(source);
    std::unique_lock<std::mutex> one_at_a_time(big_patch, std::defer_lock);
    if (std::max(base.size(), next.size()) > big_file) one_at_a_time.lock();

    OutputFile out(job.patch);
    ZstdWriter writer(out, next.size(), patch_frame({base.data(), base.size()}, next.size()));
    protocol::Md5Hasher hasher;
    for (std::size_t at = 0; at < next.size(); at += block_size) {
        const std::size_t size = std::min(block_size, next.size() - at);
        hasher.update(next.data() + at, size);
        writer.write(next.data() + at, size);
    }
    if (protocol::to_hex(hasher.finish()) != job.md5)
        throw std::runtime_error(job.source.string() + ": changed while it was being published");
    const std::uint64_t size = writer.finish();
    out.commit();
    return size;
}

}  // namespace packsmith
