#pragma once
// One update run behind a small face: made from an options record, started,
// cancelled and waited for; read as snapshots, notices and a result. The run
// shows nothing and ends no process: the front end renders and decides.
#include "Engine/Notice.h"
#include "Engine/Snapshot.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class RunContext;
class TDownloaderThread;

struct TlsOptions {
    bool no_verify_peer = false;
    bool no_verify_host = false;
    std::string ca_file;  // only for tests against a server with a private certificate authority
};

// Nanoseconds of a steady clock: what the speed and the time left are measured with.
using Clock = std::function<std::int64_t()>;

struct RunOptions {
    std::u16string base_address;  // ends with "/"
    // Servers with the same tree, each ending with "/": asked in order when
    // the one before fails.
    std::vector<std::u16string> mirrors;
    std::u16string run_custom;    // the game's path: its folder holds data.dat
    // The folder to update; the run makes it the working folder. Empty: the
    // working folder as it is.
    std::string client_folder;
    bool full_check = false;  // hash every file instead of trusting the stored time
    bool settings_flag = false;
    double stored_timestamp = 0.0;  // of data.dat, as read at start-up
    TlsOptions tls;
    // Each notice waits until the front end acknowledges it, as a box waits for
    // the player. Off for a caller that reads the notices only afterwards.
    bool wait_for_player = true;
    Clock clock;  // none: the system's steady clock
    // Called with every change of the state, on the run's threads and under its
    // lock, for a recorder that must see every state (a test's); a front end
    // reads snapshots instead. It must not call back into the run.
    std::function<void(const Snapshot &)> observer;
    // Called with each notice as it is told, before it is queued: for a recorder
    // that drives a run's steps one by one on its own thread (a test's).
    std::function<void(const Notice &)> notice_observer;
};

enum class Outcome {
    Running,
    UpToDate,           // nothing needed fetching
    Updated,            // every entry that needed it was fetched
    BadAddress,         // the base address does not end with "/": the run never starts
    FolderUnusable,     // the folder's lock could not be made (not writable, say)
    ListFailed,         // the list could not be downloaded
    ListRejected,       // the list is not a valid update list
    SelfUpdateFailed,   // the new launcher could not be fetched
    DownloadFailed,     // the download phase failed (the window closes)
    Error,              // bad data or a file that cannot be written stopped the run
    Cancelled,          // the run was told to stop
    SelfUpdateStarted,  // the replacement script runs; the program should end
};

struct RunResult {
    Outcome outcome = Outcome::Running;
    std::optional<Notice> error;    // the failure's notice, where the player was told of one
    double stored_timestamp = 0.0;  // as data.dat holds it now
};

// A status line of the run's history, numbered from 1.
struct StatusEntry {
    std::uint64_t number = 0;
    StatusLine line;
};

// A request of the run as it ended, numbered from 1: what a front end shows
// to an operator who asked to see each address fetched.
struct RequestEntry {
    std::uint64_t number = 0;
    std::string method;   // "GET" or "POST"
    std::string address;  // as asked, percent-encoded
    long status = 0;      // the server's status; 0 when no answer came
    std::string failure;  // libcurl's words when the request failed; empty when it did not
};

class Run {
public:
    explicit Run(RunOptions options);
    ~Run();  // cancels a run still going and waits for it
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    // BadAddress is known at once: the run then never starts.
    void start();
    void cancel();
    void wait();
    bool finished() const;

    Snapshot snapshot() const;
    // Blocks until a notice waits, the run finishes, or `timeout` passes. The
    // state changes with every chunk: a front end looks at it at its own pace.
    void wait_for_notice(std::chrono::milliseconds timeout) const;
    // The status lines after number `after`, oldest first (a reader far behind
    // misses the oldest: only the last few thousand are kept).
    std::vector<StatusEntry> status_lines(std::uint64_t after) const;
    // The requests that ended after number `after`, oldest first (likewise).
    std::vector<RequestEntry> requests(std::uint64_t after) const;
    // The oldest notice not yet taken, if any; the run waits (when it waits for
    // the player) until it is acknowledged.
    std::optional<Notice> take_notice();
    void acknowledge();
    // Final once finished() (or right after construction for BadAddress).
    RunResult result() const;

private:
    std::unique_ptr<RunContext> context_;
    std::unique_ptr<TDownloaderThread> thread_;
    bool bad_address_;  // known at construction: the run never starts
};

}  // namespace engine
