#pragma once
// The rules that turn a run's snapshot into what the launcher window shows:
// the three lines, the two bars, the buttons a player may press and the
// taskbar's progress. A front end only puts these values on its controls.
#include "RunTexts.h"

#include "Engine/Snapshot.h"

#include <cstdint>
#include <optional>
#include <string>

namespace face {

struct BarView {
    std::int64_t position = 0, max = 0;
};

struct WindowView {
    // The status label: its text and its tag (message i: i; followed by a path: -i).
    std::u16string status;
    int status_tag = 0;
    std::u16string status_argument;
    bool amounts_visible = false;
    std::u16string amount, speed;
    BarView file_bar, total_bar;
    bool start_enabled = false, full_check_enabled = false;
    // The taskbar entry shows progress (total_bar) only while files arrive.
    bool taskbar_progress = false;
};

// What the window shows of a snapshot; nullopt until the run has reported, when
// the window shows what its stored form says. Start is offered only when the
// game's program is there to start (`game_present`), whatever the run's end.
std::optional<WindowView> window_view(const engine::Snapshot &snapshot, const Messages &strings, bool game_present);

// A list path as the window shows it: with "/" between its folders, as players
// read paths everywhere else. (A front end shortens a long one in the middle.)
std::u16string shown_path(std::u16string list_path);

// The status label's text again in another language, by its tag and the run's argument.
std::u16string status_text_for_tag(int tag, const std::u16string &argument, const Messages &strings);

// A language's entry 0 is "FONT_RESOURCE|Face name": the embedded font and the
// face the labels take.
std::u16string font_resource_of(const std::u16string &entry);
std::u16string label_face_of(const std::u16string &entry);

}  // namespace face
