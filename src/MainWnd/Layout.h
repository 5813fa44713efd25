#pragma once
// Where the launcher window puts its controls. The window's control table and
// the skin painter both read these places: the pictures are drawn to fit them,
// and the backdrop keeps every visible control on solid ground.
#include <QRect>

namespace layout {

inline constexpr QRect window{0, 0, 800, 600};

inline constexpr QRect background{0, 0, 800, 600};
inline constexpr QRect file_progress{8, 8, 427, 23};
inline constexpr QRect close_btn{676, 340, 12, 11};
inline constexpr QRect total_progress{163, 429, 359, 30};
inline constexpr QRect min_btn{652, 358, 12, 11};
inline constexpr QRect website_btn{705, 311, 27, 26};
inline constexpr QRect forum_btn{8, 37, 121, 21};
inline constexpr QRect fb_btn{737, 343, 27, 26};
inline constexpr QRect cp_btn{8, 64, 121, 21};
inline constexpr QRect download_status{180, 412, 203, 18};
inline constexpr QRect start_btn{525, 423, 198, 40};
inline constexpr QRect full_check_btn{571, 479, 105, 23};
inline constexpr QRect lbl_status{180, 457, 345, 18};
inline constexpr QRect eng_btn{773, 8, 19, 12};
inline constexpr QRect secondlang_btn{773, 26, 19, 12};
inline constexpr QRect speed_status{206, 387, 188, 19};
inline constexpr QRect discord_btn{704, 343, 29, 28};
inline constexpr QRect panel1{784, 50, 465, 17};

// Sizes of the progress bars' peak pictures: centred on the bar's moving edge,
// the file bar's peak reaches 7 pixels above and below its 23-pixel bar.
inline constexpr QSize file_peak{24, 37};
inline constexpr QSize total_peak{38, 30};

// Image pack identifiers of the lettered buttons' looks, relative to the
// language's base (0 or 100).
struct PackLooks {
    int disabled, up, over, down;
};
inline constexpr PackLooks full_check_looks{50, 51, 52, 56};
inline constexpr PackLooks start_looks{53, 54, 55, 57};

}  // namespace layout
