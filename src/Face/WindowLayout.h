#pragma once
// Where the launcher window puts its controls, in pixels of the 800×600 skin,
// for every front end (the Qt window, the Win32 one) and the skin painter: the
// pictures are drawn to fit these places, and the backdrop keeps every visible
// control on solid ground. No toolkit type: each front end converts.
#include <cstdint>

namespace layout {

struct Size {
    int width = 0, height = 0;
};

struct Point {
    int x = 0, y = 0;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    constexpr Size size() const { return {width, height}; }
    // As a toolkit rounds it: the middle pixel, towards the top left.
    constexpr Point center() const { return {x + (width - 1) / 2, y + (height - 1) / 2}; }
    constexpr bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height; }
};

inline constexpr Rect window{0, 0, 800, 600};

// A button smaller than this either way is hard to hit: it also takes presses
// on the body up to `small_button_reach` pixels around its picture.
inline constexpr int small_button_size = 16;
inline constexpr int small_button_reach = 6;
constexpr bool is_small_button(Rect place) { return place.width < small_button_size || place.height < small_button_size; }
// Where presses go to a small button: its place and the reach around it.
constexpr Rect reach_of(Rect place) {
    return {place.x - small_button_reach, place.y - small_button_reach, place.width + 2 * small_button_reach,
            place.height + 2 * small_button_reach};
}

inline constexpr Rect background{0, 0, 800, 600};
inline constexpr Rect file_progress{8, 8, 427, 23};
inline constexpr Rect close_btn{676, 340, 12, 11};
inline constexpr Rect total_progress{163, 429, 359, 30};
inline constexpr Rect min_btn{652, 358, 12, 11};
inline constexpr Rect website_btn{705, 311, 27, 26};
inline constexpr Rect forum_btn{8, 37, 121, 21};
inline constexpr Rect fb_btn{737, 343, 27, 26};
inline constexpr Rect cp_btn{8, 64, 121, 21};
inline constexpr Rect download_status{180, 412, 203, 18};
inline constexpr Rect start_btn{525, 423, 198, 40};
inline constexpr Rect full_check_btn{571, 479, 105, 23};
inline constexpr Rect lbl_status{180, 457, 345, 18};
inline constexpr Rect eng_btn{773, 8, 19, 12};
inline constexpr Rect secondlang_btn{773, 26, 19, 12};
inline constexpr Rect speed_status{180, 387, 203, 19};
inline constexpr Rect discord_btn{704, 343, 29, 28};
inline constexpr Rect panel1{784, 50, 465, 17};

// Sizes of the progress bars' peak pictures: centred on the bar's moving edge,
// the file bar's peak reaches 7 pixels above and below its 23-pixel bar.
inline constexpr Size file_peak{24, 37};
inline constexpr Size total_peak{38, 30};

// Image pack identifiers of the lettered buttons' looks, relative to the
// language's base (0 or 100).
struct PackLooks {
    int disabled, up, over, down;
};
inline constexpr PackLooks full_check_looks{50, 51, 52, 56};
inline constexpr PackLooks start_looks{53, 54, 55, 57};

struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
};

// The labels' face before the string table names one, and the form's own.
struct FontSpec {
    const char *family;
    int pixel_size;
    bool bold;
};
inline constexpr FontSpec stored_label_font{"Candara", 13, true};
inline constexpr FontSpec form_font{"Tahoma", 11, false};
inline constexpr const char *window_title = "Brindlefen";

}  // namespace layout
