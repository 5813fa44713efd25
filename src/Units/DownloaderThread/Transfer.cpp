// The bytes of a transfer: the list into memory, and bzip2 streams decompressed,
// hashed and written into the client folder in one pass.
#include "DownloaderThread.h"

#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::u16string server_text;

namespace {

constexpr std::size_t step_size = 65536;

[[noreturn]] void internal_error(const char *what) {
    std::fprintf(stderr, "internal error: %s\n", what);
    std::abort();
}

std::int64_t bz_total_in(const bz_stream &s) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(s.total_in_hi32) << 32) | s.total_in_lo32);
}

std::uint64_t bz_total_out(const bz_stream &s) {
    return (static_cast<std::uint64_t>(s.total_out_hi32) << 32) | s.total_out_lo32;
}

// A stream that unpacks to more than its entry's listed size is damaged or hostile:
// stopping there keeps a broken server from filling the player's disk. A negative
// size (a launcher entry listed without one) gives no bound.
bool beyond_listed_size(const bz_stream &s, const File &entry) {
    return entry.size >= 0 && bz_total_out(s) > static_cast<std::uint64_t>(entry.size);
}

void start_digest_and_decompressor(TDownloaderThread &run) {
    if (EVP_DigestInit_ex(run.c, EVP_md5(), nullptr) != 1) internal_error("MD5 initialisation failed");
    run.strm.bzalloc = nullptr;
    run.strm.bzfree = nullptr;
    run.strm.opaque = nullptr;
    if (BZ2_bzDecompressInit(&run.strm, 0, 0) != BZ_OK) internal_error("bzip2 initialisation failed");
}

void close_target(TDownloaderThread &run) {
    if (run.file >= 0) ::close(run.file);
    run.file = -1;
}

bool open_target(TDownloaderThread &run, const std::u16string &path) {
    run.target_path = platform::resolve_path(path);
    run.file = platform::create_for_write(run.target_path);
    return run.file >= 0;
}

void report_entry_start(TDownloaderThread &run) {
    File &entry = run.current_entry();
    run.ui.set_status_text(run.message(4) + entry.path).set_file_position(0).set_file_max(entry.size);
}

// The first target of a phase: the launcher's own file is written beside itself.
bool open_first_target(TDownloaderThread &run) {
    File &entry = run.current_entry();
    std::u16string target = entry.path;
    if (entry.path == platform::to_utf16(platform::executable_name())) target += u".new";
    // A repeated phase starts its first target afresh, with a fresh decompressor.
    close_target(run);
    BZ2_bzDecompressEnd(&run.strm);
    if (!open_target(run, target)) {
        run.message_box(run.message(11), number_text(errno), platform::MsgIcon::Error);
        return false;
    }
    start_digest_and_decompressor(run);
    run.set_status_index(-4);
    run.show_transfer_labels(true);
    report_entry_start(run);
    run.ui.set_speed_text(u"");
    run.apply_ui();
    run.received_at_sample = 0;
    return true;
}

bool open_next_target(TDownloaderThread &run) {
    File &entry = run.current_entry();
    if (!open_target(run, entry.path)) {
        run.message_box(entry.path, number_text(errno), platform::MsgIcon::None);
        return false;
    }
    start_digest_and_decompressor(run);
    report_entry_start(run);
    return true;
}

bool write_step(TDownloaderThread &run, const unsigned char *buffer, std::size_t m) {
    std::size_t written = 0;
    if (platform::write_all(run.file, buffer, m, &written)) return true;
    int error = errno;
    std::string text = "n = " + std::to_string(written) + ", sizeof(buffer) - strm.avail_out = " + std::to_string(m);
    run.message_box(platform::to_utf16(text), number_text(error), platform::MsgIcon::Error);
    return false;
}

// The end of an entry's stream: check it, and move on to the next entry to fetch.
bool finish_entry(TDownloaderThread &run) {
    std::array<std::uint8_t, 16> md{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(run.c, md.data(), &length) != 1) internal_error("MD5 failed");
    close_target(run);
    BZ2_bzDecompressEnd(&run.strm);
    File &entry = run.current_entry();
    if (md != entry.hash) {
        run.message_box(u"Hashes mismatch!", entry.path, platform::MsgIcon::Error);
        run.hash_mismatch = true;
        // The check never reads a "once" file again, so a wrong one must not stay.
        if (entry.once) ::unlink(platform::resolve_path(entry.path).c_str());
    }
    std::vector<File> &list = *run.work;
    ++run.current;
    while (run.current < list.size() && list[run.current].size == 0 && !list[run.current].path.empty()) ++run.current;
    if (run.current >= list.size() || list[run.current].size == 0) return true;  // end marker
    return open_next_target(run);
}

// Damaged data ends the request; the chunk is shown as the server's words.
std::size_t bz_error(TDownloaderThread &run, const char *data, std::size_t n) {
    close_target(run);
    BZ2_bzDecompressEnd(&run.strm);
    run.message_box(platform::to_utf16(std::string_view(data, n)), u"BZ_Error: " + number_text(run.bz_result),
                    platform::MsgIcon::None);
    return 0;
}

void report_chunk(TDownloaderThread &run) {
    run.ui.set_total_position(run.received)
        .set_file_position(bz_total_in(run.strm))
        .set_download_text(transfer_amount_text(run.received, run.total));
    run.now_tick = platform::tick_count();
    if (run.now_tick - run.last_tick > run.tick_frequency) {
        double seconds = static_cast<double>(run.now_tick - run.last_tick) / static_cast<double>(run.tick_frequency);
        run.ui.set_speed_text(speed_text(static_cast<double>(run.received - run.received_at_sample) / seconds));
        run.last_tick = run.now_tick;
        run.received_at_sample = run.received;
    }
    run.apply_ui();
}

}  // namespace

void TDownloaderThread::set_common_options(CURL *handle) {
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    if (settings.no_verify_peer) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    if (settings.no_verify_host) curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    if (!settings.ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, settings.ca_file.c_str());
    // A request must never hang: slow to connect, or silent for a minute, is a failure.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 60L);
}

void TDownloaderThread::abort_target() {
    close_target(*this);
    // The decompressor may have been restarted for a repetition that never came.
    // Ending an ended stream is harmless: libbz2 then finds no state to free.
    BZ2_bzDecompressEnd(&strm);
    if (work && current < work->size()) {
        const File &entry = current_entry();
        if (entry.once && !entry.path.empty()) ::unlink(platform::resolve_path(entry.path).c_str());
    }
}

std::size_t header_callback(char *data, std::size_t size, std::size_t count, void *p) {
    auto &run = *static_cast<TDownloaderThread *>(p);
    std::size_t n = size * count;
    std::string line(data, n);
    if (line.find("Content-Length:") != std::string::npos) {
        std::int64_t length = std::strtoll(line.c_str() + line.find(':') + 1, nullptr, 10);
        if (length > TDownloaderThread::list_limit) return 0;
        // Room for the whole list at once.
        if (length > 0) run.list_stream.reserve(static_cast<std::size_t>(length));
        run.list_length = length;
        run.ui.set_file_position(0).set_file_max(length).set_total_position(0).set_total_max(length);
        run.apply_ui();
    }
    return n;
}

std::size_t list_write_callback(char *data, std::size_t size, std::size_t count, void *p) {
    auto &run = *static_cast<TDownloaderThread *>(p);
    std::size_t n = size * count;
    if (static_cast<std::int64_t>(run.list_stream.size() + n) > TDownloaderThread::list_limit) {
        std::string().swap(run.list_stream);
        return 0;
    }
    run.list_stream.append(data, n);
    const auto got = static_cast<std::int64_t>(run.list_stream.size());
    run.now_tick = platform::tick_count();
    double seconds = static_cast<double>(std::max<std::int64_t>(run.now_tick - run.last_tick, 1)) /
                     static_cast<double>(run.tick_frequency);
    run.ui.set_download_text(list_amount_text(got, run.list_length))
        .set_file_position(got)
        .set_total_position(got)
        .set_speed_text(speed_text(static_cast<double>(got) / seconds));
    run.apply_ui();
    return n;
}

std::size_t file_write_callback(char *data, std::size_t size, std::size_t count, void *p) {
    auto &run = *static_cast<TDownloaderThread *>(p);
    const std::size_t n = size * count;
    if (run.received == 0 && !open_first_target(run)) return 0;

    static thread_local std::unique_ptr<unsigned char[]> buffer(new unsigned char[step_size]);
    run.strm.next_in = data;
    run.strm.avail_in = static_cast<unsigned int>(n);
    while (run.strm.avail_in > 0) {
        unsigned int input_left = run.strm.avail_in;
        run.strm.next_out = reinterpret_cast<char *>(buffer.get());
        run.strm.avail_out = step_size;
        run.bz_result = BZ2_bzDecompress(&run.strm);
        std::size_t m = step_size - run.strm.avail_out;
        if ((run.bz_result == BZ_OK || run.bz_result == BZ_STREAM_END) &&
            beyond_listed_size(run.strm, run.current_entry())) {
            run.bz_result = BZ_DATA_ERROR;
            bz_error(run, data, n);
            ::unlink(run.target_path.c_str());
            return 0;
        }
        switch (run.bz_result) {
        case BZ_OK:
            if (EVP_DigestUpdate(run.c, buffer.get(), m) != 1) internal_error("MD5 failed");
            if (!write_step(run, buffer.get(), m)) return 0;
            break;
        case BZ_STREAM_END:
            if (EVP_DigestUpdate(run.c, buffer.get(), m) != 1) internal_error("MD5 failed");
            if (!write_step(run, buffer.get(), m)) return 0;
            if (!finish_entry(run)) return 0;
            break;
        case BZ_DATA_ERROR_MAGIC:
            // Text in place of a stream: the server reports a missing object.
            BZ2_bzDecompressEnd(&run.strm);
            server_text = platform::to_utf16(std::string_view(data, n));
            if (BZ2_bzDecompressInit(&run.strm, 0, 0) != BZ_OK) internal_error("bzip2 initialisation failed");
            run.received += static_cast<std::int64_t>(n - input_left);
            return 0;
        default:
            return bz_error(run, data, n);
        }
    }
    run.received += static_cast<std::int64_t>(n);
    report_chunk(run);
    return n;
}
