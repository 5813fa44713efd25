#include "TransferSink.h"

#include "Platform/Files.h"
#include "Protocol/Batch.h"
#include "Protocol/Digest.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr std::size_t step_size = 65536;

[[noreturn]] void internal_error(const char *what) {
    std::fprintf(stderr, "internal error: %s\n", what);
    std::abort();
}

constexpr std::string_view bzip2_magic = "BZh";
constexpr std::string_view zstd_magic("\x28\xB5\x2F\xFD", 4);
constexpr std::size_t longest_magic = std::max(bzip2_magic.size(), zstd_magic.size());

// An object never needs a window beyond protocol::zstd_window_log_max; a frame
// asking for more is no object of ours, and must not make the launcher reserve
// that memory.
constexpr int object_window_log_max = protocol::zstd_window_log_max;

enum class Format { Bzip2, Zstd, Undecided, Neither };

// Undecided while `head` is too short to tell, but could still begin either.
Format format_of(std::string_view head) {
    auto begins = [&](std::string_view magic) {
        const std::size_t n = std::min(head.size(), magic.size());
        return head.substr(0, n) == magic.substr(0, n);
    };
    if (begins(bzip2_magic)) return head.size() >= bzip2_magic.size() ? Format::Bzip2 : Format::Undecided;
    if (begins(zstd_magic)) return head.size() >= zstd_magic.size() ? Format::Zstd : Format::Undecided;
    return Format::Neither;
}

}  // namespace

// One entry's compressed stream, in whichever format it came.
class StreamDecoder {
public:
    enum class State { Going, Ended, NotThisFormat, Damaged };
    struct Step {
        State state = State::Going;
        std::size_t used = 0, made = 0;  // input taken, output written (nothing of damaged data)
        int bz_result = BZ_OK;
    };
    virtual ~StreamDecoder() = default;
    virtual Step decode(const char *in, std::size_t in_size, char *out, std::size_t out_size) = 0;
};

namespace {

class Bzip2Decoder final : public StreamDecoder {
public:
    Bzip2Decoder() {
        if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) internal_error("bzip2 initialisation failed");
    }
    ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

    Step decode(const char *in, std::size_t in_size, char *out, std::size_t out_size) override {
        const auto offered = static_cast<unsigned>(std::min<std::size_t>(in_size, UINT_MAX));
        stream_.next_in = const_cast<char *>(in);
        stream_.avail_in = offered;
        stream_.next_out = out;
        stream_.avail_out = static_cast<unsigned>(out_size);
        Step step;
        step.bz_result = BZ2_bzDecompress(&stream_);
        step.used = offered - stream_.avail_in;
        step.made = out_size - stream_.avail_out;
        if (step.bz_result == BZ_STREAM_END) step.state = State::Ended;
        else if (step.bz_result == BZ_DATA_ERROR_MAGIC) step.state = State::NotThisFormat;
        else if (step.bz_result != BZ_OK) step.state = State::Damaged;
        return step;
    }

private:
    bz_stream stream_{};
};

// Making a decoder context clears some hundred KiB: for many small objects that
// was a quarter of the launcher's time, so each thread keeps one for its next object.
struct SpareZstdContext {
    ZSTD_DCtx *context = nullptr;
    ~SpareZstdContext() { ZSTD_freeDCtx(context); }
};
thread_local SpareZstdContext spare_zstd;

class ZstdDecoder final : public StreamDecoder {
public:
    ZstdDecoder() : context_(std::exchange(spare_zstd.context, nullptr)) {
        if (context_)
            ZSTD_DCtx_reset(context_, ZSTD_reset_session_and_parameters);
        else
            context_ = ZSTD_createDCtx();
        if (!context_ || ZSTD_isError(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, object_window_log_max)))
            internal_error("zstd initialisation failed");
    }
    ~ZstdDecoder() override {
        if (spare_zstd.context)
            ZSTD_freeDCtx(context_);
        else
            spare_zstd.context = context_;
    }
    ZstdDecoder(const ZstdDecoder &) = delete;
    ZstdDecoder &operator=(const ZstdDecoder &) = delete;

    // The frame ends where ZSTD_decompressStream returns 0; it reads nothing past
    // it, so what follows is the next entry's, as after BZ_STREAM_END.
    Step decode(const char *in, std::size_t in_size, char *out, std::size_t out_size) override {
        ZSTD_inBuffer input{in, in_size, 0};
        ZSTD_outBuffer output{out, out_size, 0};
        const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
        Step step;
        step.used = input.pos;
        if (ZSTD_isError(result)) {
            // Damaged data, as the bzip2 decoder would name it, so that the player reads the same message.
            step.state = State::Damaged;
            step.bz_result = BZ_DATA_ERROR;
            return step;
        }
        step.made = output.pos;
        if (result == 0) {
            step.state = State::Ended;
            step.bz_result = BZ_STREAM_END;
        }
        return step;
    }

private:
    ZSTD_DCtx *context_;
};

}  // namespace

// The listed MD5, and the SHA-256 that a signed list adds.
struct StagedEntry::Digest {
    explicit Digest(const File &entry) : listed_md5(entry.hash), listed_sha256(entry.sha256) {
        if (listed_sha256) sha256 = std::make_unique<protocol::Sha256Hasher>();
    }
    void update(const void *data, std::size_t size) {
        md5.update(data, size);
        if (sha256) sha256->update(data, size);
    }
    bool matches() { return md5.finish() == listed_md5 && (!sha256 || sha256->finish() == *listed_sha256); }

    protocol::Md5Hasher md5;
    std::unique_ptr<protocol::Sha256Hasher> sha256;
    Md5 listed_md5;
    std::shared_ptr<const protocol::Sha256> listed_sha256;
};

std::unique_ptr<StagedEntry> StagedEntry::open(std::string native_path, const File &entry, int &error) {
    // The permission bits are taken now, so that putting the file in place
    // costs no more lookups of its name than the rename.
    unsigned mode = 0;
    if ((error = platform::replaceable(native_path, entry.execute_bits, mode)) != 0) return nullptr;
    std::string staged = TransferSink::staged_path(native_path);
    int fd = platform::create_staged(staged);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::unique_ptr<StagedEntry>(new StagedEntry(std::move(native_path), std::move(staged), fd, entry, mode));
}

StagedEntry::StagedEntry(std::string native_path, std::string staged, int fd, const File &entry, unsigned mode)
    : path_(std::move(native_path)), staged_(std::move(staged)), fd_(fd), listed_size_(entry.size), mode_(mode),
      digest_(std::make_unique<Digest>(entry)) {}

StagedEntry::~StagedEntry() { discard(); }

void StagedEntry::hash(const void *data, std::size_t size) { digest_->update(data, size); }

void StagedEntry::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(staged_.c_str());
}

// The file goes in place only when it is the listed one.
SinkEvent StagedEntry::finish(SinkStep &step) {
    if (!digest_->matches()) {
        discard();
        return SinkEvent::Mismatched;
    }
    ::fchmod(fd_, static_cast<mode_t>(mode_));
    ::close(fd_);
    fd_ = -1;
    if (int error = platform::put_in_place(staged_, path_)) {
        ::unlink(staged_.c_str());
        step.error = error;
        return SinkEvent::WriteError;
    }
    return SinkEvent::Verified;
}

namespace {
constexpr std::string_view staged_suffix = ".update-staged";
}  // namespace

std::string TransferSink::staged_path(const std::string &native_path) {
    const std::size_t slash = native_path.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return native_path.substr(0, name) + "." + native_path.substr(name) + std::string(staged_suffix);
}

int TransferSink::write_whole(const std::string &native_path, const void *data, std::size_t size) {
    const std::string staged = staged_path(native_path);
    const int fd = platform::create_staged(staged);
    if (fd < 0) return errno;
    const bool written = platform::write_all(fd, data, size);
    int error = written ? 0 : errno;
    ::close(fd);
    if (written) error = platform::replace_with_staged(staged, native_path);
    if (error) ::unlink(staged.c_str());
    return error;
}

bool TransferSink::is_staged_name(std::string_view name) {
    auto ends_in = [&](std::string_view suffix) {
        return name.size() > suffix.size() + 1 && name.front() == '.' && name.ends_with(suffix);
    };
    return ends_in(staged_suffix) || ends_in(".update-resume");
}

std::unique_ptr<TransferSink> TransferSink::open(std::string native_path, const File &entry, int &error) {
    std::unique_ptr<StagedEntry> target = StagedEntry::open(std::move(native_path), entry, error);
    if (!target) return nullptr;
    return std::unique_ptr<TransferSink>(new TransferSink(std::move(target)));
}

TransferSink::TransferSink(std::unique_ptr<StagedEntry> target) : target_(std::move(target)) {}

TransferSink::~TransferSink() = default;

// The magic bytes seen so far count as taken: they reach the decoder first once it is chosen.
std::int64_t TransferSink::compressed_in() const { return static_cast<std::int64_t>(taken_ + magic_seen_.size()); }

std::int64_t TransferSink::decoded_out() const { return static_cast<std::int64_t>(made_); }

SinkStep TransferSink::feed(const char *data, std::size_t size) {
    if (decoder_) return decode(data, size);
    // A chunk may end inside the magic: its first bytes wait here for the rest.
    const std::size_t looked = std::min(size, longest_magic - magic_seen_.size());
    const std::string head = magic_seen_ + std::string(data, looked);
    SinkStep step;
    switch (format_of(head)) {
    case Format::Undecided:
        magic_seen_ = head;
        step.consumed = looked;
        return step;
    case Format::Neither:
        magic_seen_.clear();
        step.bz_result = BZ_DATA_ERROR_MAGIC;
        step.event = SinkEvent::NotBzip2;
        return step;
    case Format::Bzip2:
        decoder_ = std::make_unique<Bzip2Decoder>();
        codec_ = "bzip2";
        break;
    case Format::Zstd:
        decoder_ = std::make_unique<ZstdDecoder>();
        codec_ = "zstd";
        break;
    }
    const std::string earlier = std::exchange(magic_seen_, {});
    if (!earlier.empty()) {
        SinkStep first = decode(earlier.data(), earlier.size());
        if (first.event != SinkEvent::NeedMore) {
            first.consumed = 0;
            return first;
        }
    }
    return decode(data, size);
}

SinkStep TransferSink::decode(const char *data, std::size_t size) {
    static thread_local std::unique_ptr<char[]> buffer(new char[step_size]);
    SinkStep step;
    std::size_t at = 0;
    // A full buffer can leave decoded bytes in the decoder after the last input byte went in.
    bool filled = false;
    while (at < size || filled) {
        const std::size_t before = at;
        const StreamDecoder::Step d = decoder_->decode(data + at, size - at, buffer.get(), step_size);
        at += d.used;
        taken_ += d.used;
        made_ += d.made;
        filled = d.made == step_size;
        step.consumed = at;
        step.bz_result = d.bz_result;
        const bool decoded = d.state == StreamDecoder::State::Going || d.state == StreamDecoder::State::Ended;
        // A negative size (a launcher listed without one) gives no bound. Stopping
        // at the listed size keeps a broken server from filling the player's disk.
        if (decoded && target_->listed_size() >= 0 && made_ > static_cast<std::uint64_t>(target_->listed_size())) {
            step.event = SinkEvent::BeyondSize;
            return step;
        }
        if (d.state == StreamDecoder::State::NotThisFormat) {
            decoder_.reset();
            taken_ = made_ = 0;
            step.consumed = before;
            step.event = SinkEvent::NotBzip2;
            return step;
        }
        if (!decoded) {
            step.event = SinkEvent::Damaged;
            return step;
        }
        // A decoder that neither takes nor gives would hold the transfer forever.
        if (d.state == StreamDecoder::State::Going && d.used == 0 && d.made == 0 && at < size) {
            step.bz_result = BZ_DATA_ERROR;
            step.event = SinkEvent::Damaged;
            return step;
        }
        target_->hash(buffer.get(), d.made);
        if (!platform::write_all(target_->fd(), buffer.get(), d.made, &step.written)) {
            step.error = errno;
            step.produced = d.made;
            step.event = SinkEvent::WriteError;
            return step;
        }
        if (d.state == StreamDecoder::State::Ended) {
            step.event = target_->finish(step);
            return step;
        }
    }
    step.event = SinkEvent::NeedMore;
    return step;
}
