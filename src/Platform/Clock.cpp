/*
 * Reads the steady clock as raw ticks and their rate, formats a span of seconds for display, and
 * fills UTC calendar fields through each platform's reentrant call.
 */
#include "Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace platform {

std::int64_t tick_count() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::int64_t tick_frequency() {
    using period = std::chrono::steady_clock::period;
    return period::den / period::num;
}

std::string clock_text(double seconds) {
    // Negative spans show as 0:00; 3723.4 rounds to 3723, shown as 1:02:03.
    const long long whole = std::llround(std::max(0.0, seconds));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

bool utc_calendar(std::time_t time, std::tm &calendar) {
#ifdef _WIN32
    return gmtime_s(&calendar, &time) == 0;
#else
    return gmtime_r(&time, &calendar) != nullptr;
#endif
}

}  // namespace platform
