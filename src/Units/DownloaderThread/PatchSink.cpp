#include "PatchSink.h"

#include "Platform/Files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// For ZSTD_d_stableOutBuffer and ZSTD_WINDOWLOG_MAX.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <cerrno>

namespace engine {

// The first `size` bytes of a file in memory; nothing at all for size 0, which mmap refuses.
class PatchSink::Mapping {
public:
    // nullptr with errno set when the file cannot be mapped.
    static std::unique_ptr<Mapping> of(int fd, std::size_t size, bool writable) {
        if (size == 0) return std::unique_ptr<Mapping>(new Mapping(nullptr, 0));
        const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
        void *data = ::mmap(nullptr, size, protection, writable ? MAP_SHARED : MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) return nullptr;
        return std::unique_ptr<Mapping>(new Mapping(data, size));
    }
    ~Mapping() {
        if (size_ > 0) ::munmap(data_, size_);
    }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;

    char *data() const { return static_cast<char *>(data_); }
    std::size_t size() const { return size_; }

private:
    Mapping(void *data, std::size_t size) : data_(data), size_(size) {}
    void *data_;
    std::size_t size_;
};

std::unique_ptr<PatchSink> PatchSink::open(std::string native_path, const File &entry,
                                           const std::string &base_native_path, std::uint64_t announced_size,
                                           int &error) {
    // The staged file is made at its final size before a byte is decoded.
    if (entry.size < 0) {
        error = EINVAL;
        return nullptr;
    }
    const int base_fd = platform::open_for_read(base_native_path);
    if (base_fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat base_stat {};
    std::unique_ptr<Mapping> base;
    if (::fstat(base_fd, &base_stat) == 0) base = Mapping::of(base_fd, static_cast<std::size_t>(base_stat.st_size), false);
    error = base ? 0 : errno;
    ::close(base_fd);
    if (!base) return nullptr;

    std::unique_ptr<StagedEntry> target = StagedEntry::open(std::move(native_path), entry, error);
    if (!target) return nullptr;
    const auto size = static_cast<std::size_t>(entry.size);
    // Writing to a page of a mapped file that the disk has no block for ends the
    // process with SIGBUS, so every block is reserved now, where a full disk is an error.
    if (size > 0 && (error = ::posix_fallocate(target->fd(), 0, static_cast<off_t>(size))) != 0) return nullptr;
    std::unique_ptr<Mapping> out = Mapping::of(target->fd(), size, true);
    if (!out) {
        error = errno;
        return nullptr;
    }
    ZSTD_DCtx *context = ZSTD_createDCtx();
    if (!context) {
        error = ENOMEM;
        return nullptr;
    }
    std::unique_ptr<PatchSink> sink(new PatchSink(std::move(target), std::move(base), std::move(out), context));
    sink->most_taken_ = announced_size;
    if (!sink->start_frame()) {
        error = EINVAL;
        return nullptr;
    }
    return sink;
}

PatchSink::PatchSink(std::unique_ptr<StagedEntry> target, std::unique_ptr<Mapping> base, std::unique_ptr<Mapping> out,
                     ZSTD_DCtx *context)
    : target_(std::move(target)), base_(std::move(base)), out_(std::move(out)), context_(context) {}

PatchSink::~PatchSink() {
    discard();
    ZSTD_freeDCtx(context_);
}

std::int64_t PatchSink::decoded_out() const { return static_cast<std::int64_t>(written_); }

// A patch's window spans the whole file, far beyond an object's 8 MiB; that costs
// nothing here, since the decoder keeps no window of its own: it reads back from
// the mapped base and from what it already wrote into the mapped staged file.
bool PatchSink::start_frame() {
    taken_ = written_ = 0;
    auto fine = [](std::size_t result) { return !ZSTD_isError(result); };
    return fine(ZSTD_DCtx_reset(context_, ZSTD_reset_session_only)) &&
           fine(ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, ZSTD_WINDOWLOG_MAX)) &&
           fine(ZSTD_DCtx_setParameter(context_, ZSTD_d_stableOutBuffer, 1)) &&
           fine(ZSTD_DCtx_refPrefix(context_, base_->data(), base_->size()));
}

void PatchSink::discard() {
    out_.reset();
    base_.reset();
    target_->discard();
}

SinkStep PatchSink::feed(const char *data, std::size_t size) {
    SinkStep step;
    if (target_->fd() < 0) {
        // The frame ended or the patch was given up: no byte belongs to it any more.
        step.bz_result = BZ_SEQUENCE_ERROR;
        step.event = SinkEvent::Damaged;
        return step;
    }
    ZSTD_inBuffer input{data, size, 0};
    for (;;) {
        // The same buffer every call, as ZSTD_d_stableOutBuffer demands.
        ZSTD_outBuffer output{out_->data(), out_->size(), written_};
        const std::size_t taken_before = input.pos, written_before = written_;
        const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
        taken_ += input.pos - taken_before;
        written_ = output.pos;
        step.consumed = input.pos;
        if (taken_ > most_taken_) {
            discard();
            step.bz_result = BZ_DATA_ERROR;
            step.event = SinkEvent::Damaged;
            return step;
        }
        if (ZSTD_isError(result)) {
            step.event = refused(result, step);
            return step;
        }
        if (result == 0) {
            step.bz_result = BZ_STREAM_END;
            step.event = complete(step);
            return step;
        }
        if (input.pos == input.size) return step;
        // A decoder that neither takes nor gives would hold the transfer forever.
        if (input.pos == taken_before && written_ == written_before) {
            discard();
            step.bz_result = BZ_DATA_ERROR;
            step.event = SinkEvent::Damaged;
            return step;
        }
    }
}

SinkEvent PatchSink::refused(std::size_t zstd_error, SinkStep &step) {
    step.bz_result = BZ_DATA_ERROR;
    switch (ZSTD_getErrorCode(zstd_error)) {
    case ZSTD_error_prefix_unknown:
        step.consumed = 0;
        step.bz_result = BZ_DATA_ERROR_MAGIC;
        if (start_frame()) return SinkEvent::NotBzip2;
        break;
    case ZSTD_error_checksum_wrong:
        discard();
        step.bz_result = BZ_STREAM_END;
        return SinkEvent::Mismatched;
    case ZSTD_error_dstSize_tooSmall:
        discard();
        return SinkEvent::BeyondSize;
    default:
        break;
    }
    discard();
    return SinkEvent::Damaged;
}

SinkEvent PatchSink::complete(SinkStep &step) {
    if (written_ != out_->size()) {
        discard();
        step.bz_result = BZ_DATA_ERROR;
        return SinkEvent::Damaged;
    }
    target_->hash(out_->data(), written_);
    // On disk before the rename, so that a failing disk is refused here rather
    // than found later in a file under the real name.
    if (written_ > 0 && ::msync(out_->data(), written_, MS_SYNC) != 0) {
        step.error = errno;
        discard();
        return SinkEvent::WriteError;
    }
    out_.reset();
    base_.reset();
    return target_->finish(step);
}

}  // namespace engine
