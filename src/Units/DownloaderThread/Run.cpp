// One update run: list, self-update, check, download phase, data.dat.
#include "ListSignature.h"
#include "Request.h"
#include "Transfer.h"

#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Utf.h"

#include "Settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Everything a run has shown the player is over; this is how it ended.
RunResult ended(RunOutcome outcome, const RunContext &run) {
    return {outcome, run.last_text(), run.last_caption()};
}

void end_of_run(RunContext &run) {
    run.show_transfer_labels(false);
    run.ui.set_file_position(1).set_file_max(1).set_total_position(1).set_total_max(1).set_download_text(u"").set_speed_text(u"");
    run.apply_ui();
    run.set_taskbar_state(TaskbarState::NoProgress);
    run.controls_enabled = true;
    run.apply_controls();
}

// A run that stops before the check: the player is told why, and the status
// says that the files could not be updated.
RunResult stopped(RunContext &run, RunOutcome outcome, const std::u16string &text, const std::u16string &caption,
                  platform::MsgIcon icon = platform::MsgIcon::Error) {
    run.set_status_index(3);
    run.message_box(text, caption, icon);
    run.ui.set_status_text(run.message(3));
    run.apply_ui();
    return ended(outcome, run);
}

// The list's box carries no words of its own: the cause is all there is to say.
RunResult list_failure(RunContext &run, const std::u16string &cause) {
    return stopped(run, RunOutcome::ListFailed, cause, u"Unable to download...");
}

// Nothing is read from a list the launcher cannot trust.
RunResult untrusted_list(RunContext &run, const std::u16string &why) {
    return stopped(run, RunOutcome::ListRejected, why + u"\nNothing was changed.", u"Error");
}

// Staged and renamed like every file the run writes (a link in its place is
// replaced, not written through), after the files it vouches for are on disk.
void write_data_dat(RunContext &run, std::uint64_t newest_bits) {
    const std::string path = data_dat_path(run.settings.run_custom);
    platform::sync_file_system(".");
    if (int error = TransferSink::write_whole(path, &newest_bits, sizeof newest_bits))
        throw EngineError(path + ": " + std::strerror(error));
    *run.stored_timestamp = timestamp_as_double(newest_bits);
}

// One run per client folder: two launchers writing the same files would each
// take the other's half-written work for their own.
class FolderLock {
public:
    FolderLock() : fd_(platform::lock_file(".update.lock", 5000)) {}
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_;
};

RunResult update(RunContext &run) {
    FolderLock lock;
    if (!lock.held())
        return stopped(run, RunOutcome::FolderBusy, u"Another update is running in this folder.", u"Warning",
                       platform::MsgIcon::Warning);
    Request list_request;
    if (!list_request.valid()) return list_failure(run, u"");
    run.show_transfer_labels(true);
    run.controls_enabled = false;
    run.apply_controls();
    run.set_status_index(8);
    run.ui.set_status_text(run.message(8));
    run.apply_ui();

    TransferSession transfer(run);
    list_request.url(platform::to_utf8(run.settings.base_address) + "files.xml")
        .common(run.settings)
        .low_speed(1024, 60)
        .accept_gzip()
        .on_body(list_write_callback, &transfer)
        .on_header(header_callback, &transfer)
        .on_received([&transfer](std::int64_t got) { transfer.list_received(got); })
        .cancel_when(run.cancelled);
    run.ui.set_speed_text(u"");
    run.apply_ui();
    std::int64_t shown_max = 0;
    platform::TThread::Synchronize([&] { shown_max = run.settings.total_bar ? run.settings.total_bar->Max() : 0; });
    // A launcher stamped with keys reads only a list signed by one of them. The
    // list and its signature are replaced one after the other on the server, so
    // a pair that does not match is asked for once more before it is refused.
    std::string damaged_keys;
    const std::optional<std::vector<protocol::minisign::PublicKey>> stamped = own_public_keys(damaged_keys);
    if (!stamped)
        return untrusted_list(run, u"The keys stamped into this launcher are damaged (" +
                                       platform::to_utf16(damaged_keys) + u"): no update list can be trusted.");
    const std::vector<protocol::minisign::PublicKey> &keys = *stamped;
    std::string list;
    for (int attempt = 0;; ++attempt) {
        transfer.begin_list(shown_max);
        const CURLcode listed = list_request.perform();
        if (listed != CURLE_OK)
            return run.cancelled() ? ended(RunOutcome::Cancelled, run) : list_failure(run, list_request.cause(listed));
        list = transfer.take_list();
        if (keys.empty()) break;
        const ListTrust trust = verify_list(run, keys, list);
        if (run.cancelled()) return ended(RunOutcome::Cancelled, run);
        if (trust.trusted) break;
        if (attempt == 1) return untrusted_list(run, trust.why);
    }
    run.ui.set_status_text(u"").set_speed_text(u"");
    run.show_transfer_labels(false);
    run.apply_ui();

    FileSet file_set = make_file_set();
    File self_entry;
    ListFacts facts;
    if (!parse_file_list(std::move(list), file_set, self_entry, {own_launcher_kind(), !keys.empty()}, &facts))
        return ended(RunOutcome::ListRejected, run);
    if (!self_entry.path.empty()) {
        switch (self_update(run, transfer, self_entry)) {
        case SelfUpdateResult::Started: return ended(RunOutcome::SelfUpdateStarted, run);
        case SelfUpdateResult::Failed:
            return ended(run.cancelled() ? RunOutcome::Cancelled : RunOutcome::SelfUpdateFailed, run);
        case SelfUpdateResult::Current: break;
        }
    }

    std::vector<File> files(std::make_move_iterator(file_set.begin()), std::make_move_iterator(file_set.end()));
    file_set.clear();
    // An entry listed with no size would read as the end of the list: give it one byte.
    for (File &f : files)
        if (f.size < 1) f.size = 1;

    // What another program did to the folder since the last run is read afresh.
    platform::forget_cached_listings();
    const int mode = (!run.settings.full_check && *run.stored_timestamp != 0.0) ? 1 : 0;
    const std::int64_t total = check_files(run, files, mode, *run.stored_timestamp);
    if (run.cancelled()) return ended(RunOutcome::Cancelled, run);
    big_entries_first(files);
    const File *newest = newest_timestamp(files);
    const bool nothing_to_fetch = files.empty();
    const std::uint64_t newest_bits = newest ? newest->timestamp : 0;

    switch (download_phase(run, files, total, facts.batches).kind) {
    case StepResult::Kind::Failed: return ended(RunOutcome::DownloadFailed, run);
    case StepResult::Kind::Cancelled: return ended(RunOutcome::Cancelled, run);
    case StepResult::Kind::Done: break;
    }
    if (newest && timestamp_as_double(newest_bits) > *run.stored_timestamp)
        write_data_dat(run, newest_bits);
    return ended(nothing_to_fetch ? RunOutcome::UpToDate : RunOutcome::Updated, run);
}

}  // namespace

TDownloaderThread::TDownloaderThread(bool CreateSuspended, const DownloadSettings &settings, ITaskbar **taskbar,
                                     double *stored_timestamp)
    : TThread(true), context_(std::make_unique<RunContext>(settings, taskbar, stored_timestamp)) {
    context_->cancelled = [this] { return Terminated(); };
    if (settings.base_address.empty() || settings.base_address.back() != u'/') {
        context_->message_box(u"Address is not ending with \"/\"! (Did you use Packsmith?)", u"Error",
                              platform::MsgIcon::Error);
        // The run never starts; the front end ends the program.
        result_ = ended(RunOutcome::BadAddress, *context_);
        return;
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "internal error: libcurl initialisation failed\n");
        std::abort();
    }
    if (!CreateSuspended) Start();
}

TDownloaderThread::~TDownloaderThread() {
    Terminate();
    WaitFor();
    if (result_.outcome != RunOutcome::BadAddress) curl_global_cleanup();
}

void TDownloaderThread::Execute() {
    if (result_.outcome == RunOutcome::BadAddress) return;
    try {
        result_ = update(*context_);
        // A run that replaces the launcher hands over without its end-of-run step;
        // a failed download phase closes the window without one.
        if (result_.outcome != RunOutcome::SelfUpdateStarted && result_.outcome != RunOutcome::DownloadFailed &&
            result_.outcome != RunOutcome::Cancelled)
            end_of_run(*context_);
    } catch (const std::exception &error) {
        // The run stops where the error arose; Start and Full check stay disabled.
        context_->message_box(platform::to_utf16(error.what()), u"Error", platform::MsgIcon::Error);
        result_ = ended(RunOutcome::Error, *context_);
    }
}

void big_entries_first(std::vector<File> &files) {
    if (files.empty()) return;
    std::size_t k = 0;
    while (k < files.size() && files[k].size > big_entry_limit) ++k;
    for (std::size_t p = k + 1; p < files.size(); ++p)
        if (files[p].size > big_entry_limit) std::swap(files[k++], files[p]);
}

const File *newest_timestamp(const std::vector<File> &files) {
    if (files.empty()) return nullptr;
    const File *newest = &files.front();
    for (const File &f : files)
        if (f.timestamp_value() > newest->timestamp_value()) newest = &f;
    return newest;
}
