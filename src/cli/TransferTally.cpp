/*
 * Follows what the engine shows: the status index, the status text and the total bar's position.
 * From these it keeps byte counts per fetching phase and a window of timed position samples. File
 * names are collected as a set only while fetching. time_left extrapolates the window's rate, and
 * summary reports once the done index is reached.
 */
#include "TransferTally.h"

#include "Platform/Clock.h"

#include <cstdio>

namespace {
// Long enough to smooth a batch's bursts, short enough to follow a change of pace.
constexpr auto rate_window = std::chrono::seconds(10);
// Below one second of samples, the rate is too noisy to give a time.
constexpr auto least_span = std::chrono::seconds(1);
}  // namespace

// Decimal units; 3,400,000 gives "3.4 MB", while 34,000,000 gives "34 MB" because a decimal is
// dropped from 1e7 up.
std::string amount_text(std::int64_t bytes) {
    char text[32];
    const double b = static_cast<double>(bytes);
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

void TransferTally::status_index(int index) {
    // Only entering the fetching index from another one starts a phase; repeating it keeps the
    // count.
    if (index == fetching_index && !fetching()) {
        // A new phase counts its bytes from 0 again.
        earlier_phases_ += phase_;
        phase_ = 0;
        samples_.clear();
    }
    index_ = index;
}

void TransferTally::status_text(const std::u16string &text) {
    // The set counts a file named on several lines only once.
    if (fetching() && !text.empty()) files_.insert(text);
}

void TransferTally::total_position(std::int64_t position, std::int64_t max, Clock::time_point now) {
    if (!fetching()) return;
    if (position < phase_) {
        // The phase started over (a batch asked for again): what came before was fetched too.
        earlier_phases_ += phase_;
        samples_.clear();
    }
    phase_ = position;
    max_ = max;
    // Pruning keeps at least two samples and drops the oldest only while the next one is already
    // ten seconds old.
    samples_.push_back({now, position});
    while (samples_.size() > 2 && now - samples_[1].when >= rate_window) samples_.pop_front();
}

std::string TransferTally::time_left() const {
    if (samples_.size() < 2) return {};
    const Sample &first = samples_.front(), &last = samples_.back();
    const std::chrono::duration<double> span = last.when - first.when;
    if (span < least_span || last.position <= first.position || max_ <= last.position) return {};
    // For example, 50,000,000 bytes over 10 s is 5,000,000 per second; with 100,000,000 bytes
    // left, clock_text gets 20 seconds.
    const double rate = static_cast<double>(last.position - first.position) / span.count();
    return ", " + platform::clock_text(static_cast<double>(max_ - last.position) / rate) + " left";
}

std::optional<std::string> TransferTally::summary(Clock::time_point now) const {
    // A run that fetched nothing, or did not end at the done index, gets no summary.
    if (index_ != done_index || files_.empty()) return std::nullopt;
    const std::chrono::duration<double> took = now - start_;
    const std::size_t files = files_.size();
    // Bytes from restarted and earlier phases count too.
    return "Fetched " + std::to_string(files) + (files == 1 ? " file, " : " files, ") +
           amount_text(earlier_phases_ + phase_) + ", in " + platform::clock_text(took.count()) + ".";
}
