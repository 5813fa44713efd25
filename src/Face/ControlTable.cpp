/*
 * Keeps the launcher window's controls as one constant array in stacking order and answers lookups
 * on it: the whole table as a span, a row found by name, and a stored picture's resource name.
 * Rows spell out only their leading fields. The rest take ControlRow's defaults: no action, no
 * tooltip, no pack looks, a zero colour and an empty caption.
 */
#include "ControlTable.h"

#include "RunTexts.h"

namespace face {

namespace {

// Named booleans let the visible and enabled columns of the table read as words.
constexpr bool shown = true, hidden = false, enabled = true, disabled = false;
using Kind = ControlKind;
using Action = ControlAction;
// The three lines of a run share one colour and one left edge.
constexpr layout::Rgb status_grey{170, 163, 156};

// clang-format off
constexpr ControlRow table[] = {
//   name              kind                place                    tag  visible enabled   action                  tooltip           pack looks                  label colour  caption
    {"background",     Kind::Image,       layout::background,      0,   shown,  enabled},
    {"file_progress",  Kind::ProgressBar, layout::file_progress,   1,   hidden, enabled},
    {"CloseBtn",       Kind::Button,      layout::close_btn,       0,   shown,  enabled,  Action::Close,          close_tooltip},
    {"total_progress", Kind::ProgressBar, layout::total_progress,  1,   shown,  enabled},
    {"MinBtn",         Kind::Button,      layout::min_btn,         0,   shown,  enabled,  Action::Minimize,       minimize_tooltip},
    {"WebsiteBtn",     Kind::Button,      layout::website_btn,     0,   shown,  enabled,  Action::Website},
    {"ForumBtn",       Kind::Button,      layout::forum_btn,       0,   hidden, disabled, Action::Forum},
    {"FbBtn",          Kind::Button,      layout::fb_btn,          0,   hidden, disabled, Action::Facebook},
    {"CpBtn",          Kind::Button,      layout::cp_btn,          0,   hidden, disabled, Action::ControlPanel},
    {"downloadStatus", Kind::Label,       layout::download_status, 1,   shown,  enabled,  Action::None,           -1,               nullptr,                    status_grey},
    {"StartBtn",       Kind::Button,      layout::start_btn,       0,   shown,  disabled, Action::Start,          -1,               &layout::start_looks},
    {"FullCheckBtn",   Kind::Button,      layout::full_check_btn,  0,   shown,  disabled, Action::FullCheck,      -1,               &layout::full_check_looks},
    {"lblStatus",      Kind::Label,       layout::lbl_status,      1,   shown,  enabled,  Action::None,           -1,               nullptr,                    status_grey,  "Loading..."},
    {"engBtn",         Kind::Button,      layout::eng_btn,         0,   hidden, disabled, Action::English},
    {"secondlangBtn",  Kind::Button,      layout::secondlang_btn,  100, hidden, disabled, Action::SecondLanguage},
    {"speedStatus",    Kind::Label,       layout::speed_status,    1,   shown,  enabled,  Action::None,           -1,               nullptr,                    status_grey},
    {"DiscordBtn",     Kind::Button,      layout::discord_btn,     0,   shown,  enabled,  Action::Discord},
    {"Panel1",         Kind::Panel,       layout::panel1,          0,   hidden, enabled},
};
// clang-format on

}  // namespace

// The array converts to a span over all its rows. It has static storage, so the span stays valid
// for the whole program.
std::span<const ControlRow> control_table() { return table; }

// Joins name and property with a dot. The CloseBtn row with stored::over gives
// "CloseBtn.OverPict".
std::string stored_picture_name(const ControlRow &row, const char *property) {
    return std::string(row.name) + "." + property;
}

// Walks the rows in table order and compares whole names exactly. The table's names are all
// distinct, so at most one row matches; an unknown name yields nullptr.
const ControlRow *control_named(std::string_view name) {
    for (const ControlRow &row : table)
        if (name == row.name) return &row;
    return nullptr;
}

}  // namespace face
