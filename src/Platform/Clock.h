#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {
// A monotonic tick counter and its rate in ticks per second.
std::int64_t tick_count();
std::int64_t tick_frequency();
// A span of time as a clock shows it, to the nearest second: "0:07", "1:23", "1:02:03".
std::string clock_text(double seconds);
// The calendar time in UTC of a time in seconds since 1970; false when there is none.
bool utc_calendar(std::time_t time, std::tm &calendar);
}  // namespace platform
