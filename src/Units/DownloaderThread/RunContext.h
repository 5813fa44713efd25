#pragma once
// The working parts of one run, shared by its steps (list, self-update, check,
// download phase): the options, the state a front end reads as snapshots, the
// notices waiting for the player, and whether the run has been told to stop.
// Internal to the engine; front ends see engine::Run.
#include "DownloaderThread.h"
#include "LauncherKind.h"
#include "Mirrors.h"
#include "Platform/GeneralError.h"
#include "Platform/WriteBack.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace engine {

using RunOutcome = Outcome;

class RunContext {
public:
    explicit RunContext(RunOptions options);

    RunOptions settings;
    // The servers the run may fetch from, the base address first.
    MirrorSet mirrors;
    // The server the list came from (UTF-8, ending in "/"), and its place in
    // `mirrors`: the list's signature and the new launcher come from it too.
    std::string base;
    std::size_t server = 0;
    // The files the run put in place, on their way to the disk: the run waits
    // for them before it records its work in data.dat.
    platform::WriteBack written;
    // True once the run should stop; asked by every request and by the check.
    std::function<bool()> cancelled = [] { return false; };
    // Nanoseconds of the run's clock.
    std::int64_t now() const { return settings.clock(); }
    static constexpr std::int64_t tick_frequency = 1000000000;

    // --- the state, as front ends read it ---
    // Changes the state under the run's lock: several transfers report at once,
    // and a change that reads shared figures and shows them is one step (so the
    // bars never step back). `change` must not call back into the context.
    void update(const std::function<void(Snapshot &)> &change);
    // Shorthands of the steps.
    void set_status(int index, std::u16string argument = {}, bool shown = true);
    void hide_status();  // the line is emptied, its index stays
    Snapshot snapshot() const;
    bool finished() const;
    void wait_for_notice(std::chrono::milliseconds timeout) const;
    std::vector<StatusEntry> status_lines(std::uint64_t after) const;
    // Each request as it ends (from any worker), for front ends that show them.
    void journal_request(RequestEntry entry);
    std::vector<RequestEntry> requests(std::uint64_t after) const;

    // --- notices ---
    // Queues the notice and, when the run waits for the player, waits until it
    // is acknowledged (or the run is cancelled). The last one is the result's error.
    void tell(Notice notice);
    // The run has failed: the status says so ("Could not update files") and the
    // figures of what was being tried go, before the player reads why.
    void fail_with(std::optional<Notice> why);
    std::optional<Notice> take_notice();
    void acknowledge();
    // Wakes a run waiting for the player: it is being cancelled.
    void wake();
    const std::optional<Notice> &last_notice() const { return last_notice_; }

    RunResult result;

private:
    void changed_locked();
    // A notice waits or the run has finished: a front end waiting for either looks now.
    void tell_front_end();

    mutable std::mutex mutex_;
    std::condition_variable acknowledged_changed_;
    // Apart from the state's lock, so that a chunk's change never wakes anybody.
    mutable std::mutex notice_mutex_;
    mutable std::condition_variable noticed_;
    std::uint64_t news_ = 0;
    mutable std::uint64_t seen_news_ = 0;
    Snapshot state_;
    StatusLine journaled_;
    std::deque<StatusEntry> journal_;
    std::deque<RequestEntry> requests_;
    std::uint64_t request_count_ = 0;
    std::deque<Notice> notices_;
    std::uint64_t told_ = 0, acknowledged_ = 0;
    std::optional<Notice> last_notice_;
};

// The outcome of a step that can fail: true, or false once the player has been told.
struct StepResult {
    enum class Kind { Done, Failed, Cancelled } kind = Kind::Done;
    bool ok() const { return kind == Kind::Done; }
};

class TransferSession;

// --- the steps of a run ---
// The update list into the work list and the self entry (the one that describes
// a launcher of the reading's kind). Bad data raises EngineError.
struct ListReading {
    stamped::LauncherKind kind = stamped::LauncherKind::Window;  // whose self entry to read
    bool strong_digests = false;               // a signed list: every file must carry its SHA-256
};
// What the list says of the tree as a whole.
struct ListFacts {
    bool batches = true;  // false: the host has no batch endpoint, every object comes by GET
};
// Told what a list reading has to say: warnings go on, a refusal ends the reading.
using Tell = std::function<void(Notice)>;
// False once `tell` has been given why the list was refused.
bool parse_file_list(std::string_view text, std::vector<File> &files, File &self_entry, const ListReading &reading = {},
                     ListFacts *facts = nullptr, const Tell &tell = {});
// Reduces the work list to what needs a transfer (closed by an end marker) and
// returns the sum of those entries' sizes.
std::int64_t check_files(RunContext &run, std::vector<File> &files, int mode, double lastUpdate);
bool create_folders(RunContext &run, const std::vector<File> &files);
// The transfers of the work list, several at once.
StepResult download_phase(RunContext &run, std::vector<File> &files, std::int64_t total, bool batches = true);
enum class SelfUpdateResult { Current, Started, Failed };
SelfUpdateResult self_update(RunContext &run, TransferSession &transfer, const File &self_entry);
// Removes the launcher that a replacement set aside (see platform::renames_running_program).
void remove_set_aside_launcher();
void big_entries_first(std::vector<File> &files);
const File *newest_timestamp(const std::vector<File> &files);

// After a batch request failed: send it again from the current entry when the
// server answered with text there for the first time.
bool ask_again(int bz_result, const std::u16string &current_path, const std::u16string &retried_path);

// A failed system call as the player is told of it: the number as the caption,
// the fixed text, then the system's words.
Notice system_error_notice(std::u16string text, int error, NoticeIcon icon);
// 0, or the errno that kept the file from being read.
int file_digest(const std::u16string &path, Md5 &digest);
// Whether the file is the entry's by the strongest digest the entry carries;
// 0, or the errno that kept the file from being read.
int file_matches(const std::u16string &path, const File &entry, bool &matches);
bool file_digest_native(const std::string &native_path, Md5 &digest);
std::string compress_list(const std::string &names);
// The replacement script of a self-update (sh), run from the launcher's folder.
// The new launcher waits as "<self path>.new" and is put in place only while it
// still has the digest that was verified.
std::string update_script(const std::string &running_name, const std::u16string &self_path, int pid,
                          const std::string &verified_md5);

}  // namespace engine
