#include "Clock.h"

#include <chrono>

namespace platform {

std::int64_t tick_count() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::int64_t tick_frequency() {
    using period = std::chrono::steady_clock::period;
    return period::den / period::num;
}

}  // namespace platform
