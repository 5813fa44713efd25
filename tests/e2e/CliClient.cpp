#include "CliClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// LAUNCHER_UNDER_WINE names a launcher-cli.exe: the tests then run it under
// Wine in place of the Linux program (scripts/test windows).
const char *windows_launcher() {
    const char *exe = std::getenv("LAUNCHER_UNDER_WINE");
    return exe && *exe ? exe : nullptr;
}

}  // namespace

bool launcher_under_wine() { return windows_launcher() != nullptr; }

CliClient::CliClient(const std::string &base_url, const std::string &name)
    : exe_(dir_ / (launcher_under_wine() ? name + ".exe" : name)) {
    std::filesystem::copy_file(launcher_under_wine() ? windows_launcher() : LAUNCHER_CLI_PATH, exe_);
    if (launcher_under_wine()) {
        const char *wine = std::getenv("WINE");
        // Wine reads the command line in the locale's character set: UTF-8, as
        // on the Linux side, or a folder's letters are lost before the program starts.
        wrapper_ = {"env", "LANG=C.UTF-8", wine && *wine ? wine : "wine64"};
    }
    // No address: a template that nobody stamped.
    auto stamped = base_url.empty()
                       ? run_process({PACKSMITH_PATH, "stamp", exe_.string(), "--unstamp"}, dir_.path())
                       : run_process({PACKSMITH_PATH, "stamp", exe_.string(), "--base-address", base_url,
                                      "--skip-shortcut", "1", "--auto-run", "1", "--run-custom", "Brindlefen.exe"},
                                     dir_.path());
    EXPECT_EQ(stamped.exit_code, 0) << stamped.err;
}

std::vector<std::string> CliClient::command_line(const std::vector<std::string> &args) const {
    std::vector<std::string> argv = through_;
    argv.insert(argv.end(), wrapper_.begin(), wrapper_.end());
    argv.push_back(exe_.string());
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

namespace {

// A Windows console program ends its lines with CR LF: read as the same lines.
ProcessResult as_lines(ProcessResult result) {
    if (!launcher_under_wine()) return result;
    for (std::string *text : {&result.out, &result.err}) {
        std::string lines;
        for (std::size_t i = 0; i < text->size(); ++i)
            if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) lines += (*text)[i];
        *text = std::move(lines);
    }
    return result;
}

}  // namespace

ProcessResult CliClient::run(const std::vector<std::string> &args, std::chrono::seconds limit) const {
    return as_lines(run_process(command_line(args), dir_.path(), {}, limit));
}

ProcessResult CliClient::run_in(const std::filesystem::path &working_folder) const {
    return as_lines(run_process(command_line({}), working_folder));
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
        // A Windows launcher is the same file with ".exe".
        const bool left_out = std::any_of(leave_out.begin(), leave_out.end(), [&](const std::string &name) {
            return relative == name || (launcher_under_wine() && relative == name + ".exe");
        });
        if (!left_out) contents[relative] = read_file(entry.path());
    }
    return contents;
}
