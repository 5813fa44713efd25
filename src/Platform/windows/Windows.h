#pragma once
// What the Windows side of src/Platform shares: wide paths and the system's
// errors as errno values, so that the engine tells the player the cause in the
// same words on every platform.
#include <string>
#include <string_view>

namespace platform::windows {

// A path as the engine writes it (UTF-8, '/' or '\') for the wide functions.
std::wstring wide_path(std::string_view utf8_path);
// A wide path back as the engine writes it: UTF-8 with '/' separators.
std::string engine_path(std::wstring_view wide);
// The errno value that stands for a Windows error code (GetLastError()).
int errno_of(unsigned long error);
// Sets errno from GetLastError() and returns it.
int set_errno_from_last_error();

}  // namespace platform::windows
