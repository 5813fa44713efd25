/*
 * Prints a run to a terminal. Status lines go to out_, request logs and boxes to err_, and on a
 * terminal an amount-and-speed live line is rewritten in place. index_ holds the last status
 * line's index. It limits live redraws to downloading lines, and when a file phase (-4) ends it
 * triggers one final whole draw. pacing_ limits how often progress redraws, and dirty_ marks a
 * live line that other output must erase first.
 */
#include "CliView.h"

#include "Printable.h"

#include "Platform/Clock.h"
#include "Platform/Utf.h"

#include <cstdio>

namespace cli {

std::string amount_text(std::int64_t bytes) {
    char text[32];
    const double b = static_cast<double>(bytes);
    // Decimal units, rounded by printf: 1600 gives "2 KB", 2,500,000 "2.5 MB" and 25,000,000 "25
    // MB".
    if (bytes < 1000)
        std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
    else if (b < 1e6)
        std::snprintf(text, sizeof text, "%.0f KB", b * 1e-3);
    else if (b < 1e7)
        std::snprintf(text, sizeof text, "%.1f MB", b * 1e-6);
    else if (b < 1e9)
        std::snprintf(text, sizeof text, "%.0f MB", b * 1e-6);
    else
        std::snprintf(text, sizeof text, "%.1f GB", b * 1e-9);
    return text;
}

// Quiet turns the live line off, whatever the terminal is.
CliView::CliView(face::Messages strings, bool live, Verbosity verbosity, std::FILE *out, std::FILE *err)
    : strings_(std::move(strings)), live_(live && verbosity != Verbosity::quiet), verbosity_(verbosity), out_(out),
      err_(err) {}

void CliView::clear_live_line() {
    if (dirty_) std::fputs("\r\033[K", out_);
    dirty_ = false;
    std::fflush(out_);
}

void CliView::status(const engine::StatusLine &line, const engine::Snapshot &now) {
    // The end of a file phase: its line is drawn once more as it ended, whatever
    // the pace allowed, so the last one a player sees is whole.
    if (live_ && index_ == -4 && line.index != -4) {
        engine::Snapshot ended = now;
        ended.phase = engine::Phase::Download;
        ended.total = now.fetched;
        ended.seconds_left.reset();
        draw(ended);
    }
    // index_ is updated even when the text below is not printed.
    index_ = line.index;
    const std::u16string text = face::status_text(line, strings_);
    // Empty text, a repeat of the last printed text, or a quiet run prints nothing.
    if (text.empty() || text == printed_ || verbosity_ == Verbosity::quiet) return;
    printed_ = text;
    clear_live_line();
    std::fprintf(out_, "%s\n", printable(text).c_str());
    std::fflush(out_);
}

void CliView::draw(const engine::Snapshot &s) {
    const std::u16string amount = face::amount_text(s), speed = face::speed_text(s, strings_);
    if (amount.empty() && speed.empty()) return;
    std::fprintf(out_, "\r\033[K  %s  %s", printable(amount).c_str(), printable(speed).c_str());
    std::fflush(out_);
    dirty_ = true;
    ++redraws_;
}

void CliView::progress(const engine::Snapshot &s, std::int64_t now_ns) {
    // Only under a line that downloads (the list, -4 a file): once a later line
    // is printed, a live line drawn under it would stand after the run's last words.
    if (!live_ || !s.amounts_shown || (index_ != -4 && index_ != 8)) return;
    // pacing_ decides whether enough time has passed since the last draw.
    if (pacing_.due(now_ns)) draw(s);
}

void CliView::notice(const engine::Notice &notice) { box(face::notice_text(notice, strings_), notice.caption); }

void CliView::request(const engine::RequestEntry &request) {
    if (verbosity_ != Verbosity::verbose) return;
    clear_live_line();
    std::string line = request.method + " " + printable(platform::to_utf16(request.address)) + ": ";
    // A failure after a status reads "200, then <failure>"; a failure with no status shows the
    // failure alone.
    if (request.status || request.failure.empty()) line += std::to_string(request.status);
    if (!request.failure.empty())
        line += (request.status ? ", then " : "") + printable(platform::to_utf16(request.failure));
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
}

void CliView::box(const std::u16string &text, const std::u16string &caption) {
    clear_live_line();
    const std::string line = printable(caption) + ": " + printable(text, LineBreaks::Keep) + "\n";
    std::fwrite(line.data(), 1, line.size(), err_);
    std::fflush(err_);
}

void CliView::finish(const engine::Snapshot &last, const engine::RunResult &result, double seconds) {
    clear_live_line();
    // The run counts as having fetched something if any bytes or files were done.
    const bool fetched = last.fetched.done > 0 || last.files.done > 0;
    if (result.outcome == engine::Outcome::Updated && fetched && verbosity_ != Verbosity::quiet) {
        const std::int64_t files = last.files.done;
        std::fprintf(out_, "Fetched %lld %s, %s, in %s.\n", static_cast<long long>(files), files == 1 ? "file" : "files",
                     amount_text(last.fetched.done).c_str(), platform::clock_text(seconds).c_str());
    }
    std::fflush(out_);
}

}  // namespace cli
