#pragma once
// How often a front end redraws what changes all the time: at most ten times a
// second, whatever the run reports, and never leaving the last change unshown
// for longer than a tenth of a second.
#include <cstdint>

namespace face {

class Pacing {
public:
    static constexpr std::int64_t interval_ns = 100'000'000;
    // True when a redraw at `now_ns` (a steady clock's nanoseconds) is due; it then counts as drawn.
    bool due(std::int64_t now_ns);

private:
    bool drawn_ = false;
    std::int64_t last_ = 0;
};

}  // namespace face
