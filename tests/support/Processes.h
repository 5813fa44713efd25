#pragma once
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ProcessResult {
    int exit_code = -1;
    std::string out, err;
    bool killed_at_limit = false;
};

// `text` as one word of a POSIX shell command line, in single quotes.
std::string shell_quoted(const std::string &text);

// Runs `argv` in `folder` with extra environment variables and waits for it. A
// program still running after `limit` (when one is given) is killed, so a hang
// fails the test that saw it instead of the whole run.
ProcessResult run_process(const std::vector<std::string> &argv, const std::filesystem::path &folder,
                          const std::map<std::string, std::string> &environment = {},
                          std::chrono::seconds limit = std::chrono::seconds::zero());
