/*
 * Allows the first redraw, then at most one per hundred milliseconds.
 */
#include "Pacing.h"

namespace face {

bool Pacing::due(std::int64_t now_ns) {
    if (drawn_ && now_ns - last_ < interval_ns) return false;
    drawn_ = true;
    last_ = now_ns;
    return true;
}

}  // namespace face
