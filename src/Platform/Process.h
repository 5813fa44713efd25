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
// The program's arguments, argv[0] first, in UTF-8: on Windows from the wide
// command line (main's argv is in the ANSI code page and loses what it cannot
// hold), elsewhere argv as given.
std::vector<std::string> program_arguments(int argc, const char *const *argv);
// Whether this system lets the running program's file be renamed while it runs
// but not replaced or deleted (Windows): then the running launcher is replaced by
// replace_running_program, not by a script that waits for it to end.
bool renames_running_program();
// Moves the running program's file `running` aside to `aside` (a hidden name),
// then `replacement` to `target`; when the second move fails the first is undone,
// so the folder is never without a launcher. 0 or errno.
int replace_running_program(const std::string &running, const std::string &aside, const std::string &replacement,
                            const std::string &target);
// Ends the process at once, without running destructors or closing windows.
[[noreturn]] void exit_now(int code);
// Tests run the engine as if it were another executable.
void set_executable_path_for_tests(const std::string &path);
}  // namespace platform
