#pragma once
// The bytes of a run's requests: the update list into memory, and bzip2 streams
// into the entries of a work list, one TransferSink per entry, moving from entry
// to entry at the end of each stream. libcurl calls the three callbacks with the
// session as their user pointer.
#include "ResumeFile.h"
#include "RunContext.h"
#include "PatchSink.h"
#include "Engine/RateWindow.h"
#include "TransferSink.h"

#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// What the transfers of one phase share: the bytes written (the total bar),
// the bytes received (the speed), which entry each is writing, and which of
// them failed first. The others then stop without a word of their own: the
// player hears of one failure.
class PhaseProgress {
public:
    explicit PhaseProgress(std::int64_t total) : total_(total) {}
    std::int64_t total() const { return total_; }
    std::int64_t received() const { return received_; }
    void add(std::int64_t bytes) { received_ += bytes; }
    // True for the worker that failed first (every time it asks), false for the others.
    bool claim_failure(int worker);
    // True once a worker other than `worker` has failed.
    bool stopped_for(int worker) const {
        const int failing = failing_;
        return failing != -1 && failing != worker;
    }
    // True once per phase: its first target shows the transfer labels.
    bool first_start() { return !started_.exchange(true); }
    // Read and written while the run's state is held: when the speed was last shown;
    // the bytes of finished entries; what each transfer is writing, and which
    // one the status line and the file bar follow (the one that started last,
    // and once it is done, one still going: never a file already in place).
    std::int64_t last_tick = 0;
    std::int64_t finished_bytes = 0, finished_files = 0, shown_total = 0;
    struct Fetching {
        std::u16string path;
        std::int64_t size = 0, written = 0;
    };
    std::map<int, Fetching> fetching;
    bool rows_changed = true;  // `fetching` gained or lost a transfer since the rows were shown
    int shown = -1;
    RateWindow time_left{time_left_window_ns};
    RateWindow wire_speed{speed_window_ns};  // of the bytes as they come over the wire
    // Bytes written of the phase: finished entries and what is in flight. Never
    // less than what was shown already (a retried entry starts again from 0).
    std::int64_t written();
    // The snapshot's figures of the phase, as they are now.
    void show(Snapshot &s, std::int64_t now);

private:
    std::int64_t total_;
    std::atomic<std::int64_t> received_{0};
    std::atomic<int> failing_{-1};
    std::atomic<bool> started_{false};
};

class TransferSession {
public:
    explicit TransferSession(RunContext &run) : run_(run) {}

    // --- the list ---
    // `shown_max`: the total bar's maximum, kept when no length is announced.
    // The list's bytes go to `take` as they arrive, decoded.
    using ListBytes = std::function<void(std::string_view)>;
    void begin_list(std::int64_t shown_max, ListBytes take);
    // After the list's request: what `take` threw, which stopped the transfer, is thrown again here.
    void end_list();
    // Progress of the list's answer: `got` bytes arrived as the server sent them.
    void list_received(std::int64_t got);
    // A list beyond this is not an update list but a server gone wrong. Read as
    // it arrives, a list costs memory by the entries it names, not by its text:
    // this is over a million entries as packsmith writes them (about 190 bytes each).
    static constexpr std::int64_t list_limit = std::int64_t{256} << 20;

    // --- files ---
    // A phase over `work` (closed by an end marker): its first entry is next, and
    // nothing has been received. Paths are relative to `folder` (native, ending in
    // "/"), or to the working folder when it is empty.
    void begin(std::vector<File> &work, std::int64_t total, std::string folder = {});
    // The same for the launcher's replacement, which is always written as
    // "<path>.new" and so never over a file of the folder.
    void begin_self(std::vector<File> &work, std::int64_t total, std::string folder);
    // After begin: this session is `worker` of a phase that several share. Only
    // the one holding the phase's first entry (`opens_phase`) treats it as such.
    void share_phase(std::shared_ptr<PhaseProgress> phase, int worker, bool opens_phase);
    // A failure of this session that the player is to hear of; false when
    // another transfer of the phase failed first (this one is being stopped).
    bool claim_failure() { return phase_->claim_failure(worker_); }
    // Whether the player is told of a failure of this session: not of a patch's, nor a stopped one's.
    bool tells_failure() { return patch_base_.empty() && claim_failure(); }
    // The player has been told why this session failed: the phase says no more.
    bool told_failure() const { return told_failure_; }
    // Another transfer of the phase failed: this one stops, and says nothing more.
    bool phase_stopping() const { return phase_->stopped_for(worker_); }
    // Before each request: nothing of it has been decompressed yet, and it brings
    // no zstd-frames object unless asked to (ask_frames).
    void begin_request() {
        bz_result_ = 0;
        frames_ = false;
    }
    std::size_t current() const { return current_; }
    const File &current_entry() const { return (*work_)[current_]; }
    // True once every entry of the phase has been written.
    bool at_end() const { return current_ >= work_->size() || (*work_)[current_].size == 0; }
    int bz_result() const { return bz_result_; }
    // The last answer of the server that was not bzip2 data (a "Missing" report).
    const std::u16string &server_text() const { return server_text_; }
    bool hash_mismatch() const { return hash_mismatch_; }
    // After a failed request: give up what was staged; the target stays as it was.
    void abort_target();

    // --- a patch in place of the object ---
    // The current entry's next request brings a patch against the player's
    // file at `base_native` until end_patch. Its digest is the patch's base, or,
    // when not checked yet, must be `base_digest` for the new file to count.
    void begin_patch(std::string base_native, std::uint64_t announced_size,
                     std::optional<Md5> base_digest = std::nullopt) {
        patch_base_ = std::move(base_native);
        patch_size_ = announced_size;
        patch_base_digest_ = base_digest;
    }
    void end_patch() {
        abort_target();
        patch_base_.clear();
    }

    // --- resuming a big entry ---
    // Where the current entry is written (its native path).
    std::string current_target() const;
    // Whether the current entry's next request brings its zstd-frames object,
    // which is kept as frames written rather than as the bytes that came.
    void ask_frames(bool frames) { frames_ = frames; }
    // Keeps this request's answer for a later resume (once the server has named
    // its validator), or, with `kept`, goes on with what an earlier one kept:
    // those bytes are fed through the decoder again first, or the frames kept in
    // the staged file are read back. False when they could not be read; the
    // entry is then fetched from its beginning.
    bool keep_answer(const std::optional<ResumeFile::Kept> &kept);
    // The resumed stream did not decode to the listed file: fetch it from byte 0.
    bool resume_spoiled() const { return resume_spoiled_; }

    friend std::size_t header_callback(char *, std::size_t, std::size_t, void *);
    friend std::size_t list_write_callback(char *, std::size_t, std::size_t, void *);
    friend std::size_t file_write_callback(char *, std::size_t, std::size_t, void *);
    friend std::size_t object_header_callback(char *, std::size_t, std::size_t, void *);

private:
    // Forgets what a big entry's answer brought, on disk too: it is complete, or known bad.
    void drop_kept();
    // Whether the staged file is what is kept: a zstd-frames object's, with its frames noted.
    bool keeps_staged() const { return frames_ && (keeper_ || resuming_); }
    // Goes on from the frames an earlier transfer left in the staged file.
    bool reopen_frames(const FrameEnd &kept);
    // Feeds the kept bytes of the answer through the decoder again.
    bool refeed_kept();
    // Notes the frames of a zstd-frames object that reached the staged file since the last note.
    void note_frames();
    File &entry() { return (*work_)[current_]; }
    std::string native(const std::u16string &path) const;
    // Where an entry is written: beside the launcher for its own file.
    std::u16string target_of(const File &entry) const;
    bool open_first_target();
    bool open_next_target();
    bool open_target(const std::u16string &path, int &error);
    // False, with the player told, when the target's file system has less than `need` bytes free.
    bool has_room(const std::string &target, std::int64_t need);
    void report_entry_start();
    // This transfer has nothing more in flight.
    void report_idle();
    bool finish_entry(SinkEvent event);
    // Damaged data: the player hears what the server sent and which codec failed.
    // `why`: the message that says what was wrong with the `codec` data.
    std::size_t fail(const char *data, std::size_t n, int why, std::string_view codec);
    // The player hears of a failure of this session (once, and not of a patch's).
    void tell(Notice notice);
    void report_chunk();
    // Decompresses, hashes and writes bytes of the answer (or of what was kept).
    std::size_t take(const char *data, std::size_t n);

    RunContext &run_;
    ListBytes list_bytes_;
    std::int64_t list_taken_ = 0;
    std::exception_ptr list_failure_;
    std::int64_t list_length_ = 0, list_shown_ = 0;
    std::vector<File> *work_ = nullptr;
    std::string folder_;
    // The free bytes last read for a folder, and what this transfer claimed there since.
    struct {
        std::string folder;
        std::int64_t free = -1, claimed = 0;
    } room_;
    std::size_t current_ = 0;
    std::unique_ptr<EntrySink> sink_;
    // While a patch is fetched: the player's file it applies to. Its failures
    // are nobody's to hear of: the whole object is fetched after it.
    std::string patch_base_;
    std::uint64_t patch_size_ = 0;  // what the list announced of the patch
    std::optional<Md5> patch_base_digest_;  // what the base must be, when not checked before
    int bz_result_ = 0;
    std::u16string server_text_;
    bool hash_mismatch_ = false;
    bool self_phase_ = false;
    std::u16string own_name_;  // the launcher's own file name, which no ordinary entry writes over
    // Resuming: the kept answer of the current big entry, and the server's validator.
    bool keeping_ = false, resuming_ = false, resume_spoiled_ = false;
    bool told_failure_ = false;
    std::string validator_, keep_target_;
    std::int64_t answer_length_ = 0;  // the Content-Length of a big entry's answer
    std::unique_ptr<ResumeFile> keeper_;
    bool frames_ = false;
    FrameEnd noted_;  // the last frame end in the resume file
    std::shared_ptr<PhaseProgress> phase_ = std::make_shared<PhaseProgress>(0);
    int worker_ = 0;
    bool opens_phase_ = true;
    std::int64_t received_ = 0;  // by this session in its phase
    std::int64_t last_tick_ = 0;  // of the list's speed
};

std::size_t header_callback(char *data, std::size_t size, std::size_t count, void *session);
std::size_t list_write_callback(char *data, std::size_t size, std::size_t count, void *session);
std::size_t file_write_callback(char *data, std::size_t size, std::size_t count, void *session);
// For an object's own request: notes the validator (ETag or Last-Modified) a resume needs.
std::size_t object_header_callback(char *data, std::size_t size, std::size_t count, void *session);

}  // namespace engine
