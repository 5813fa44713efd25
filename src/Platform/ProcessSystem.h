#pragma once
// What Process.cpp asks of the operating system's side of src/Platform.
#include <string>

namespace platform::system {

// The running executable's full path, with '/' separators; "" when it cannot be told.
std::string executable_path();

}  // namespace platform::system
