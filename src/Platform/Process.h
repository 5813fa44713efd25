#pragma once
#include <string>
#include <vector>

namespace platform {
// The running executable's full path, its folder (with a trailing '/') and file name.
std::string executable_path();
std::string executable_folder();
std::string executable_name();
int process_id();
unsigned logical_processors();  // at least 1
// Starts `program` with `arguments` in `folder`, in a session of its own with
// no input or output, and does not wait for it: it outlives this process.
// False when it could not be started.
bool start_detached(const std::string &folder, const std::string &program, const std::vector<std::string> &arguments);
// Ends the process at once, without running destructors or closing windows.
[[noreturn]] void exit_now(int code);
// Tests run the engine as if it were another executable.
void set_executable_path_for_tests(const std::string &path);
}  // namespace platform
