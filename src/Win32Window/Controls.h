#pragma once
// The Win32 window's controls: one per row of the control table, with the
// pictures the executable carries for it and what it shows now, composed into
// one picture for the layered window. Places, pictures and rules all come from
// the table and the face; this only keeps state and draws.
#include "Face/ControlTable.h"
#include "Win32Window/Raster.h"
#include "Win32Window/Text.h"

#include "SkinPack/PackReader.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

enum class Look { Stored, Up, Over, Down, Disabled };

struct Control {
    const face::ControlRow *row = nullptr;
    bool visible = true;
    bool enabled = true;
    // Images: their picture. Buttons: the stored picture shown until the first change.
    Raster picture;
    // Buttons: the pictures of Up, Over, Down and Disabled; the look shown and
    // whether a press on it is held.
    std::array<Raster, 4> looks;
    Look look = Look::Stored;
    bool pressed = false;
    // Progress bars.
    Raster background, bar, decoration, peak;
    std::int64_t position = 0, max = 100;
    // Labels.
    std::u16string caption;

    layout::Rect place() const;
    const Raster &shown() const;
};

class Controls {
public:
    // Every control of the table with its stored pictures; image -1 of the pack is the body.
    explicit Controls(const pack_format::PackReader &pack);

    std::vector<Control> &all() { return controls_; }
    Control &named(std::string_view name);

    // The lettered buttons' looks in the language whose strings start at `base`.
    void apply_language_looks(const pack_format::PackReader &pack, int base);

    // A button's state changes (each keeps the look rules of the skinned button).
    static void set_enabled(Control &button, bool enabled);
    static void press(Control &button);
    static void release(Control &button);
    static void enter(Control &button);
    static void leave(Control &button);

    // The visible, enabled-or-not button that answers a press at `at` (in
    // pixels of the skin): the topmost whose picture is not transparent there,
    // else a small button whose reach holds it. nullptr: the body.
    Control *button_at(layout::Point at);

    // The window's picture at `scale`: pictures scaled smoothly, texts drawn at that size.
    Raster compose(double scale, const TextStyle &label_style) const;
    // The picture of a bar control as it shows now (opaque).
    static Raster bar_picture(const Control &bar);

private:
    std::vector<Control> controls_;
};

}  // namespace win32
