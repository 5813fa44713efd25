/*
 * Keeps (time, bytes done) samples, about one per tenth of a second over the last ten seconds. It
 * turns the progress between the oldest and newest sample into the seconds left until a total.
 */
#include "Engine/TimeLeft.h"

namespace engine {

namespace {
constexpr std::int64_t window_ns = 10'000'000'000;
constexpr std::int64_t least_span_ns = 1'000'000'000;
// Chunks arrive thousands of times a second: one sample a tenth of a second is plenty.
constexpr std::int64_t sample_ns = 100'000'000;
}  // namespace

void TimeLeft::add(std::int64_t now_ns, std::int64_t done) {
    if (samples_.size() > 1 && now_ns - samples_[samples_.size() - 2].when < sample_ns) {
        samples_.back() = {now_ns, done};
        return;
    }
    samples_.push_back({now_ns, done});
    while (samples_.size() > 2 && now_ns - samples_[1].when >= window_ns) samples_.pop_front();
}

std::optional<double> TimeLeft::seconds(std::int64_t total) const {
    if (samples_.size() < 2) return std::nullopt;
    const Sample &first = samples_.front(), &last = samples_.back();
    const std::int64_t span = last.when - first.when;
    // There is no answer without a second of history, without progress, or once the total is
    // reached. From 1,000,000 at 0 s to 3,000,000 at 2 s, a total of 10,000,000 gives 7 s.
    if (span < least_span_ns || last.done <= first.done || total <= last.done) return std::nullopt;
    const double rate = static_cast<double>(last.done - first.done) / (static_cast<double>(span) * 1e-9);
    return static_cast<double>(total - last.done) / rate;
}

}  // namespace engine
