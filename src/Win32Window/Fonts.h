#pragma once
// The interface languages' fonts: each language's entry 0 names a font the
// executable carries and the face its labels ask for; the font is made known
// to this process, and the face resolves to its family.
#include <string>

namespace win32 {

// Registers the font of every language block (B = 0, 100, ... up to the first
// empty entry). A font that is missing or refused ends the launcher with
// status 1 after a "Failure" box naming the step, as nothing could be read.
void register_interface_fonts();

// The family a label asking for `face` is drawn in: the embedded font's family
// where a language named that face, otherwise the face itself.
std::u16string label_family(const std::u16string &face);

}  // namespace win32
