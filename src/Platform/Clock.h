#pragma once
#include <cstdint>

namespace platform {
// A monotonic tick counter and its rate in ticks per second.
std::int64_t tick_count();
std::int64_t tick_frequency();
}  // namespace platform
