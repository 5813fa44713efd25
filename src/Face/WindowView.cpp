/*
 * Derives the window's display values from an engine snapshot, and splits a language's font entry
 * at its first bar. The status text is built with forward-slash paths, while the run's raw
 * argument is kept for rebuilding later.
 */
#include "WindowView.h"

#include <cstdlib>

namespace face {

std::optional<WindowView> window_view(const engine::Snapshot &s, const Messages &strings, bool game_present) {
    if (s.phase == engine::Phase::Starting) return std::nullopt;
    WindowView view;
    engine::StatusLine status = s.status;
    // Only the copy is converted; status_argument keeps the raw path, which status_text_for_tag
    // converts itself.
    status.argument = shown_path(std::move(status.argument));
    view.status = status_text(status, strings);
    view.status_tag = s.status.index;
    view.status_argument = s.status.argument;
    view.amounts_visible = s.amounts_shown;
    view.amount = amount_text(s);
    view.speed = speed_text(s, strings);
    view.file_bar = {s.file.done, s.file.total};
    view.total_bar = {s.total.done, s.total.total};
    view.start_enabled = s.controls_enabled && game_present;
    view.full_check_enabled = s.controls_enabled;
    view.taskbar_progress = s.taskbar_progress;
    return view;
}

std::u16string status_text_for_tag(int tag, const std::u16string &argument, const Messages &strings) {
    // The absolute tag picks the message: a tag of -7 takes message 7 and composes it with the
    // shown path.
    const std::u16string &text = message(strings, std::abs(tag));
    return tag < 0 ? compose(text, shown_path(argument)) : text;
}

std::u16string shown_path(std::u16string list_path) {
    for (char16_t &c : list_path)
        if (c == u'\\') c = u'/';
    return list_path;
}

namespace {
constexpr char16_t separator = u'|';
}  // namespace

std::u16string font_resource_of(const std::u16string &entry) {
    const auto bar = entry.find(separator);
    // With no bar there is no font resource and the whole entry is the face: "Arial" gives "" and
    // "Arial", while "F|Face" gives "F" and "Face".
    return bar == std::u16string::npos ? std::u16string() : entry.substr(0, bar);
}

std::u16string label_face_of(const std::u16string &entry) {
    const auto bar = entry.find(separator);
    return bar == std::u16string::npos ? entry : entry.substr(bar + 1);
}

}  // namespace face
