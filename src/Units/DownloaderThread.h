#pragma once
// The update engine: one update run on a worker thread of its own, from the
// update list to an up-to-date client folder.
#include "DownloaderThread/Controls.h"
#include "DownloaderThread/Reporting.h"
#include "file_utils.h"

#include "Platform/MessageBox.h"
#include "Platform/Thread.h"

#include <bzlib.h>
#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdint>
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

// The last answer of the server that was not bzip2 data (a "Missing" report).
extern std::u16string server_text;

class TDownloaderThread : public platform::TThread {
public:
    TDownloaderThread(bool CreateSuspended, const DownloadSettings &settings, ITaskbar **taskbar,
                      double *stored_timestamp);
    ~TDownloaderThread() override;

    // How the run ended, for front ends without a window.
    enum class Outcome { Running, UpToDate, Updated, Failed, SelfUpdateStarted };
    Outcome outcome() const { return outcome_; }

    // --- reporting (carried onto the user-interface thread) ---
    UiUpdate ui;
    bool controls_enabled = false;
    void apply_ui();
    void apply_controls();
    void set_status_index(int index);
    void show_transfer_labels(bool visible);
    void set_taskbar_state(TaskbarState state);
    void message_box(const std::u16string &text, const std::u16string &caption, platform::MsgIcon icon);
    const std::u16string &message(std::size_t i) const;

    // --- the steps of a run, reachable for tests ---
    void check_files(std::vector<File> &files, int mode, double lastUpdate);
    bool download_phase(std::vector<File> &files);
    bool create_folders(const std::vector<File> &files);
    int self_update(const File &self_entry);
    static void big_entries_first(std::vector<File> &files);
    static const File *newest_timestamp(const std::vector<File> &files);

    // --- transfer state (used by the libcurl callbacks) ---
    DownloadSettings settings;
    ITaskbar **taskbar;
    double *stored_timestamp;
    std::int64_t last_tick = 0, now_tick = 0, tick_frequency = 0;
    std::vector<File> *work = nullptr;  // the list that `current` points into
    std::size_t current = 0;
    int bz_result = BZ_OK;
    int file = -1;
    std::string target_path;  // native path of the target opened last (kept after it is closed)
    std::string url;
    std::string list_stream;
    // The total bar's maximum while the list arrives: the announced length, or
    // what the bar held before when none is announced.
    std::int64_t list_length = 0;
    // A list beyond this is not an update list but a server gone wrong; it is
    // refused before it can take the player's memory.
    static constexpr std::int64_t list_limit = std::int64_t{64} << 20;
    std::int64_t received = 0, total = 0, received_at_sample = 0;
    CURL *easy = nullptr;
    bz_stream strm{};
    EVP_MD_CTX *c = nullptr;

    bool hash_mismatch = false;  // a fetched file did not match its list entry in this phase

    File &current_entry() { return (*work)[current]; }
    // After a failed request: close the target, and remove it when it is a "once" entry
    // (the check would otherwise take the partial file for a complete one).
    void abort_target();
    void set_common_options(CURL *handle);

protected:
    void Execute() override;

private:
    void run();
    void end_of_run();
    void list_failure();
    Outcome outcome_ = Outcome::Running;
};

// libcurl callbacks of the transfers.
std::size_t header_callback(char *data, std::size_t size, std::size_t count, void *run);
std::size_t list_write_callback(char *data, std::size_t size, std::size_t count, void *run);
std::size_t file_write_callback(char *data, std::size_t size, std::size_t count, void *run);

bool parse_file_list(const std::string &stream, FileSet &files, File &self_entry);
bool file_digest(const std::u16string &path, std::array<std::uint8_t, 16> &digest);
bool file_digest_native(const std::string &native_path, std::array<std::uint8_t, 16> &digest);
std::string compress_list(const std::string &names);
// Percent-encodes every byte but A-Z a-z 0-9 - . _ ~
std::string percent_encode(const std::string &bytes);
// Where a big entry is fetched alone: its path with '/' separators, percent-encoded, + ".bz2".
std::string object_address(const std::u16string &base_address, const std::u16string &path);
// The form body of a batch: "files=" + the percent-encoded bzip2 of the '*'-joined names.
std::string batch_body(const std::string &names);
// The replacement script of a self-update (sh), run from the launcher's folder.
std::string update_script(const std::string &running_name, const std::u16string &self_path, int pid, bool rename_new);
