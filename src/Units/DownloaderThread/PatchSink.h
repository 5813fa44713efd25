#pragma once
// Where a patch of one entry goes: a zstd frame made with the player's current
// file as its reference, decoded into the entry's new content. Bytes go in;
// what happened comes out, in the words of TransferSink.
//
// The new content is decoded straight into the staged file, mapped in memory at
// its listed size, and the current file is mapped read-only as the reference:
// the window of a patch covers the whole file, and kept this way it costs file
// pages, not the launcher's own memory, even for a file of hundreds of MiB. The
// current file is only ever read; the staged file takes the target's name once
// its digests are the listed ones.
//
// The new content's digest is taken by a second thread that follows the
// decoder through the mapped file: hashing is most of the CPU a patch costs
// (SHA-256 of 256 MiB takes longer than decoding it), and done after the
// decoding it was a second pass that the run waited for.
#include "TransferSink.h"

#include <condition_variable>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct ZSTD_DCtx_s;

namespace engine {

class PatchSink : public EntrySink {
public:
    // Maps `base_native_path` (the file the patch was made against; the caller
    // has checked its digest) and starts the target's staged file at the entry's
    // listed size. nullptr with `error` set to errno when the target cannot be
    // replaced, the base cannot be read, or the staged file not made that big
    // (ENOSPC, EFBIG: refused here, before any byte is decoded); EINVAL for an
    // entry without a listed size.
    // The patch ends within `announced_size` bytes (what the list said of it) or is damaged.
    // With `base_digest` the caller has not checked the base: it is hashed
    // beside the decoding, and the new content is Mismatched unless the base
    // had that digest.
    static std::unique_ptr<PatchSink> open(std::string native_path, const File &entry,
                                           const std::string &base_native_path, std::uint64_t announced_size,
                                           int &error, platform::WriteBack *write_back = nullptr,
                                           std::optional<Md5> base_digest = std::nullopt);
    ~PatchSink() override;
    PatchSink(const PatchSink &) = delete;
    PatchSink &operator=(const PatchSink &) = delete;

    // Decodes `data` until it is used up (NeedMore) or the frame ends; then the
    // content must be exactly the listed size (else Damaged) and have the listed
    // digests: Verified, in place, or Mismatched, given up. A frame whose own
    // checksum disagrees is Mismatched too: decoded against another base, it
    // made another file. Damaged and BeyondSize give the staged file up at once.
    // NotBzip2 when the bytes are no zstd frame (a server's text): the patch
    // then starts afresh, as TransferSink does. `consumed` tells where the
    // frame ended; a patch comes alone, so anything after it is the caller's
    // to refuse.
    SinkStep feed(const char *data, std::size_t size) override;

    std::int64_t compressed_in() const override { return static_cast<std::int64_t>(taken_); }
    std::int64_t decoded_out() const override;
    const std::string &path() const override { return target_->path(); }
    std::string_view codec() const override { return "patch"; }
    // Gives up the staged content; the target stays as it was.
    void discard() override;

private:
    PatchSink(std::unique_ptr<StagedEntry> target, std::unique_ptr<platform::MappedView> base,
              std::unique_ptr<platform::MappedView> out, ZSTD_DCtx_s *context);
    bool start_frame();
    SinkEvent refused(std::size_t zstd_error, SinkStep &step);
    SinkEvent complete(SinkStep &step);
    // Lets the hasher go on up to `written_`, which the decoder never writes below again.
    void publish();
    std::size_t published();
    // The hasher's work: the decoded bytes, in order, as they come.
    void hash_behind();
    // Waits until the hasher has taken every published byte, then ends it.
    void finish_hashing();
    // Ends the hasher at once, wherever it is (the content is given up).
    void stop_hashing();
    // Whether the base has the digest the caller expected of it (waits for its hasher).
    bool base_as_expected();
    void stop_base_hashing();

    std::unique_ptr<StagedEntry> target_;
    std::unique_ptr<platform::MappedView> base_, out_;
    ZSTD_DCtx_s *context_;
    std::size_t written_ = 0;  // decoded bytes in `out_`, as the decoder last reported them
    std::uint64_t taken_ = 0;
    std::uint64_t most_taken_ = 0;  // the announced size: no honest patch is longer
    bool flushed_later_ = false;    // a write-back pool makes the file durable, not the sink

    std::mutex mutex_;
    std::condition_variable more_, caught_up_;
    std::size_t published_ = 0;  // bytes the hasher may take (guarded by mutex_)
    std::size_t hashed_ = 0;     // bytes it took (guarded by mutex_)
    bool stopping_ = false;      // guarded by mutex_
    std::thread hasher_;

    // The base's own digest, taken beside the decoding when the caller expects one.
    std::optional<Md5> expected_base_;
    std::optional<Md5> base_found_;  // once the base hasher has read it all
    std::atomic<bool> base_stopping_{false};
    std::thread base_hasher_;
};

}  // namespace engine
