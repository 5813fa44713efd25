/*
 * Runs a program with its output sent to files in a temporary folder, kills it at a deadline when
 * asked, and returns its code and both outputs.
 */
#include "Processes.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include <signal.h>

#include <thread>

ProcessResult run_process(const std::vector<std::string> &argv, const std::filesystem::path &folder,
                          const std::map<std::string, std::string> &environment, std::chrono::seconds limit) {
    TempDir output;
    ChildOptions options;
    options.output_file = (output / "out").string();
    options.error_file = (output / "err").string();
    options.working_folder = folder.string();
    for (const auto &[name, value] : environment) options.environment.push_back(name + "=" + value);
    ProcessResult result;
    {
        ChildProcess child(argv, options);
        // A zero limit waits with no deadline; otherwise the child is polled every 20 ms.
        if (limit.count() > 0) {
            auto deadline = std::chrono::steady_clock::now() + limit;
            while (child.running() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (child.running()) {
                ::kill(child.pid(), SIGKILL);
                result.killed_at_limit = true;
            }
        }
        // After a kill, wait() still collects the child's result.
        result.exit_code = child.wait();
    }
    result.out = read_file(output / "out");
    result.err = read_file(output / "err");
    return result;
}

std::string shell_quoted(const std::string &text) {
    std::string quoted = "'";
    // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
