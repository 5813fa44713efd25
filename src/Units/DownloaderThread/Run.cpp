// One update run: list, self-update, check, download phase, data.dat.
#include "ListReader.h"
#include "ListSignature.h"
#include "Request.h"
#include "Transfer.h"

#include "Platform/Files.h"
#include "Platform/Utf.h"
#include "Protocol/CryptoBackend.h"
#include "Protocol/LauncherState.h"

#include "Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace engine {

namespace {

// Start and Full check come back after every run the player can act on. Only a
// run that brought the folder up to date shows full bars: after a failure they
// stay where the run stopped, so that nothing reads as done.
void end_of_run(RunContext &run, bool up_to_date) {
    run.update([up_to_date](Snapshot &s) {
        s.amounts_shown = false;
        if (up_to_date) s.file = s.total = {1, 1};
        s.transfers.clear();
        s.wire_rate.reset();
        s.seconds_left.reset();
        s.taskbar_progress = false;
        s.controls_enabled = true;
    });
}

RunResult ended(Outcome outcome, const RunContext &run) {
    RunResult result = run.result;
    result.outcome = outcome;
    result.error = run.last_notice();
    return result;
}

Notice notice(std::u16string caption, std::u16string text, Cause cause = {},
              NoticeIcon icon = NoticeIcon::Error) {
    Notice n;
    n.icon = icon;
    n.caption = std::move(caption);
    n.text = std::move(text);
    n.cause = std::move(cause);
    return n;
}

// The folder the run is to update refuses it (not a run holding it).
Notice folder_notice(Cause cause) {
    Notice n = notice(u"Error", u"", std::move(cause));
    n.message = folder_not_updatable;
    return n;
}

// A run that stops before the check: the player is told why, and the status
// says that the files could not be updated.
RunResult stopped(RunContext &run, Outcome outcome, Notice why) {
    run.fail_with(std::move(why));
    return ended(outcome, run);
}

// What failed and what the player can do about it; the cause follows.
RunResult list_failure(RunContext &run, Cause cause) {
    Notice why = notice(u"Unable to download...", u"", std::move(cause));
    why.message = list_not_downloaded;
    why.hint = try_again_connection;
    return stopped(run, Outcome::ListFailed, std::move(why));
}

// Nothing is read from a list the launcher cannot trust.
RunResult untrusted_list(RunContext &run, const std::u16string &why) {
    return stopped(run, Outcome::ListRejected, notice(u"Error", why + u"\nNothing was changed."));
}

// Every server of several failed the list: the player hears of each one.
RunResult no_server_answered(RunContext &run, bool last_failed_to_answer) {
    Notice why = notice(last_failed_to_answer ? u"Unable to download..." : u"Error", u"");
    why.message = list_not_downloaded;
    why.hint = try_again_connection;
    why.servers = run.mirrors.failures();
    return stopped(run, last_failed_to_answer ? Outcome::ListFailed : Outcome::ListRejected, std::move(why));
}

// What became of asking one server for the list.
struct ListAnswer {
    enum class Kind {
        Read,       // the list is read into the entries
        Cancelled,  // the run was told to stop
        Failed,     // no list came: the cause says why
        Refused,    // the list is not to be trusted: the cause's words say why
        Unreadable  // the list is no valid list: the cause's words say why, or the player was told
    } kind = Kind::Read;
    Cause cause;
};

Request &list_request_to(RunContext &run, Request &request, TransferSession &transfer) {
    request.reset();
    return request.url(run.base + "files.xml")
        .common(run)
        .low_speed(1024, 60)
        .next_server_waits(run.mirrors.has_next(run.server))
        .accept_gzip()
        .on_body(list_write_callback, &transfer)
        .on_header(header_callback, &transfer)
        .on_received([&transfer](std::int64_t got) { transfer.list_received(got); })
        .cancel_when(run.cancelled);
}

// The list as `run.base` serves it, read as it arrives, with its signature from
// the same server. The list and its signature are replaced one after the other
// on a server, so a pair that does not match is asked for once more before it
// is refused. Of a signed list nothing is told or kept before it is trusted.
ListAnswer fetch_list(RunContext &run, Request &request, TransferSession &transfer,
                      const std::vector<protocol::minisign::PublicKey> &keys, const ListReading &reading,
                      std::optional<ListReader> &reader) {
    list_request_to(run, request, transfer);
    for (int attempt = 0;; ++attempt) {
        SignatureAnswer signature;
        if (!keys.empty()) {
            signature = fetch_signature(run);
            if (run.cancelled()) return {ListAnswer::Kind::Cancelled, {}};
            if (signature.unanswered) return {ListAnswer::Kind::Failed, signature.cause};
        }
        reader.emplace(reading);
        protocol::crypto::Blake2b512 prehash;
        std::optional<std::string> whole;
        if (signature.needs_whole_list()) whole.emplace();
        transfer.begin_list(run.snapshot().file.total, [&](std::string_view bytes) {
            reader->feed(bytes);
            if (keys.empty()) return;
            prehash.update(bytes);
            if (whole) whole->append(bytes);
        });
        const CURLcode listed = request.perform();
        transfer.end_list();
        if (run.cancelled()) return {ListAnswer::Kind::Cancelled, {}};
        // An error page is no list: it is never parsed.
        if (listed != CURLE_OK || request.response_code() >= 400)
            return {ListAnswer::Kind::Failed, request.cause(listed)};
        if (keys.empty()) return {};
        protocol::minisign::SignedFile list{prehash.finish(), std::nullopt};
        if (whole) list.bytes = *whole;
        const ListTrust trust = verify_list(run, keys, list, signature.text);
        if (run.cancelled()) return {ListAnswer::Kind::Cancelled, {}};
        if (trust.trusted) return {};
        reader.reset();
        if (attempt == 1) {
            Cause why;
            why.words = trust.why;
            return {ListAnswer::Kind::Refused, std::move(why)};
        }
    }
}

// An unsigned list whose newest file is older than the newest one this folder
// took is a server that has not caught up, while another can be asked (the
// newest file may also have left the tree). A signed list is judged by its
// publish time instead, when it is verified.
bool lags_behind(const RunContext &run, const std::vector<File> &files) {
    const double stored = run.settings.stored_timestamp;
    if (stored == 0.0 || run.settings.full_check) return false;
    double newest = 0.0;
    for (const File &file : files) newest = std::max(newest, file.timestamp_value());
    return newest < stored;
}

// The list from the run's current server, read into the entries. Where other
// servers are there to turn to, what the reading has to say is held back: a
// list that is refused leaves its words as the answer's cause instead.
ListAnswer read_list(RunContext &run, Request &request, TransferSession &transfer,
                     const std::vector<protocol::minisign::PublicKey> &keys, std::vector<File> &files, File &self_entry,
                     ListFacts &facts) {
    const ListReading reading{stamped::own_launcher_kind(), !keys.empty()};
    std::optional<ListReader> reader;
    ListAnswer answer = fetch_list(run, request, transfer, keys, reading, reader);
    if (answer.kind != ListAnswer::Kind::Read) return answer;
    run.update([](Snapshot &s) {
        s.status.shown = false;
        s.wire_rate.reset();
        s.amounts_shown = false;
    });
    const bool hold_back = run.mirrors.size() > 1;
    std::vector<Notice> told;
    const Tell tell = hold_back ? Tell([&told](Notice n) { told.push_back(std::move(n)); })
                                : Tell([&run](Notice n) { run.tell(std::move(n)); });
    bool read = false;
    try {
        read = reader->finish(files, self_entry, &facts, tell);
    } catch (const EngineError &error) {
        if (!hold_back) throw;
        told.push_back(notice(u"Error", platform::to_utf16(error.what())));
    }
    if (!read) {
        // With one server the reading has told the player already.
        if (hold_back) answer.cause.words = told.empty() ? u"the list cannot be read" : told.back().text;
        answer.kind = ListAnswer::Kind::Unreadable;
        return answer;
    }
    if (keys.empty() && run.mirrors.has_next(run.server) && lags_behind(run, files)) {
        answer.kind = ListAnswer::Kind::Refused;
        answer.cause.words = u"the list is older than the files this folder has: the server is behind";
        return answer;
    }
    for (Notice &n : told) run.tell(std::move(n));
    return answer;
}

// Staged and renamed like every file the run writes (a link in its place is
// replaced, not written through), after the files it vouches for, and their
// names, are on the disk.
void write_data_dat(RunContext &run, std::uint64_t newest_bits) {
    const std::string path = stamped::data_dat_path(run.settings.run_custom);
    if (int error = run.written.finish())
        throw EngineError(platform::current_folder() + ": the files could not be written to the disk: " +
                          std::strerror(error));
    if (int error = TransferSink::write_whole(path, &newest_bits, sizeof newest_bits))
        throw EngineError(path + ": " + std::strerror(error));
    run.result.stored_timestamp = timestamp_as_double(newest_bits);
}

// One run per client folder: two launchers writing the same files would each
// take the other's half-written work for their own.
class FolderLock {
public:
    FolderLock() { try_again(); }
    // Takes the lock if it is free now; false while another run holds it or the folder refuses it.
    bool try_again() {
        file_ = platform::lock_file(std::string(protocol::launcher_state::lock_name), 0);
        error_ = file_ ? 0 : errno;
        return held();
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    bool held() const { return static_cast<bool>(file_); }
    // Another run holds it (rather than the folder refusing the lock file).
    bool busy() const { return error_ == EWOULDBLOCK || error_ == EAGAIN; }
    int error() const { return error_; }

private:
    platform::FileHandle file_;
    int error_ = 0;
};

// A second launcher in the folder says so at once and waits for the first to
// end, however long its update takes, then runs as usual: the player sees the
// folder up to date instead of a failure. False when the run was cancelled.
bool wait_for_other_run(RunContext &run, FolderLock &lock) {
    run.update([](Snapshot &s) {
        s.phase = Phase::Waiting;
        s.controls_enabled = false;
        s.amounts_shown = false;
    });
    run.set_status(waiting_for_other_run);
    constexpr auto poll = std::chrono::milliseconds(200);
    while (!lock.try_again() && lock.busy()) {
        if (run.cancelled()) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}

std::u16string working_folder_name() { return platform::to_utf16(platform::current_folder()); }

RunResult update(RunContext &run) {
    FolderLock lock;
    if (!lock.held() && lock.busy() && !wait_for_other_run(run, lock)) return ended(Outcome::Cancelled, run);
    if (!lock.held())
        return stopped(run, Outcome::FolderUnusable,
                       folder_notice(system_cause(working_folder_name(), lock.error())));
    Request list_request;
    if (!list_request.valid()) return list_failure(run, {});
    run.update([](Snapshot &s) {
        s.phase = Phase::List;
        s.amounts_shown = true;
        s.controls_enabled = false;
        s.status = {8, u"", true};
        s.wire_rate.reset();
    });

    TransferSession transfer(run);
    // A launcher stamped with keys reads only a list signed by one of them.
    std::string damaged_keys;
    const std::optional<std::vector<protocol::minisign::PublicKey>> stamped = own_public_keys(damaged_keys);
    if (!stamped)
        return untrusted_list(run, u"The keys stamped into this launcher are damaged (" +
                                       platform::to_utf16(damaged_keys) + u"): no update list can be trusted.");
    const std::vector<protocol::minisign::PublicKey> &keys = *stamped;

    std::vector<File> files;
    File self_entry;
    ListFacts facts;
    for (std::optional<std::size_t> server = 0; server; server = run.mirrors.usable_from(*server + 1)) {
        run.server = *server;
        run.base = run.mirrors.address(*server);
        const ListAnswer answer = read_list(run, list_request, transfer, keys, files, self_entry, facts);
        if (answer.kind == ListAnswer::Kind::Read) break;
        if (answer.kind == ListAnswer::Kind::Cancelled) return ended(Outcome::Cancelled, run);
        const bool last = !run.mirrors.has_next(*server);
        if (last && run.mirrors.size() == 1) {
            if (answer.kind == ListAnswer::Kind::Failed) return list_failure(run, answer.cause);
            if (answer.kind == ListAnswer::Kind::Refused) return untrusted_list(run, answer.cause.words);
            return ended(Outcome::ListRejected, run);  // the reading told the player
        }
        run.mirrors.failed(*server, server_cause(answer.cause));
        if (last) return no_server_answered(run, answer.kind == ListAnswer::Kind::Failed);
    }
    remove_set_aside_launcher();
    if (!self_entry.path.empty()) {
        switch (self_update(run, transfer, self_entry)) {
        case SelfUpdateResult::Started: return ended(Outcome::SelfUpdateStarted, run);
        case SelfUpdateResult::Failed:
            return ended(run.cancelled() ? Outcome::Cancelled : Outcome::SelfUpdateFailed, run);
        case SelfUpdateResult::Current: break;
        }
    }

    // An entry listed with no size would read as the end of the list: give it one byte.
    for (File &f : files)
        if (f.size < 1) f.size = 1;

    // What another program did to the folder since the last run is read afresh.
    platform::forget_cached_listings();
    const double stored = run.settings.stored_timestamp;
    const int mode = (!run.settings.full_check && stored != 0.0) ? 1 : 0;
    const std::int64_t total = check_files(run, files, mode, stored);
    if (run.cancelled()) return ended(Outcome::Cancelled, run);
    big_entries_first(files);
    const File *newest = newest_timestamp(files);
    const bool nothing_to_fetch = files.empty();
    const std::uint64_t newest_bits = newest ? newest->timestamp : 0;

    switch (download_phase(run, files, total, facts.batches).kind) {
    case StepResult::Kind::Failed: return ended(Outcome::DownloadFailed, run);
    case StepResult::Kind::Cancelled: return ended(Outcome::Cancelled, run);
    case StepResult::Kind::Done: break;
    }
    if (newest && timestamp_as_double(newest_bits) > stored) write_data_dat(run, newest_bits);
    return ended(nothing_to_fetch ? Outcome::UpToDate : Outcome::Updated, run);
}

void finish(RunContext &run, RunResult result) {
    run.result = std::move(result);
    run.update([](Snapshot &s) { s.phase = Phase::Finished; });
}

}  // namespace

TDownloaderThread::TDownloaderThread(bool CreateSuspended, RunContext &run) : TThread(true), run_(run) {
    run_.cancelled = [this] { return Terminated(); };
    const std::u16string &address = run.settings.base_address;
    if (address.empty() || address.back() != u'/') {
        // Told at once, before any front end waits for the run: the run never starts.
        const bool waits = std::exchange(run.settings.wait_for_player, false);
        run.tell(notice(u"Error", u"Address is not ending with \"/\"! (Did you use Packsmith?)"));
        run.settings.wait_for_player = waits;
        finish(run, ended(Outcome::BadAddress, run));
        return;
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "internal error: libcurl initialisation failed\n");
        std::abort();
    }
    curl_ready_ = true;
    if (!CreateSuspended) Start();
}

TDownloaderThread::~TDownloaderThread() {
    Terminate();
    run_.wake();
    WaitFor();
    if (curl_ready_) curl_global_cleanup();
}

void TDownloaderThread::Execute() {
    if (!curl_ready_) return;
    RunResult result;
    try {
        const std::string &folder = run_.settings.client_folder;
        if (int error = folder.empty() ? 0 : platform::enter_folder(folder)) {
            run_.tell(folder_notice(system_cause(platform::to_utf16(folder), error)));
            result = ended(Outcome::FolderUnusable, run_);
        } else {
            result = update(run_);
        }
        // A run that replaces the launcher hands over without its end-of-run step.
        if (result.outcome != Outcome::SelfUpdateStarted && result.outcome != Outcome::Cancelled)
            end_of_run(run_, result.outcome == Outcome::Updated || result.outcome == Outcome::UpToDate);
    } catch (const std::exception &error) {
        // The run stops where the error arose; Start and Full check stay disabled.
        run_.tell(notice(u"Error", platform::to_utf16(error.what())));
        result = ended(Outcome::Error, run_);
    }
    finish(run_, std::move(result));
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

}  // namespace engine
