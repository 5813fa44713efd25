// One update run: list, self-update, check, download phase, data.dat.
#include "DownloaderThread.h"

#include "Platform/Application.h"
#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include "Settings.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

TDownloaderThread::TDownloaderThread(bool CreateSuspended, const DownloadSettings &settings_, ITaskbar **taskbar_,
                                     double *stored_timestamp_)
    : TThread(true), settings(settings_), taskbar(taskbar_), stored_timestamp(stored_timestamp_) {
    if (settings.base_address.empty() || settings.base_address.back() != u'/') {
        platform::message_box(u"Address is not ending with \"/\"! (Did you use Packsmith?)", u"Error",
                              platform::MsgIcon::Error);
        platform::exit_now(1);
    }
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        std::fprintf(stderr, "internal error: libcurl initialisation failed\n");
        std::abort();
    }
    tick_frequency = platform::tick_frequency();
    c = EVP_MD_CTX_new();
    if (!CreateSuspended) Start();
}

TDownloaderThread::~TDownloaderThread() {
    Terminate();
    WaitFor();
    if (easy) curl_easy_cleanup(easy);
    if (file >= 0) ::close(file);
    BZ2_bzDecompressEnd(&strm);
    EVP_MD_CTX_free(c);
    curl_global_cleanup();
}

void TDownloaderThread::Execute() {
    try {
        run();
    } catch (const std::exception &error) {
        // The run stops where the error arose; Start and Full check stay disabled.
        outcome_ = Outcome::Failed;
        platform::message_box(platform::to_utf16(error.what()), u"Error", platform::MsgIcon::Error);
    }
}

void TDownloaderThread::list_failure() {
    set_status_index(3);
    message_box(u"", u"Unable to download...", platform::MsgIcon::Error);
    ui.set_status_text(message(3));
    apply_ui();
    outcome_ = Outcome::Failed;
}

void TDownloaderThread::run() {
    easy = curl_easy_init();
    if (!easy) {
        list_failure();
        return end_of_run();
    }
    show_transfer_labels(true);
    controls_enabled = false;
    apply_controls();
    set_status_index(8);
    ui.set_status_text(message(8));
    apply_ui();

    url = platform::to_utf8(settings.base_address) + "files.xml";
    list_stream.clear();
    set_common_options(easy);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, list_write_callback);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header_callback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    ui.set_speed_text(u"");
    apply_ui();
    Synchronize([this] { list_length = settings.total_bar ? settings.total_bar->Max() : 0; });
    last_tick = platform::tick_count();
    CURLcode result = curl_easy_perform(easy);
    curl_easy_reset(easy);
    if (result != CURLE_OK) {
        list_failure();
        return end_of_run();
    }
    ui.set_status_text(u"").set_speed_text(u"");
    show_transfer_labels(false);
    apply_ui();

    FileSet file_set = make_file_set();
    File self_entry;
    if (!parse_file_list(list_stream, file_set, self_entry)) {
        outcome_ = Outcome::Failed;
        return end_of_run();
    }
    if (!self_entry.path.empty()) {
        int updated = self_update(self_entry);
        if (updated == 1) {
            outcome_ = Outcome::SelfUpdateStarted;
            return;
        }
        if (updated == -1) {
            outcome_ = Outcome::Failed;
            return end_of_run();
        }
    }

    std::vector<File> files(file_set.begin(), file_set.end());
    file_set.clear();
    // An entry listed with no size would read as the end of the list: give it one byte.
    for (File &f : files)
        if (f.size < 1) f.size = 1;

    const int mode = (!settings.full_check && *stored_timestamp != 0.0) ? 1 : 0;
    check_files(files, mode, *stored_timestamp);
    big_entries_first(files);
    const File *newest = newest_timestamp(files);
    const bool nothing_to_fetch = files.empty();
    const std::uint64_t newest_bits = newest ? newest->timestamp : 0;

    if (!download_phase(files)) platform::application_exit_now(0);
    outcome_ = nothing_to_fetch ? Outcome::UpToDate : Outcome::Updated;

    // A file that arrived different from its entry must be fetched again next time,
    // so the stored time only moves after a clean phase.
    const double newest_value = timestamp_as_double(newest_bits);
    if (newest && !hash_mismatch && newest_value > *stored_timestamp) {
        std::string path = data_dat_path(settings.run_custom);
        int fd = platform::create_for_write(path);
        if (fd < 0) throw EngineError(path + ": " + std::strerror(errno));
        bool written = platform::write_all(fd, &newest_bits, sizeof newest_bits);
        ::close(fd);
        if (!written) throw EngineError(path + ": " + std::strerror(errno));
        *stored_timestamp = newest_value;
    }
    end_of_run();
}

void TDownloaderThread::end_of_run() {
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    work = nullptr;
    show_transfer_labels(false);
    ui.set_file_position(1).set_file_max(1).set_total_position(1).set_total_max(1).set_download_text(u"").set_speed_text(u"");
    apply_ui();
    set_taskbar_state(TaskbarState::NoProgress);
    controls_enabled = true;
    apply_controls();
}

void TDownloaderThread::big_entries_first(std::vector<File> &files) {
    if (files.empty()) return;
    std::size_t k = 0;
    while (k < files.size() && files[k].size > big_entry_limit) ++k;
    for (std::size_t p = k + 1; p < files.size(); ++p)
        if (files[p].size > big_entry_limit) std::swap(files[k++], files[p]);
}

const File *TDownloaderThread::newest_timestamp(const std::vector<File> &files) {
    if (files.empty()) return nullptr;
    const File *newest = &files.front();
    for (const File &f : files)
        if (f.timestamp_value() > newest->timestamp_value()) newest = &f;
    return newest;
}
