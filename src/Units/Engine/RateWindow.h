#pragma once
// The pace of a stage over its last seconds: long enough to smooth a batch's
// bursts, short enough to follow a change of pace. It gives the speed shown and
// the time left.
#include <cstdint>
#include <deque>
#include <optional>

namespace engine {

class RateWindow {
public:
    explicit RateWindow(std::int64_t window_ns) : window_ns_(window_ns) {}
    // `done` bytes of the stage at `now_ns` (a steady clock's nanoseconds).
    void add(std::int64_t now_ns, std::int64_t done);
    // Bytes a second over the window; none before a second of it is known.
    std::optional<double> rate() const;
    // Seconds until `total` at that rate; none without a rate or progress.
    std::optional<double> seconds(std::int64_t total) const;
    void restart() { samples_.clear(); }

private:
    struct Sample {
        std::int64_t when, done;
    };
    std::int64_t window_ns_;
    std::deque<Sample> samples_;
};

// The windows the engine uses: the speed over about five seconds, the time
// left over ten (it must not swing with each burst).
inline constexpr std::int64_t speed_window_ns = 5'000'000'000;
inline constexpr std::int64_t time_left_window_ns = 10'000'000'000;

}  // namespace engine
