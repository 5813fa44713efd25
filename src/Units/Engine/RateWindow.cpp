/*
 * Estimates a stage's pace from (time, bytes done) samples, kept at about one per tenth of a
 * second and trimmed to the window. rate() compares the oldest sample with the newest, and
 * seconds() divides the bytes still to come by that rate.
 */
#include "Engine/RateWindow.h"

namespace engine {

namespace {
constexpr std::int64_t least_span_ns = 1'000'000'000;
// Chunks arrive thousands of times a second: one sample a tenth of a second is plenty.
constexpr std::int64_t sample_ns = 100'000'000;
}  // namespace

void RateWindow::add(std::int64_t now_ns, std::int64_t done) {
    // A call less than 0.1 s after the second-last sample moves the last sample instead of adding
    // one: with samples at 0 and 0.05 s, a call at 0.08 s replaces the 0.05 s sample.
    if (samples_.size() > 1 && now_ns - samples_[samples_.size() - 2].when < sample_ns) {
        samples_.back() = {now_ns, done};
        return;
    }
    samples_.push_back({now_ns, done});
    while (samples_.size() > 2 && now_ns - samples_[1].when >= window_ns_) samples_.pop_front();
}

std::optional<double> RateWindow::rate() const {
    if (samples_.size() < 2) return std::nullopt;
    const Sample &first = samples_.front(), &last = samples_.back();
    const std::int64_t span = last.when - first.when;
    if (span < least_span_ns || last.done < first.done) return std::nullopt;
    // From 0 bytes at 0 s to 4,000,000 at 2 s gives 2,000,000 bytes a second.
    return static_cast<double>(last.done - first.done) / (static_cast<double>(span) * 1e-9);
}

std::optional<double> RateWindow::seconds(std::int64_t total) const {
    const std::optional<double> pace = rate();
    // rate() fails first when there are fewer than two samples, so back() is never read from an
    // empty deque.
    if (!pace || *pace <= 0 || total <= samples_.back().done) return std::nullopt;
    return static_cast<double>(total - samples_.back().done) / *pace;
}

}  // namespace engine
