#include "BarParts.h"

namespace face {

namespace {

int half(int v) { return v / 2; }  // C++ division truncates toward zero, as the layout needs

layout::Rect ltrb(int left, int top, int right, int bottom) { return {left, top, right - left, bottom - top}; }

int filled_length(const BarState &s, int extent) {
    // Exact arithmetic: byte counts of many gigabytes times the extent must not overflow.
    const __int128 filled = (static_cast<__int128>(s.position) - s.min) * extent / (static_cast<__int128>(s.max) - s.min);
    return filled > extent ? extent : static_cast<int>(filled);
}

}  // namespace

BarParts bar_parts(const BarState &s) {
    BarParts parts;
    if (s.position <= s.min || s.max <= s.min) return parts;
    const int W = s.control.width, H = s.control.height;
    const bool horizontal = s.direction == BarDirection::LeftToRight || s.direction == BarDirection::RightToLeft;
    const bool reversed = s.direction == BarDirection::RightToLeft || s.direction == BarDirection::BottomToTop;
    const int extent = horizontal ? W : H;
    const int e = filled_length(s, extent);
    const int edge = reversed ? extent - e : e;  // the moving edge along the bar

    parts.bar = horizontal ? (reversed ? ltrb(edge, 0, W, H) : ltrb(0, 0, edge, H))
                           : (reversed ? ltrb(0, edge, W, H) : ltrb(0, 0, W, edge));

    if (s.peak.width > 0 && s.peak.height > 0 && s.position < s.max) {
        const int pw = s.peak.width, ph = s.peak.height;
        const int ox = s.peak_offset.x, oy = s.peak_offset.y;
        // Each half truncates on its own, so the rectangle can be a pixel
        // smaller than the image; the image is then drawn scaled into it.
        parts.peak = horizontal ? ltrb(edge - half(pw) + ox, half(H - ph) + oy, edge + half(pw) + ox, half(ph + H) + oy)
                                : ltrb(half(W - pw) + ox, edge - half(ph) + oy, half(pw + W) + ox, edge + half(ph) + oy);
    }
    return parts;
}

}  // namespace face
