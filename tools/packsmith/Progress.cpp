#include "Progress.h"

#include <unistd.h>

#include <cstdio>

namespace {
// Redrawing for every small file would cost more than compressing it.
constexpr auto redraw_interval = std::chrono::milliseconds(100);
}

Progress::Progress(std::size_t files, std::uint64_t bytes)
    : shown_(isatty(STDERR_FILENO) != 0), files_(files), bytes_(bytes) {}

Progress::~Progress() {
    if (!shown_) return;
    draw();
    std::fputc('\n', stderr);
}

void Progress::file_done(std::uint64_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    ++files_done_;
    bytes_done_ += bytes;
    auto now = std::chrono::steady_clock::now();
    if (!shown_ || now - last_draw_ < redraw_interval) return;
    last_draw_ = now;
    draw();
}

void Progress::draw() {
    double percent = bytes_ == 0 ? 100.0 : 100.0 * static_cast<double>(bytes_done_) / static_cast<double>(bytes_);
    std::fprintf(stderr, "\r%zu/%zu files, %.1f MiB of %.1f MiB (%.0f%%)", files_done_, files_,
                 static_cast<double>(bytes_done_) / 1048576.0, static_cast<double>(bytes_) / 1048576.0, percent);
    std::fflush(stderr);
}
