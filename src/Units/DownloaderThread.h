#pragma once
// The update engine: one update run on a worker thread of its own, from the
// update list to an up-to-date client folder.
#include "DownloaderThread/Controls.h"
#include "DownloaderThread/Reporting.h"
#include "file_utils.h"

#include "Platform/MessageBox.h"
#include "Platform/Thread.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr std::int64_t big_entry_limit = 9437184;   // 9 MiB: fetched by a request of its own
inline constexpr std::int64_t batch_limit = 18874368;      // 18 MiB: a batch is sent once its sum passes this

struct DownloadSettings {
    DownloadSettings() = default;
    DownloadSettings(std::u16string base_address_, std::u16string run_custom_, bool settings_flag_, bool full_check_,
                     ILabel *status_label_, ILabel *download_label_, ILabel *speed_label_, IProgressBar *file_bar_,
                     IProgressBar *total_bar_, IButton *start_button_, IButton *check_button_,
                     const std::vector<std::u16string> *strings_, bool no_verify_peer_, bool no_verify_host_)
        : base_address(std::move(base_address_)), run_custom(std::move(run_custom_)), settings_flag(settings_flag_),
          full_check(full_check_), status_label(status_label_), download_label(download_label_),
          speed_label(speed_label_), file_bar(file_bar_), total_bar(total_bar_), start_button(start_button_),
          check_button(check_button_), strings(strings_), no_verify_peer(no_verify_peer_),
          no_verify_host(no_verify_host_) {}

    std::u16string base_address;
    std::u16string run_custom;
    bool settings_flag = false;
    bool full_check = false;
    ILabel *status_label = nullptr;
    ILabel *download_label = nullptr;
    ILabel *speed_label = nullptr;
    IProgressBar *file_bar = nullptr;
    IProgressBar *total_bar = nullptr;
    IButton *start_button = nullptr;
    IButton *check_button = nullptr;
    const std::vector<std::u16string> *strings = nullptr;
    bool no_verify_peer = false;
    bool no_verify_host = false;
    // Only for tests against a server with a private certificate authority.
    std::string ca_file;
};

// How a run ended. Each failure has been shown to the player already (the texts
// and captions are kept here too); what follows it is the front end's choice.
enum class RunOutcome {
    Running,
    UpToDate,           // nothing needed fetching
    Updated,            // every entry that needed it was fetched
    BadAddress,         // the base address does not end with "/": the run never starts
    FolderBusy,         // another launcher is updating the same folder
    ListFailed,         // the list could not be downloaded
    ListRejected,       // the list is not a valid update list
    SelfUpdateFailed,   // the new launcher could not be fetched
    DownloadFailed,     // the download phase failed (the window closes)
    Error,              // bad data or a file that cannot be written stopped the run
    Cancelled,          // the run was told to stop
    SelfUpdateStarted,  // the replacement script runs; the program should end
};

struct RunResult {
    RunOutcome outcome = RunOutcome::Running;
    std::u16string text, caption;  // of the failure's message box, where one was shown
};

class RunContext;

class TDownloaderThread : public platform::TThread {
public:
    TDownloaderThread(bool CreateSuspended, const DownloadSettings &settings, ITaskbar **taskbar,
                      double *stored_timestamp);
    ~TDownloaderThread() override;

    using Outcome = RunOutcome;
    // Read once the thread has finished (or right after construction, for BadAddress).
    Outcome outcome() const { return result_.outcome; }
    const RunResult &result() const { return result_; }

protected:
    void Execute() override;

private:
    std::unique_ptr<RunContext> context_;
    RunResult result_;
};
