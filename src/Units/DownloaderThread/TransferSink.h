#pragma once
// Where the bzip2 stream of one work-list entry goes: its target file, its
// decompressor and its digest, owned together and released together. Bytes go
// in; what happened comes out. The sink knows nothing of libcurl or the window.
#include "file_utils.h"

#include <bzlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class SinkEvent {
    NeedMore,    // every byte was taken; the stream goes on in the next chunk
    Verified,    // the stream ended and the file matches its entry
    Mismatched,  // the stream ended and the file differs from its entry
    NotBzip2,    // the bytes are not bzip2 data (a server's text in place of a stream)
    Damaged,     // bzip2 data that cannot be decoded, or data after the stream's end
    BeyondSize,  // the stream unpacks to more than the entry's listed size
    WriteError,  // the target refused bytes; `error` holds errno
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
    // Creates (or truncates) the target and starts a fresh decompressor and digest.
    // nullptr with `error` set to errno when the target cannot be created.
    static std::unique_ptr<TransferSink> open(std::string native_path, const File &entry, int &error);
    ~TransferSink();
    TransferSink(const TransferSink &) = delete;
    TransferSink &operator=(const TransferSink &) = delete;

    // Decompresses, hashes and writes `data` until it is used up or the entry's
    // stream ends (then `consumed` tells where the next entry's stream begins).
    // After NotBzip2 the decompressor starts afresh and the target stays open, so
    // a repeated answer can begin the stream again.
    SinkStep feed(const char *data, std::size_t size);

    // Compressed bytes of this entry's stream taken so far.
    std::int64_t compressed_in() const;
    const std::string &path() const { return path_; }
    // Closes the target and removes it: a damaged or unbounded stream must leave
    // nothing that looks like a file.
    void discard();

private:
    TransferSink(std::string native_path, int fd, const File &entry);
    struct Decoder;
    struct Digest;

    std::string path_;
    int fd_;
    std::int64_t listed_size_;
    Md5 listed_hash_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<Digest> digest_;
};
