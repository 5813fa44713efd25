#include "Processes.h"

#include "ChildProcess.h"
#include "TempDir.h"

ProcessResult run_process(const std::vector<std::string> &argv, const std::filesystem::path &folder,
                          const std::map<std::string, std::string> &environment) {
    TempDir output;
    ChildOptions options;
    options.output_file = (output / "out").string();
    options.error_file = (output / "err").string();
    options.working_folder = folder.string();
    for (const auto &[name, value] : environment) options.environment.push_back(name + "=" + value);
    ProcessResult result;
    result.exit_code = run_program(argv, options);
    result.out = read_file(output / "out");
    result.err = read_file(output / "err");
    return result;
}
