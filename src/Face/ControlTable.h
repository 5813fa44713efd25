#pragma once
// The launcher window's controls as one table, for every front end: a row per
// control in control order (which is also the order they stack in, the last on
// top), with its name, kind, place, stored settings, the pictures it takes and
// what a click on it does. A front end creates each row's control with its own
// toolkit and binds the action to its handler.
#include "WindowLayout.h"

#include <span>
#include <string>
#include <string_view>

namespace face {

enum class ControlKind { Image, ProgressBar, Button, Label, Panel };

// What a click on a control does; each front end binds an action to its own
// click handler (named beside it).
enum class ControlAction {
    None,
    Close,           // CloseBtnClick
    Minimize,        // MinBtnClick
    Start,           // StartBtnClick
    FullCheck,       // FullCheckBtnClick
    English,         // engBtnClick
    SecondLanguage,  // secondlangBtnClick
    Website,         // WebsiteBtnClick
    Forum,           // ForumBtnClick
    Facebook,        // FbBtnClick
    ControlPanel,    // CpBtnClick
    Discord,         // DiscordBtnClick
};

struct ControlRow {
    const char *name;
    ControlKind kind;
    layout::Rect place;
    // The control's number: 1 for the labels and bars a run writes, a language
    // button's string-table base.
    int tag = 0;
    bool visible = true;
    bool enabled = true;
    ControlAction action = ControlAction::None;
    // The message a pointer resting on the control shows; -1: none.
    int tooltip = -1;
    // Buttons lettered in the interface language take their looks from the
    // image pack; every other picture is stored as "<name>.<Property>".
    const layout::PackLooks *pack_looks = nullptr;
    layout::Rgb font_colour{};  // labels
    const char *caption = "";   // labels
};

// The pictures a control stores, each as the resource "<name>.<Property>"
// (FORM) of the executable; `picture` is what a button shows until its state
// first changes, and an image's own.
namespace stored {
inline constexpr const char *picture = "Picture";
inline constexpr const char *up = "UpPict", *over = "OverPict", *down = "DownPict", *disabled = "DisPict";
inline constexpr const char *background = "Background", *bar = "Bar", *decoration = "Decoration", *peak = "Peak";
}  // namespace stored
std::string stored_picture_name(const ControlRow &row, const char *property);

std::span<const ControlRow> control_table();
// The row of the control named `name`, or nullptr.
const ControlRow *control_named(std::string_view name);

}  // namespace face
