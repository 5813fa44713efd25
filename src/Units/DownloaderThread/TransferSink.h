#pragma once
// Where the compressed stream of one work-list entry goes: its target file, its
// decompressor and its digest, owned together and released together. Bytes go
// in; what happened comes out. The sink knows nothing of libcurl or the window.
// An object may come in any codec of the protocol's table; the first bytes of
// each entry's stream say which, since one batch answer may mix them.
//
// The new content is staged: written beside the target under a hidden name and
// renamed over the target only once its stream has ended with the listed digest.
// Until then the real file stays exactly as it was (a game that has it open
// keeps reading the old content), and a sink given up removes what it staged.
#include "File.h"
#include "Platform/FileHandle.h"
#include "Platform/WriteBack.h"

#include "Protocol/Codec.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

enum class SinkEvent {
    NeedMore,    // every byte was taken; the stream goes on in the next chunk
    Verified,    // the stream ended, the file matches its entry and is in place
    Mismatched,  // the stream ended and the file differs from its entry: the target is untouched
    NotBzip2,    // the bytes are no codec's stream (a server's text in place of one)
    Damaged,     // data that cannot be decoded, or data after the stream's end
    BeyondSize,  // the stream unpacks to more than the entry's listed size
    WriteError,  // the staged file refused bytes, or could not be put in place; `error` holds errno
};

struct SinkStep {
    SinkEvent event = SinkEvent::NeedMore;
    std::size_t consumed = 0;  // input bytes taken by this call
    int bz_result = BZ_OK;     // the decompressor's last result in bzip2's terms (another codec's failure is BZ_DATA_ERROR)
    int error = 0;             // errno of a write error
    std::size_t written = 0;   // of a write error: bytes of the failed step that reached the file
    std::size_t produced = 0;  // of a write error: bytes the failed step had to write
};

class EntryDigest;

// What every kind of sink writes into: the staged file beside an entry's
// target, the digest the new content must have, and the rename that puts it in
// place. Destroyed before it was put in place, it removes the staged file.
class StagedEntry {
public:
    // nullptr with `error` set to errno when the target cannot be replaced (a
    // folder, a file the player made read-only) or the staged file not created.
    // With `write_back`, the file reaches the disk in the background once it is
    // whole, and its folder is noted for the run's end.
    static std::unique_ptr<StagedEntry> open(std::string native_path, const File &entry, int &error,
                                             platform::WriteBack *write_back = nullptr);
    // The staged file an earlier transfer of `entry` left, cut to its first
    // `length` bytes (what it holds beyond them is not trusted) and read back
    // into the digest; the entry goes on from there. nullptr with `error` set as
    // for open (ENODATA when the file holds fewer bytes).
    static std::unique_ptr<StagedEntry> reopen(std::string native_path, const File &entry, std::uint64_t length,
                                               int &error, platform::WriteBack *write_back = nullptr);
    ~StagedEntry();
    StagedEntry(const StagedEntry &) = delete;
    StagedEntry &operator=(const StagedEntry &) = delete;

    // Closed once the entry was put in place or given up.
    platform::FileHandle &file() { return file_; }
    bool open() const { return static_cast<bool>(file_); }
    const std::string &path() const { return path_; }
    std::int64_t listed_size() const { return listed_size_; }
    // The new content, in order, as it is made.
    void hash(const void *data, std::size_t size);
    // The content is whole: Verified, in place, when it has the listed digests;
    // Mismatched, given up, when not (the strongest digest the entry carries decides); WriteError (errno in `step.error`, nothing
    // left staged) when the rename failed.
    SinkEvent finish(SinkStep &step);
    void discard();
    // Closes the staged file and leaves it where it is, for a later transfer to reopen.
    void leave();

private:
    StagedEntry(std::string native_path, std::string staged, platform::FileHandle file, const File &entry,
                unsigned mode, platform::WriteBack *write_back);
    // The staged file beside a target that may be replaced, opened by `open_staged`
    // (its path, the permission bits the file takes).
    using OpenStaged = std::function<platform::FileHandle(const std::string &, unsigned)>;
    static std::unique_ptr<StagedEntry> make(std::string native_path, const File &entry, int &error,
                                             platform::WriteBack *write_back, const OpenStaged &open_staged);

    std::string path_, staged_;
    platform::FileHandle file_;
    std::int64_t listed_size_;
    unsigned mode_;  // the permission bits the file takes
    bool created_with_mode_ = false;  // made now, with them (not left by an earlier run)
    std::unique_ptr<EntryDigest> digest_;
    platform::WriteBack *write_back_;
};

// What a transfer feeds an entry's bytes into: an object's stream (TransferSink)
// or a patch against the player's file (PatchSink).
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // Takes `data` until it is used up or the entry's content ends (then
    // `consumed` tells where the next entry's bytes begin).
    virtual SinkStep feed(const char *data, std::size_t size) = 0;
    // Bytes of this entry taken so far, and what they decoded to.
    virtual std::int64_t compressed_in() const = 0;
    virtual std::int64_t decoded_out() const = 0;
    virtual const std::string &path() const = 0;
    // What the entry's bytes are, for the player's words when they do not decode.
    virtual std::string_view codec() const = 0;
    // Gives up the staged content; the target stays as it was.
    virtual void discard() = 0;
};

class StreamDecoder;

// Where a zstd-frames object's stream stood at the end of a frame: its bytes
// taken so far, and the file's bytes they decoded to.
struct FrameEnd {
    std::uint64_t compressed = 0, decoded = 0;
    bool operator==(const FrameEnd &) const = default;
};

class TransferSink : public EntrySink {
public:
    // Starts the staged file of the target (see StagedEntry::open); the
    // decompressor comes with the stream's first bytes. With `frames` the
    // stream is a zstd-frames object, which ends with the file, not its first frame.
    static std::unique_ptr<TransferSink> open(std::string native_path, const File &entry, int &error,
                                              platform::WriteBack *write_back = nullptr, bool frames = false);
    // Goes on with a zstd-frames object from the end of one of its frames, in the
    // staged file an earlier transfer left (see StagedEntry::reopen): the next
    // bytes fed are those of the object after `from.compressed`.
    static std::unique_ptr<TransferSink> resume(std::string native_path, const File &entry, FrameEnd from,
                                                int &error, platform::WriteBack *write_back = nullptr);
    // The hidden name beside `native_path` under which its new content is staged.
    static std::string staged_path(const std::string &native_path);
    // A small file the run writes whole (data.dat, listtime.dat), staged and
    // renamed over its name like every target. 0, or the errno that stopped it
    // (the file then stays as it was).
    static int write_whole(const std::string &native_path, const void *data, std::size_t size);
    // True for a name (without folder) that only a staged file (or kept answer) has.
    static bool is_staged_name(std::string_view name);
    ~TransferSink() override;
    TransferSink(const TransferSink &) = delete;
    TransferSink &operator=(const TransferSink &) = delete;

    // Decompresses, hashes and writes `data` until it is used up or the entry's
    // stream ends (then `consumed` tells where the next entry's stream begins).
    // After NotBzip2 the stream starts afresh and the target stays open, so a
    // repeated answer can begin it again, in either format.
    SinkStep feed(const char *data, std::size_t size) override;

    std::int64_t compressed_in() const override;
    std::int64_t decoded_out() const override;
    const std::string &path() const override { return target_->path(); }
    std::string_view codec() const override { return codec_; }
    void discard() override { target_->discard(); }
    // Of a zstd-frames object: the end of its last frame that is in the staged
    // file (nothing before the first one).
    const FrameEnd &last_frame_end() const { return frame_end_; }
    // Leaves the staged file for a later transfer to go on from (see resume).
    void leave() { target_->leave(); }

private:
    TransferSink(std::unique_ptr<StagedEntry> target, bool frames);
    SinkStep decode(const char *data, std::size_t size);

    std::unique_ptr<StagedEntry> target_;
    bool frames_;
    std::unique_ptr<StreamDecoder> decoder_;  // none until the stream's first bytes name its format
    std::string magic_seen_;                  // those first bytes, while they are too few to tell
    FrameEnd frame_end_;
    // What the stream is (or, undecided, was asked for).
    std::string_view codec_ = protocol::row_of(protocol::base_codec).name;
    std::uint64_t taken_ = 0, made_ = 0;
    // Beyond this many bytes the stream is no honest object of the entry (none while the size is unlisted).
    std::optional<std::uint64_t> most_taken_;
};

}  // namespace engine
