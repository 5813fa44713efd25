#pragma once
// What the window did that Wine cannot show (taskbar progress, the DPI it was
// given and the size it chose), one line at a time, in the file that
// LAUNCHER_WINDOW_RECORD names; nothing when it names none.
#include <string>

namespace win32 {

void record_line(const std::string &line);

}  // namespace win32
