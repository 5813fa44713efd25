#include "CliClient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

CliClient::CliClient(const std::string &base_url, const std::string &name) : exe_(dir_ / name) {
    std::filesystem::copy_file(LAUNCHER_CLI_PATH, exe_);
    // No address: a template that nobody stamped.
    auto stamped = base_url.empty()
                       ? run_process({PACKSMITH_PATH, "stamp", exe_.string(), "--unstamp"}, dir_.path())
                       : run_process({PACKSMITH_PATH, "stamp", exe_.string(), "--base-address", base_url,
                                      "--skip-shortcut", "1", "--auto-run", "1", "--run-custom", "Brindlefen.exe"},
                                     dir_.path());
    EXPECT_EQ(stamped.exit_code, 0) << stamped.err;
}

std::vector<std::string> CliClient::command_line(const std::vector<std::string> &args) const {
    std::vector<std::string> argv = wrapper_;
    argv.push_back(exe_.string());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

ProcessResult CliClient::run(const std::vector<std::string> &args, std::chrono::seconds limit) const {
    return run_process(command_line(args), dir_.path(), {}, limit);
}

ProcessResult CliClient::run_in(const std::filesystem::path &working_folder) const {
    return run_process(command_line({}), working_folder);
}

std::unique_ptr<ChildProcess> CliClient::start(const std::vector<std::string> &args) const {
    ChildOptions options;
    options.output_file = "/dev/null";
    options.working_folder = dir_.path().string();
    return std::make_unique<ChildProcess>(command_line(args), options);
}

std::string last_status_line(const std::string &out) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = out.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(out.substr(from, end - from));
    while (!lines.empty() && (lines.back().rfind("Fetched ", 0) == 0 || lines.back().empty())) lines.pop_back();
    return lines.empty() ? std::string() : lines.back();
}

int fetched_count(const std::string &out) {
    const std::size_t at = out.rfind("Fetched ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 8);
}

void publish(const std::filesystem::path &source, const std::filesystem::path &tree, double now,
             const std::vector<std::string> &options) {
    std::vector<std::string> argv{PACKSMITH_PATH, "publish", source.string(), tree.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    char days[64];
    std::snprintf(days, sizeof days, "%.17g", now);
    auto result = run_process(argv, source, {{"PACKSMITH_NOW", days}});
    ASSERT_EQ(result.exit_code, 0) << result.err;
}

std::map<std::string, std::string> folder_contents(const std::filesystem::path &folder,
                                                   const std::vector<std::string> &leave_out) {
    std::map<std::string, std::string> contents;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::string relative = std::filesystem::relative(entry.path(), folder).string();
        // The launcher's lock of the folder is its own, not part of the game.
        if (relative == ".update.lock") continue;
        if (std::find(leave_out.begin(), leave_out.end(), relative) == leave_out.end())
            contents[relative] = read_file(entry.path());
    }
    return contents;
}
