#include "Progress.h"

#include "Platform/Clock.h"

#include <unistd.h>

#include <cstdio>

namespace packsmith {

namespace {

// Redrawing for every small file would cost more than compressing it.
constexpr auto redraw_interval = std::chrono::milliseconds(100);
// A rate measured over less than this says more about start-up than about the disk.
constexpr double least_seconds_for_rate = 0.5;
// Units of 1000, as the launchers count what they fetch.
constexpr double megabyte = 1e6;

}  // namespace

std::string progress_text(const ProgressFigures &f) {
    const double percent = f.bytes == 0 ? 100.0 : 100.0 * static_cast<double>(f.bytes_done) / static_cast<double>(f.bytes);
    std::string rate = "-", left = "-";
    if (f.seconds >= least_seconds_for_rate && f.bytes_done > 0) {
        const double per_second = static_cast<double>(f.bytes_done) / f.seconds;
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB/s", per_second / megabyte);
        rate = text;
        left = platform::clock_text(static_cast<double>(f.bytes - f.bytes_done) / per_second);
    }
    char text[160];
    std::snprintf(text, sizeof text, "%zu/%zu files, %.1f of %.1f MB (%.0f%%), %s, %s left", f.files_done, f.files,
                  static_cast<double>(f.bytes_done) / megabyte, static_cast<double>(f.bytes) / megabyte, percent,
                  rate.c_str(), left.c_str());
    return text;
}

Progress::Progress(std::size_t files, std::uint64_t bytes, bool wanted)
    : shown_(wanted && isatty(STDERR_FILENO) != 0), start_(std::chrono::steady_clock::now()) {
    figures_.files = files;
    figures_.bytes = bytes;
}

Progress::~Progress() {
    if (!shown_) return;
    std::lock_guard<std::mutex> hold(lock_);
    draw();
    std::fputc('\n', stderr);
}

void Progress::bytes_read(std::uint64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    figures_.bytes_done += bytes;
    draw_now_and_then();
}

void Progress::file_done() {
    std::lock_guard<std::mutex> hold(lock_);
    ++figures_.files_done;
    draw_now_and_then();
}

void Progress::draw_now_and_then() {
    auto now = std::chrono::steady_clock::now();
    if (!shown_ || now - last_draw_ < redraw_interval) return;
    last_draw_ = now;
    draw();
}

void Progress::draw() {
    figures_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // The trailing blanks wipe what a longer line before left behind.
    std::fprintf(stderr, "\r%s   ", progress_text(figures_).c_str());
    std::fflush(stderr);
}

}  // namespace packsmith
