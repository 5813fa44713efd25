#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ProcessResult {
    int exit_code = -1;
    std::string out, err;
};

// Runs `argv` in `folder` with extra environment variables and waits for it.
ProcessResult run_process(const std::vector<std::string> &argv, const std::filesystem::path &folder,
                          const std::map<std::string, std::string> &environment = {});
