#pragma once
// The compressed bytes of a big entry's transfer, kept beside its target while
// they arrive, so that a transfer cut short (a lost connection, the launcher
// closed or killed) goes on from where it stopped instead of from byte 0.
//
// One file, ".<name>.update-resume": a header line naming the entry (digest and
// size) and the server's validator of the object (ETag or Last-Modified), then
// the object's bytes as they came. The same digest does not mean the same
// compressed bytes, so the validator goes back to the server with the Range.
//
// A zstd-frames object needs no second copy: its frames decode on their own, so
// the staged file itself is what is kept. Its resume file has a header line of
// another kind and then, for each frame written whole to the staged file, a line
// "COMPRESSED DECODED": the object's bytes up to the frame's end and the file's.
#include "File.h"
#include "TransferSink.h"
#include "Platform/FileHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class ResumeFile {
public:
    static std::string path_for(const std::string &native_target);

    // What an earlier transfer of `entry` kept, when it is of this very entry;
    // anything else there is removed.
    struct Kept {
        std::string validator;
        std::int64_t bytes = 0;  // of the object, from its first
        // Of a zstd-frames object: the last frame end noted (`bytes` is its compressed figure).
        std::optional<FrameEnd> frames;
    };
    static std::optional<Kept> find(const std::string &native_target, const File &entry);
    // Reads the kept object bytes in pieces, for feeding them through the decoder
    // again; `piece` returns false to stop. False when the file could not be read.
    static bool read_kept(const std::string &native_target, const std::function<bool(const char *, std::size_t)> &piece);

    // Starts keeping afresh (nullptr when the file cannot be made: then nothing is kept).
    static std::unique_ptr<ResumeFile> start(const std::string &native_target, const File &entry,
                                             const std::string &validator);
    // The same for a zstd-frames object, whose frame ends are noted instead (see mark).
    static std::unique_ptr<ResumeFile> start_frames(const std::string &native_target, const File &entry,
                                                    const std::string &validator);
    // Goes on with what `find` found.
    static std::unique_ptr<ResumeFile> append(const std::string &native_target);
    ~ResumeFile();
    ResumeFile(const ResumeFile &) = delete;
    ResumeFile &operator=(const ResumeFile &) = delete;

    // False once a write failed: from then on nothing more is kept.
    bool keep(const char *data, std::size_t size);
    // A frame of a zstd-frames object is in the staged file, up to `end`.
    bool mark(const FrameEnd &end);
    static void remove(const std::string &native_target);

private:
    explicit ResumeFile(platform::FileHandle file) : file_(std::move(file)) {}
    static std::unique_ptr<ResumeFile> create(const std::string &native_target, const std::string &header,
                                              const std::string &validator);
    platform::FileHandle file_;
};

}  // namespace engine
