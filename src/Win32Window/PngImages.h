#pragma once
// PNG pictures decoded by the system's imaging component (WIC) straight into
// premultiplied pixels.
#include "Win32Window/Raster.h"

#include <cstdint>
#include <optional>
#include <span>

namespace win32 {

// The PNG at the start of `bytes` (bytes after its end are ignored); nullopt
// when they hold no PNG the system can read. COM must be initialised.
std::optional<Raster> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace win32
