#include "TransferSink.h"

#include "Decoders.h"
#include "EntryDigest.h"

#include "Platform/Files.h"
#include "Protocol/Digest.h"
#include "Protocol/LauncherState.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace engine {

std::unique_ptr<StagedEntry> StagedEntry::make(std::string native_path, const File &entry, int &error,
                                               platform::WriteBack *write_back, const OpenStaged &open_staged) {
    // The permission bits are taken now, so that putting the file in place
    // costs no more lookups of its name than the rename.
    unsigned mode = 0;
    if ((error = platform::replaceable(native_path, entry.execute_bits, mode)) != 0) return nullptr;
    std::string staged = TransferSink::staged_path(native_path);
    platform::FileHandle file = open_staged(staged, mode);
    if (!file) {
        error = errno;
        return nullptr;
    }
    return std::unique_ptr<StagedEntry>(
        new StagedEntry(std::move(native_path), std::move(staged), std::move(file), entry, mode, write_back));
}

std::unique_ptr<StagedEntry> StagedEntry::open(std::string native_path, const File &entry, int &error,
                                               platform::WriteBack *write_back) {
    // Made with the bits it takes: for most files nothing is left to set at the end.
    std::unique_ptr<StagedEntry> target =
        make(std::move(native_path), entry, error, write_back,
             [](const std::string &staged, unsigned mode) { return platform::create_staged(staged, mode); });
    if (target) target->created_with_mode_ = true;
    return target;
}

std::unique_ptr<StagedEntry> StagedEntry::reopen(std::string native_path, const File &entry, std::uint64_t length,
                                                 int &error, platform::WriteBack *write_back) {
    std::unique_ptr<StagedEntry> target =
        make(std::move(native_path), entry, error, write_back,
             [length](const std::string &staged, unsigned) { return platform::reopen_staged(staged, length); });
    if (!target) return nullptr;
    // Read back, not trusted: the digest at the end covers these bytes too.
    constexpr std::size_t piece = std::size_t{1} << 20;
    const std::unique_ptr<char[]> buffer(new char[piece]);
    for (std::uint64_t at = 0; at < length;) {
        const std::int64_t got =
            target->file_.read_at(buffer.get(), static_cast<std::size_t>(std::min<std::uint64_t>(piece, length - at)), at);
        if (got <= 0) {
            error = got < 0 ? errno : ENODATA;
            return nullptr;
        }
        target->hash(buffer.get(), static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
    return target;
}

StagedEntry::StagedEntry(std::string native_path, std::string staged, platform::FileHandle file, const File &entry,
                         unsigned mode, platform::WriteBack *write_back)
    : path_(std::move(native_path)), staged_(std::move(staged)), file_(std::move(file)), listed_size_(entry.size),
      mode_(mode), digest_(std::make_unique<EntryDigest>(entry)), write_back_(write_back) {}

StagedEntry::~StagedEntry() { discard(); }

void StagedEntry::hash(const void *data, std::size_t size) { digest_->update(data, size); }

void StagedEntry::discard() {
    if (!file_) return;
    file_.close();
    platform::remove_file(staged_);
}

void StagedEntry::leave() { file_.close(); }

// The file goes in place only when it is the listed one.
SinkEvent StagedEntry::finish(SinkStep &step) {
    if (!digest_->matches()) {
        discard();
        return SinkEvent::Mismatched;
    }
    if (!created_with_mode_ || !platform::created_with(mode_)) file_.set_mode(mode_);
    // The rename need not wait for the flush: the run records nothing before
    // every flush and the folders' own are done.
    if (write_back_)
        write_back_->flush(std::move(file_));
    else
        file_.close();
    if (int error = platform::put_in_place(staged_, path_)) {
        platform::remove_file(staged_);
        step.error = error;
        return SinkEvent::WriteError;
    }
    if (write_back_) write_back_->renamed(path_);
    return SinkEvent::Verified;
}

std::string TransferSink::staged_path(const std::string &native_path) {
    return protocol::launcher_state::beside(native_path, protocol::launcher_state::staged_suffix);
}

int TransferSink::write_whole(const std::string &native_path, const void *data, std::size_t size) {
    const std::string staged = staged_path(native_path);
    platform::FileHandle file = platform::create_staged(staged);
    if (!file) return errno;
    const bool written = file.write_all(data, size);
    int error = written ? 0 : errno;
    file.close();
    if (written) error = platform::replace_with_staged(staged, native_path);
    if (error) platform::remove_file(staged);
    return error;
}

bool TransferSink::is_staged_name(std::string_view name) { return protocol::launcher_state::is_kept_beside(name); }

std::unique_ptr<TransferSink> TransferSink::open(std::string native_path, const File &entry, int &error,
                                                 platform::WriteBack *write_back, bool frames) {
    std::unique_ptr<StagedEntry> target = StagedEntry::open(std::move(native_path), entry, error, write_back);
    if (!target) return nullptr;
    return std::unique_ptr<TransferSink>(new TransferSink(std::move(target), frames));
}

std::unique_ptr<TransferSink> TransferSink::resume(std::string native_path, const File &entry, FrameEnd from,
                                                   int &error, platform::WriteBack *write_back) {
    std::unique_ptr<StagedEntry> target =
        StagedEntry::reopen(std::move(native_path), entry, from.decoded, error, write_back);
    if (!target) return nullptr;
    std::unique_ptr<TransferSink> sink(new TransferSink(std::move(target), true));
    // The next frame starts with its magic like the first: only the counts go on.
    sink->taken_ = from.compressed;
    sink->made_ = from.decoded;
    sink->frame_end_ = from;
    return sink;
}

TransferSink::TransferSink(std::unique_ptr<StagedEntry> target, bool frames)
    : target_(std::move(target)), frames_(frames) {}

TransferSink::~TransferSink() = default;

// The magic bytes seen so far count as taken: they reach the decoder first once it is chosen.
std::int64_t TransferSink::compressed_in() const { return static_cast<std::int64_t>(taken_ + magic_seen_.size()); }

std::int64_t TransferSink::decoded_out() const { return static_cast<std::int64_t>(made_); }

SinkStep TransferSink::feed(const char *data, std::size_t size) {
    if (decoder_) return decode(data, size);
    // A chunk may end inside the magic: its first bytes wait here for the rest.
    const std::size_t looked = std::min(size, protocol::longest_magic() - magic_seen_.size());
    const std::string head = magic_seen_ + std::string(data, looked);
    SinkStep step;
    const protocol::StreamStart start = protocol::stream_start(head);
    switch (start.verdict) {
    case protocol::StreamStart::Verdict::undecided:
        magic_seen_ = head;
        step.consumed = looked;
        return step;
    case protocol::StreamStart::Verdict::unknown:
        magic_seen_.clear();
        step.bz_result = BZ_DATA_ERROR_MAGIC;
        step.event = SinkEvent::NotBzip2;
        return step;
    case protocol::StreamStart::Verdict::known:
        // A resumed object's decoder starts at a frame with part of the file written.
        decoder_ = make_decoder(start.codec,
                                target_->listed_size() < 0 ? target_->listed_size()
                                                           : target_->listed_size() - static_cast<std::int64_t>(made_),
                                frames_);
        codec_ = protocol::row_of(start.codec).name;
        if (target_->listed_size() >= 0)
            most_taken_ = most_compressed_size(start.codec, static_cast<std::uint64_t>(target_->listed_size()), frames_);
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
    SinkStep step;
    std::size_t at = 0;
    // Output can wait in the decoder after the last input byte went in.
    bool more = false;
    while (at < size || more) {
        const std::size_t before = at;
        const StreamDecoder::Step d = decoder_->decode(data + at, size - at);
        at += d.used;
        taken_ += d.used;
        made_ += d.made;
        if (most_taken_ && taken_ > *most_taken_) {
            step.consumed = at;
            step.bz_result = BZ_DATA_ERROR;
            step.event = SinkEvent::Damaged;
            return step;
        }
        more = d.more;
        step.consumed = at;
        step.bz_result = d.bz_result;
        const bool decoded = d.state == StreamDecoder::State::Going || d.state == StreamDecoder::State::FrameEnded ||
                             d.state == StreamDecoder::State::Ended;
        // A negative size (a launcher listed without one) gives no bound. Stopping
        // at the listed size keeps a broken server from filling the player's disk.
        if (d.state == StreamDecoder::State::Overflow ||
            (decoded && target_->listed_size() >= 0 && made_ > static_cast<std::uint64_t>(target_->listed_size()))) {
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
        target_->hash(d.out, d.made);
        if (!target_->file().write_all(d.out, d.made, &step.written)) {
            step.error = errno;
            step.produced = d.made;
            step.event = SinkEvent::WriteError;
            return step;
        }
        if (d.state == StreamDecoder::State::FrameEnded) frame_end_ = {taken_, made_};
        if (d.state == StreamDecoder::State::Ended) {
            step.event = target_->finish(step);
            return step;
        }
    }
    step.event = SinkEvent::NeedMore;
    return step;
}

}  // namespace engine
