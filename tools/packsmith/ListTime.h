#pragma once
// Timestamps of the update list: the count of days since 1899-12-30 00:00 UTC as
// an IEEE-754 binary64, written as the 16 upper-case hex digits of its bits
// (44562.5, 2022-01-01 12:00, is 40E5C25000000000). Players' clients compare
// them with the newest one they applied, so a republished file must carry a
// later value than anything published before it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace packsmith {

namespace list_time {

// The current time as a day count; PACKSMITH_NOW=<days> overrides it so that a
// publish can be repeated byte for byte.
double days_now();

std::uint64_t bits_of(double days);

}  // namespace list_time

}  // namespace packsmith
