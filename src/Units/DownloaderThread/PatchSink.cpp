#include "PatchSink.h"

#include "Platform/Files.h"

// For ZSTD_d_stableOutBuffer and ZSTD_WINDOWLOG_MAX.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace engine {

namespace {

// Input handed to the decoder at a time. A block that only repeats the base is
// a dozen bytes long and makes 128 KiB, so a chunk as the network brings it
// could make most of the file in one call, and the hasher would have nothing
// to follow meanwhile; this many bytes make a few MiB at most.
constexpr std::size_t input_slice = 256;
// The hasher is woken for this much new content, and takes at most this much
// before it looks whether it should stop.
constexpr std::size_t hash_step = std::size_t{1} << 20;

}  // namespace

std::unique_ptr<PatchSink> PatchSink::open(std::string native_path, const File &entry,
                                           const std::string &base_native_path, std::uint64_t announced_size,
                                           int &error, platform::WriteBack *write_back,
                                           std::optional<Md5> base_digest) {
    // The staged file is made at its final size before a byte is decoded.
    if (entry.size < 0) {
        error = EINVAL;
        return nullptr;
    }
    std::unique_ptr<platform::MappedView> base;
    {
        // The view outlives the handle it was made from.
        platform::FileHandle base_file = platform::open_for_read(base_native_path);
        const std::int64_t base_size = base_file ? base_file.size() : -1;
        if (base_size >= 0) base = platform::MappedView::of(base_file, static_cast<std::size_t>(base_size), false);
        error = base ? 0 : errno;
        if (!base) return nullptr;
    }

    std::unique_ptr<StagedEntry> target = StagedEntry::open(std::move(native_path), entry, error, write_back);
    if (!target) return nullptr;
    const auto size = static_cast<std::size_t>(entry.size);
    // Writing to a page of a mapped file that the disk has no block for ends the
    // process with SIGBUS, so every block is reserved now, where a full disk is an error.
    if ((error = target->file().reserve(size)) != 0) return nullptr;
    std::unique_ptr<platform::MappedView> out = platform::MappedView::of(target->file(), size, true);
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
    sink->flushed_later_ = write_back != nullptr;
    if (!sink->start_frame()) {
        error = EINVAL;
        return nullptr;
    }
    try {
        sink->hasher_ = std::thread([raw = sink.get()] { raw->hash_behind(); });
    } catch (const std::system_error &) {
        // No thread to spare: the content is hashed once it is whole.
    }
    sink->expected_base_ = base_digest;
    if (base_digest) {
        try {
            sink->base_hasher_ = std::thread([raw = sink.get()] {
                protocol::Md5Hasher md5;
                const char *data = raw->base_->data();
                const std::size_t size = raw->base_->size();
                for (std::size_t at = 0; at < size; at += hash_step) {
                    if (raw->base_stopping_) return;
                    md5.update(data + at, std::min(hash_step, size - at));
                }
                raw->base_found_ = md5.finish();
            });
        } catch (const std::system_error &) {
            // No thread to spare: the base is hashed at the end.
        }
    }
    return sink;
}

PatchSink::PatchSink(std::unique_ptr<StagedEntry> target, std::unique_ptr<platform::MappedView> base,
                     std::unique_ptr<platform::MappedView> out,
                     ZSTD_DCtx *context)
    : target_(std::move(target)), base_(std::move(base)), out_(std::move(out)), context_(context) {}

PatchSink::~PatchSink() {
    discard();
    stop_hashing();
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
    // The hashers read the mappings that go now.
    stop_hashing();
    stop_base_hashing();
    out_.reset();
    base_.reset();
    target_->discard();
}

SinkStep PatchSink::feed(const char *data, std::size_t size) {
    SinkStep step;
    if (!target_->open()) {
        // The frame ended or the patch was given up: no byte belongs to it any more.
        step.bz_result = BZ_SEQUENCE_ERROR;
        step.event = SinkEvent::Damaged;
        return step;
    }
    std::size_t at = 0;
    for (;;) {
        ZSTD_inBuffer input{data, std::min(size, at + input_slice), at};
        // The same buffer every call, as ZSTD_d_stableOutBuffer demands.
        ZSTD_outBuffer output{out_->data(), out_->size(), written_};
        const std::size_t taken_before = input.pos, written_before = written_;
        const std::size_t result = ZSTD_decompressStream(context_, &output, &input);
        taken_ += input.pos - taken_before;
        written_ = output.pos;
        at = step.consumed = input.pos;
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
        if (written_ - published() >= hash_step) publish();
        if (at == size) {
            // The hasher catches up while the next chunk is on its way.
            publish();
            return step;
        }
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
    finish_hashing();
    // Decoded against another file than the one the patch was made from, the
    // content is another file, whatever its digest says.
    if (!base_as_expected()) {
        discard();
        step.bz_result = BZ_STREAM_END;
        return SinkEvent::Mismatched;
    }
    // A write-back pool flushes the file after the rename, as it does an
    // object's, and the run records nothing until it has; without one, the
    // file is on disk before the rename, so that a failing disk is refused
    // here rather than found later in a file under the real name.
    if (const int error = flushed_later_ ? 0 : out_->flush(written_)) {
        step.error = error;
        discard();
        return SinkEvent::WriteError;
    }
    out_.reset();
    base_.reset();
    return target_->finish(step);
}

std::size_t PatchSink::published() {
    const std::lock_guard lock(mutex_);
    return published_;
}

void PatchSink::publish() {
    {
        const std::lock_guard lock(mutex_);
        if (written_ == published_) return;
        published_ = written_;
    }
    more_.notify_one();
}

void PatchSink::hash_behind() {
    std::unique_lock lock(mutex_);
    for (;;) {
        more_.wait(lock, [this] { return stopping_ || hashed_ < published_; });
        if (stopping_) return;
        const std::size_t from = hashed_, length = std::min(published_ - hashed_, hash_step);
        lock.unlock();
        // Below `published_` the decoder only reads: these bytes are final.
        target_->hash(out_->data() + from, length);
        lock.lock();
        hashed_ = from + length;
        if (hashed_ == published_) caught_up_.notify_one();
    }
}

void PatchSink::finish_hashing() {
    publish();
    if (!hasher_.joinable()) {
        target_->hash(out_->data(), written_);
        return;
    }
    {
        std::unique_lock lock(mutex_);
        caught_up_.wait(lock, [this] { return hashed_ == published_; });
    }
    stop_hashing();
}

void PatchSink::stop_hashing() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    more_.notify_one();
    if (hasher_.joinable()) hasher_.join();
}

bool PatchSink::base_as_expected() {
    if (base_hasher_.joinable()) base_hasher_.join();
    if (!expected_base_) return true;
    if (!base_found_) {
        protocol::Md5Hasher md5;
        md5.update(base_->data(), base_->size());
        base_found_ = md5.finish();
    }
    return *base_found_ == *expected_base_;
}

void PatchSink::stop_base_hashing() {
    base_stopping_ = true;
    if (base_hasher_.joinable()) base_hasher_.join();
}

}  // namespace engine
