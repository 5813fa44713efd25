#pragma once
#include <string>

namespace platform {
// The running executable's full path, its folder (with a trailing '/') and file name.
std::string executable_path();
std::string executable_folder();
std::string executable_name();
int process_id();
unsigned logical_processors();  // at least 1
// Ends the process at once, without running destructors or closing windows.
[[noreturn]] void exit_now(int code);
// Tests run the engine as if it were another executable.
void set_executable_path_for_tests(const std::string &path);
}  // namespace platform
