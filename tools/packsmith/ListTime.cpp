/*
 * Supplies the list's clock. days_now reads PACKSMITH_NOW when it is set, and otherwise the system
 * clock at millisecond precision. bits_of gives the raw binary64 bits of a day count.
 */
#include "ListTime.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace packsmith {

namespace list_time {

namespace {

// 1970-01-01 counted in days from 1899-12-30.
constexpr double unix_epoch_days = 25569.0;
constexpr double milliseconds_per_day = 86400000.0;

double days_from_override(const char *text) {
    char *end = nullptr;
    double days = std::strtod(text, &end);
    // The whole value must be a number: an empty text or trailing characters, as in 45000d, throw
    // instead of being read in part.
    if (end == text || *end != '\0')
        throw std::runtime_error(std::string("PACKSMITH_NOW is not a number of days: ") + text);
    return days;
}

}  // namespace

double days_now() {
    if (const char *text = std::getenv("PACKSMITH_NOW")) return days_from_override(text);
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
    return unix_epoch_days + static_cast<double>(ms) / milliseconds_per_day;
}

std::uint64_t bits_of(double days) { return std::bit_cast<std::uint64_t>(days); }

}  // namespace list_time

}  // namespace packsmith
