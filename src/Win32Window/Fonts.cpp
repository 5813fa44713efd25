/*
 * Registers the font that each language block's entry 0 names and maps that block's label face to
 * the registered family. label_family reads the map and returns the face itself when no block
 * named it, so a lookup made before registration gets the face back.
 */
#include "Win32Window/Fonts.h"

#include "Face/Messages.h"
#include "Face/WindowRules.h"
#include "Face/WindowView.h"
#include "Win32Window/Text.h"

#include "Platform/MessageBox.h"
#include "Platform/Process.h"

#include <map>

namespace win32 {

namespace {

std::map<std::u16string, std::u16string> &families() {
    static std::map<std::u16string, std::u16string> by_face;
    return by_face;
}

[[noreturn]] void font_failure(const char16_t *step) {
    platform::message_box(u"Failure", step, platform::MsgIcon::Error);
    platform::exit_now(1);
}

}  // namespace

void register_interface_fonts() {
    // Blocks sit at 0, 100, 200 and so on; the first block whose entry 0 is empty ends the walk.
    for (std::int32_t base = 0;; base += 100) {
        const std::u16string entry = load_string(base);
        if (entry.empty()) return;
        const auto *bytes = face::font_bytes(face::font_resource_of(entry));
        if (!bytes) font_failure(u"FindResource");
        if (bytes->empty()) font_failure(u"LoadResource");
        const std::u16string family = register_font(*bytes);
        if (family.empty()) font_failure(u"AddFontMemResourceEx");
        // A later block naming the same face replaces the earlier family.
        families()[face::label_face_of(entry)] = family;
    }
}

std::u16string label_family(const std::u16string &face) {
    const auto found = families().find(face);
    return found != families().end() ? found->second : face;
}

}  // namespace win32
