#include "TransferSink.h"

#include "Platform/Files.h"
#include "Protocol/Digest.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t step_size = 65536;

[[noreturn]] void internal_error(const char *what) {
    std::fprintf(stderr, "internal error: %s\n", what);
    std::abort();
}

}  // namespace

struct TransferSink::Decoder {
    bz_stream stream{};
    Decoder() { start(); }
    ~Decoder() { BZ2_bzDecompressEnd(&stream); }
    void start() {
        stream = bz_stream{};
        if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) internal_error("bzip2 initialisation failed");
    }
    void restart() {
        BZ2_bzDecompressEnd(&stream);
        start();
    }
    std::uint64_t total_in() const { return (std::uint64_t{stream.total_in_hi32} << 32) | stream.total_in_lo32; }
    std::uint64_t total_out() const { return (std::uint64_t{stream.total_out_hi32} << 32) | stream.total_out_lo32; }
};

// The listed MD5, and the SHA-256 that a signed list adds.
struct TransferSink::Digest {
    explicit Digest(const File &entry) : listed_md5(entry.hash), listed_sha256(entry.sha256) {
        if (listed_sha256) sha256 = std::make_unique<protocol::Sha256Hasher>();
    }
    void update(const char *data, std::size_t size) {
        md5.update(data, size);
        if (sha256) sha256->update(data, size);
    }
    bool matches() { return md5.finish() == listed_md5 && (!sha256 || sha256->finish() == *listed_sha256); }

    protocol::Md5Hasher md5;
    std::unique_ptr<protocol::Sha256Hasher> sha256;
    Md5 listed_md5;
    std::shared_ptr<const protocol::Sha256> listed_sha256;
};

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
    if ((error = platform::replaceable(native_path)) != 0) return nullptr;
    std::string staged = staged_path(native_path);
    int fd = platform::create_staged(staged);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    return std::unique_ptr<TransferSink>(new TransferSink(std::move(native_path), std::move(staged), fd, entry));
}

TransferSink::TransferSink(std::string native_path, std::string staged, int fd, const File &entry)
    : path_(std::move(native_path)), staged_(std::move(staged)), fd_(fd), listed_size_(entry.size),
      execute_bits_(entry.execute_bits), decoder_(std::make_unique<Decoder>()),
      digest_(std::make_unique<Digest>(entry)) {}

TransferSink::~TransferSink() { discard(); }

std::int64_t TransferSink::compressed_in() const { return static_cast<std::int64_t>(decoder_->total_in()); }

std::int64_t TransferSink::decoded_out() const { return static_cast<std::int64_t>(decoder_->total_out()); }

void TransferSink::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(staged_.c_str());
}

// The whole stream is there: the file goes in place only when it is the listed one.
SinkEvent TransferSink::finish_stream(SinkStep &step) {
    if (!digest_->matches()) {
        discard();
        return SinkEvent::Mismatched;
    }
    ::close(fd_);
    fd_ = -1;
    if (int error = platform::replace_with_staged(staged_, path_, execute_bits_)) {
        ::unlink(staged_.c_str());
        step.error = error;
        return SinkEvent::WriteError;
    }
    return SinkEvent::Verified;
}

SinkStep TransferSink::feed(const char *data, std::size_t size) {
    static thread_local std::unique_ptr<char[]> buffer(new char[step_size]);
    bz_stream &s = decoder_->stream;
    s.next_in = const_cast<char *>(data);
    s.avail_in = static_cast<unsigned int>(size);
    SinkStep step;
    while (s.avail_in > 0) {
        const std::size_t before = size - s.avail_in;
        s.next_out = buffer.get();
        s.avail_out = step_size;
        step.bz_result = BZ2_bzDecompress(&s);
        const std::size_t produced = step_size - s.avail_out;
        step.consumed = size - s.avail_in;
        const bool decoded = step.bz_result == BZ_OK || step.bz_result == BZ_STREAM_END;
        // A negative size (a launcher listed without one) gives no bound. Stopping
        // at the listed size keeps a broken server from filling the player's disk.
        if (decoded && listed_size_ >= 0 && decoder_->total_out() > static_cast<std::uint64_t>(listed_size_)) {
            step.event = SinkEvent::BeyondSize;
            return step;
        }
        if (step.bz_result == BZ_DATA_ERROR_MAGIC) {
            decoder_->restart();
            step.consumed = before;
            step.event = SinkEvent::NotBzip2;
            return step;
        }
        if (!decoded) {
            step.event = SinkEvent::Damaged;
            return step;
        }
        digest_->update(buffer.get(), produced);
        if (!platform::write_all(fd_, buffer.get(), produced, &step.written)) {
            step.error = errno;
            step.produced = produced;
            step.event = SinkEvent::WriteError;
            return step;
        }
        if (step.bz_result == BZ_STREAM_END) {
            step.event = finish_stream(step);
            return step;
        }
    }
    step.event = SinkEvent::NeedMore;
    return step;
}
