/*
 * Builds one Control per row of the face's control table, with pictures decoded from the
 * executable's resources or from a pack, and keeps each button's look in step with enabling,
 * pressing and hovering. Hit-testing and painting both follow table order: later controls are
 * drawn over earlier ones and are found first by button_at. compose paints the skin at its own
 * size, scales it, and then draws the label text on the scaled picture.
 */
#include "Win32Window/Controls.h"

#include "Face/BarParts.h"
#include "Win32Window/PngImages.h"

#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace win32 {

namespace {

// A missing or undecodable picture gives an empty raster. place() then falls back to the row's
// rectangle, and button_at accepts the whole rectangle.
Raster picture_or_nothing(std::span<const std::uint8_t> bytes) {
    std::optional<Raster> decoded = decode_png(bytes);
    return decoded ? std::move(*decoded) : Raster();
}

// A picture the executable stores for a control, as "<Control>.<Property>".
Raster stored_picture(const face::ControlRow &row, const char *property) {
    const auto *bytes = platform::find_resource("FORM", face::stored_picture_name(row, property));
    return bytes ? picture_or_nothing(*bytes) : Raster();
}

// Shifts the enumerator down by one to index looks; shown() never passes Look::Stored here.
std::size_t index_of(Look look) { return static_cast<std::size_t>(look) - 1; }

void show(Control &button, Look look) { button.look = look; }

}  // namespace

layout::Rect Control::place() const {
    // A button or image takes its picture's size, as the skin's controls auto-size.
    const Raster &picture = shown();
    // A 64×24 picture on a row placed at (10, 20) gives {10, 20, 64, 24}, whatever size the row
    // itself gives.
    if ((row->kind == face::ControlKind::Button || row->kind == face::ControlKind::Image) && !picture.empty())
        return {row->place.x, row->place.y, picture.width, picture.height};
    return row->place;
}

const Raster &Control::shown() const { return look == Look::Stored ? picture : looks[index_of(look)]; }

Controls::Controls(const pack_format::PackReader &pack) {
    for (const face::ControlRow &row : face::control_table()) {
        Control control;
        control.row = &row;
        control.visible = row.visible;
        control.enabled = row.enabled;
        switch (row.kind) {
        // Every image control takes the pack's entry -1, whatever its row.
        case face::ControlKind::Image: control.picture = picture_or_nothing(pack.bytes_of(-1)); break;
        case face::ControlKind::Button:
            control.picture = stored_picture(row, face::stored::picture);
            control.looks[index_of(Look::Up)] = stored_picture(row, face::stored::up);
            control.looks[index_of(Look::Over)] = stored_picture(row, face::stored::over);
            control.looks[index_of(Look::Down)] = stored_picture(row, face::stored::down);
            control.looks[index_of(Look::Disabled)] = stored_picture(row, face::stored::disabled);
            // This runs on the local copy before it is stored, so a button that the table disables
            // starts on its disabled look.
            if (!row.enabled) set_enabled(control, false);
            break;
        case face::ControlKind::ProgressBar:
            control.background = stored_picture(row, face::stored::background);
            control.bar = stored_picture(row, face::stored::bar);
            control.decoration = stored_picture(row, face::stored::decoration);
            control.peak = stored_picture(row, face::stored::peak);
            break;
        case face::ControlKind::Label: control.caption = platform::to_utf16(row.caption); break;
        case face::ControlKind::Panel: break;
        }
        controls_.push_back(std::move(control));
    }
}

Control &Controls::named(std::string_view name) {
    // Names are matched in table order and the first match wins; an unknown name throws
    // logic_error.
    for (Control &control : controls_)
        if (name == control.row->name) return control;
    throw std::logic_error("the window has no control " + std::string(name));
}

void Controls::apply_language_looks(const pack_format::PackReader &pack, int base) {
    for (Control &button : controls_) {
        const layout::PackLooks *looks = button.row->pack_looks;
        if (!looks) continue;
        button.looks[index_of(Look::Disabled)] = picture_or_nothing(pack.bytes_of(base + looks->disabled));
        button.looks[index_of(Look::Up)] = picture_or_nothing(pack.bytes_of(base + looks->up));
        // A pack without a pressed look shows the up look pressed.
        button.looks[index_of(Look::Down)] = picture_or_nothing(
            pack.bytes_of(base + (pack.has(base + looks->down) ? looks->down : looks->up)));
        button.looks[index_of(Look::Over)] = picture_or_nothing(pack.bytes_of(base + looks->over));
        // Only a button still on its stored picture moves to a pack look. One that is pressed or
        // hovered keeps its look, now with the new pictures.
        if (button.look == Look::Stored) show(button, button.enabled ? Look::Up : Look::Disabled);
    }
}

void Controls::set_enabled(Control &button, bool enabled) {
    button.enabled = enabled;
    show(button, enabled ? Look::Up : Look::Disabled);
    // Clearing pressed keeps a button disabled mid-press from blocking enter and leave once it is
    // enabled again.
    if (!enabled) button.pressed = false;
}

void Controls::press(Control &button) {
    if (!button.enabled) return;
    show(button, Look::Down);
    button.pressed = true;
}

void Controls::release(Control &button) {
    // A click handler that disabled the button has already set the look.
    if (button.enabled) show(button, Look::Up);
    button.pressed = false;
}

void Controls::enter(Control &button) {
    // While the button is held, hover changes are ignored, so it stays on its Down look when the
    // pointer leaves and comes back.
    if (button.enabled && !button.pressed) show(button, Look::Over);
}

void Controls::leave(Control &button) {
    if (button.enabled && !button.pressed) show(button, Look::Up);
}

Control *Controls::button_at(layout::Point at) {
    for (auto control = controls_.rbegin(); control != controls_.rend(); ++control) {
        if (control->row->kind != face::ControlKind::Button || !control->visible) continue;
        const layout::Rect place = control->place();
        const Raster &picture = control->shown();
        // The point must hit a non-transparent pixel of the shown picture, taken relative to the
        // control. A point (10, 5) in a control at (8, 3) reads pixel (2, 2).
        if (place.contains(at) && (picture.empty() || picture.alpha(at.x - place.x, at.y - place.y) != 0)) return &*control;
    }
    // Only when no picture was hit do small buttons get their wider reach, checked in table order.
    for (Control &control : controls_)
        if (control.row->kind == face::ControlKind::Button && control.visible &&
            layout::is_small_button(control.place()) && layout::reach_of(control.place()).contains(at))
            return &control;
    return nullptr;
}

Raster Controls::bar_picture(const Control &bar) {
    const layout::Size size = bar.background.empty() ? bar.row->place.size()
                                                     : layout::Size{bar.background.width, bar.background.height};
    Raster out(size.width, size.height);
    // Uncovered parts are the same on every paint: black, as under the skin's bar.
    fill(out, {0, 0, size.width, size.height}, 0xFF000000u);
    draw(out, bar.background, {0, 0});
    face::BarState state;
    state.control = size;
    state.max = bar.max;
    state.position = bar.position;
    if (!bar.peak.empty()) state.peak = {bar.peak.width, bar.peak.height};
    const face::BarParts parts = face::bar_parts(state);
    // The bar part copies its rectangle of the bar picture to the same place on the output; the
    // peak is scaled into its rectangle, and the decoration is drawn over everything.
    if (parts.bar) draw_opaque(out, bar.bar, *parts.bar, {parts.bar->x, parts.bar->y});
    if (parts.peak) draw_scaled(out, bar.peak, *parts.peak);
    draw(out, bar.decoration, {0, 0});
    return out;
}

Raster Controls::compose(double scale, const TextStyle &label_style) const {
    // Controls are drawn in table order at the skin's own size; bars are composed first and then
    // copied opaque.
    Raster skin(layout::window.width, layout::window.height);
    for (const Control &control : controls_) {
        if (!control.visible) continue;
        const layout::Rect place = control.place();
        switch (control.row->kind) {
        case face::ControlKind::Image:
        case face::ControlKind::Button: draw(skin, control.shown(), {place.x, place.y}); break;
        case face::ControlKind::ProgressBar: {
            const Raster picture = bar_picture(control);
            draw_opaque(skin, picture, {0, 0, picture.width, picture.height}, {place.x, place.y});
            break;
        }
        case face::ControlKind::Label:
        case face::ControlKind::Panel: break;
        }
    }
    // Sizes are rounded, not truncated: a 401-pixel width at 1.25 gives lround(501.25) = 501.
    Raster window = resized(skin, static_cast<int>(std::lround(skin.width * scale)),
                            static_cast<int>(std::lround(skin.height * scale)));
    for (const Control &control : controls_) {
        if (!control.visible || control.row->kind != face::ControlKind::Label) continue;
        TextStyle style = label_style;
        style.colour = control.row->font_colour;
        // Labels are drawn after scaling, with the scale passed on, so the text is rendered at the
        // window's size.
        draw_text(window, control.row->place, control.caption, style, scale);
    }
    return window;
}

}  // namespace win32
