#pragma once
// The time left of a stage from the rate of its last seconds: long enough to
// smooth a batch's bursts, short enough to follow a change of pace.
#include <cstdint>
#include <deque>
#include <optional>

namespace engine {

class TimeLeft {
public:
    // `done` bytes of the stage at `now_ns` (a steady clock's nanoseconds).
    void add(std::int64_t now_ns, std::int64_t done);
    // Seconds until `total` at that rate; none before a second of progress is known.
    std::optional<double> seconds(std::int64_t total) const;
    void restart() { samples_.clear(); }

private:
    struct Sample {
        std::int64_t when, done;
    };
    std::deque<Sample> samples_;
};

}  // namespace engine
