#pragma once
// Where the bzip2 stream of one work-list entry goes: its target file, its
// decompressor and its digest, owned together and released together. Bytes go
// in; what happened comes out. The sink knows nothing of libcurl or the window.
//
// The new content is staged: written beside the target under a hidden name and
// renamed over the target only once its stream has ended with the listed digest.
// Until then the real file stays exactly as it was (a game that has it open
// keeps reading the old content), and a sink given up removes what it staged.
#include "file_utils.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class SinkEvent {
    NeedMore,    // every byte was taken; the stream goes on in the next chunk
    Verified,    // the stream ended, the file matches its entry and is in place
    Mismatched,  // the stream ended and the file differs from its entry: the target is untouched
    NotBzip2,    // the bytes are not bzip2 data (a server's text in place of a stream)
    Damaged,     // bzip2 data that cannot be decoded, or data after the stream's end
    BeyondSize,  // the stream unpacks to more than the entry's listed size
    WriteError,  // the staged file refused bytes, or could not be put in place; `error` holds errno
};

struct SinkStep {
    SinkEvent event = SinkEvent::NeedMore;
    std::size_t consumed = 0;  // input bytes taken by this call
    int bz_result = BZ_OK;     // the decompressor's last result
    int error = 0;             // errno of a write error
    std::size_t written = 0;   // of a write error: bytes of the failed step that reached the file
    std::size_t produced = 0;  // of a write error: bytes the failed step had to write
};

class TransferSink {
public:
    // Starts the staged file of the target, a fresh decompressor and digest.
    // nullptr with `error` set to errno when the target cannot be replaced (a
    // folder, a file the player made read-only) or the staged file not created.
    static std::unique_ptr<TransferSink> open(std::string native_path, const File &entry, int &error);
    // The hidden name beside `native_path` under which its new content is staged.
    static std::string staged_path(const std::string &native_path);
    // A small file the run writes whole (data.dat, listtime.dat), staged and
    // renamed over its name like every target. 0, or the errno that stopped it
    // (the file then stays as it was).
    static int write_whole(const std::string &native_path, const void *data, std::size_t size);
    // True for a name (without folder) that only a staged file (or kept answer) has.
    static bool is_staged_name(std::string_view name);
    ~TransferSink();
    TransferSink(const TransferSink &) = delete;
    TransferSink &operator=(const TransferSink &) = delete;

    // Decompresses, hashes and writes `data` until it is used up or the entry's
    // stream ends (then `consumed` tells where the next entry's stream begins).
    // After NotBzip2 the decompressor starts afresh and the target stays open, so
    // a repeated answer can begin the stream again.
    SinkStep feed(const char *data, std::size_t size);

    // Compressed bytes of this entry's stream taken so far, and what they decoded to.
    std::int64_t compressed_in() const;
    std::int64_t decoded_out() const;
    const std::string &path() const { return path_; }
    // Gives up the staged content; the target stays as it was.
    void discard();

private:
    TransferSink(std::string native_path, std::string staged, int fd, const File &entry);
    SinkEvent finish_stream(SinkStep &step);
    struct Decoder;
    struct Digest;

    std::string path_, staged_;
    int fd_;
    std::int64_t listed_size_;
    int execute_bits_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<Digest> digest_;
};
