#pragma once
// What an image progress bar shows of its position: the share of the bar
// picture revealed from one side, and where the peak picture sits, centred on
// the moving edge. Both windows (Qt, Win32) draw their bars by this rule.
#include "WindowLayout.h"

#include <cstdint>
#include <optional>

namespace face {

enum class BarDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

struct BarParts {
    // The revealed part of the bar picture, in the control's pixels; none at or below the minimum.
    std::optional<layout::Rect> bar;
    // Where the peak picture is drawn (scaled into it when a pixel smaller);
    // none without a peak, below the minimum or at the maximum.
    std::optional<layout::Rect> peak;
};

struct BarState {
    BarDirection direction = BarDirection::LeftToRight;
    layout::Size control;
    std::int64_t min = 0, max = 100, position = 0;
    layout::Size peak;          // 0×0: the bar has no peak picture
    layout::Point peak_offset;
};

BarParts bar_parts(const BarState &state);

}  // namespace face
