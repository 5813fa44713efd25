#pragma once
// The working parts of one run, shared by its steps (list, self-update, check,
// download phase): the settings, the reporting channel to the window, and whether
// the run has been told to stop. Internal to the engine; front ends see only
// TDownloaderThread.
#include "DownloaderThread.h"
#include "LauncherKind.h"

#include <functional>
#include <mutex>

class RunContext {
public:
    RunContext(const DownloadSettings &settings, ITaskbar **taskbar, double *stored_timestamp);

    DownloadSettings settings;
    ITaskbar **taskbar;
    double *stored_timestamp;
    std::int64_t tick_frequency;
    // True once the run should stop; asked by every request and by the check.
    std::function<bool()> cancelled = [] { return false; };

    // --- the reporting channel, carried onto the user-interface thread ---
    // Several transfers of a phase report at once: each call below holds the
    // channel for its whole length, and a caller that reads shared figures
    // and shows them holds it across both (so the bars never step back).
    std::unique_lock<std::recursive_mutex> hold_reporting() { return std::unique_lock(reporting_); }
    UiUpdate ui;
    bool controls_enabled = false;
    void apply_ui();
    // Shows what `changes` holds (a transfer's own pending changes) and clears it.
    void apply_ui(UiUpdate &changes);
    void apply_controls();
    void set_status_index(int index);
    void show_transfer_labels(bool visible);
    void set_taskbar_state(TaskbarState state);
    // Shows the box (the calling thread waits for it) and keeps its words for the result.
    void message_box(const std::u16string &text, const std::u16string &caption, platform::MsgIcon icon);
    const std::u16string &message(std::size_t i) const;
    // The words of the last box shown, for the run's result.
    const std::u16string &last_text() const { return last_text_; }
    const std::u16string &last_caption() const { return last_caption_; }

private:
    std::recursive_mutex reporting_;
    std::u16string last_text_, last_caption_;
};

// The outcome of a step that can fail: true, or false once the player has been told.
struct StepResult {
    enum class Kind { Done, Failed, Cancelled } kind = Kind::Done;
    bool ok() const { return kind == Kind::Done; }
};

class TransferSession;

// --- the steps of a run ---
// The update list into the file set and the self entry (the one that describes
// a launcher of the reading's kind); false after the player has been told why
// the list was refused. Bad data raises EngineError.
struct ListReading {
    LauncherKind kind = LauncherKind::Window;  // whose self entry to read
    bool strong_digests = false;               // a signed list: every file must carry its SHA-256
};
// What the list says of the tree as a whole.
struct ListFacts {
    bool batches = true;  // false: the host has no batch endpoint, every object comes by GET
};
bool parse_file_list(std::string stream, FileSet &files, File &self_entry, const ListReading &reading = {},
                     ListFacts *facts = nullptr);
// Reduces the work list to what needs a transfer (closed by an end marker) and
// returns the sum of those entries' sizes.
std::int64_t check_files(RunContext &run, std::vector<File> &files, int mode, double lastUpdate);
bool create_folders(RunContext &run, const std::vector<File> &files);
// The transfers of the work list, several at once.
StepResult download_phase(RunContext &run, std::vector<File> &files, std::int64_t total, bool batches = true);
enum class SelfUpdateResult { Current, Started, Failed };
SelfUpdateResult self_update(RunContext &run, TransferSession &transfer, const File &self_entry);
void big_entries_first(std::vector<File> &files);
const File *newest_timestamp(const std::vector<File> &files);

// After a batch request failed: send it again from the current entry when the
// server answered with text there for the first time.
bool ask_again(int bz_result, const std::u16string &current_path, const std::u16string &retried_path);

bool file_digest(const std::u16string &path, Md5 &digest);
bool file_digest_native(const std::string &native_path, Md5 &digest);
std::string compress_list(const std::string &names);
// The replacement script of a self-update (sh), run from the launcher's folder.
// The new launcher waits as "<self path>.new" and is put in place only while it
// still has the digest that was verified.
std::string update_script(const std::string &running_name, const std::u16string &self_path, int pid,
                          const std::string &verified_md5);
