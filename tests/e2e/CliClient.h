#pragma once
// A client folder holding a copy of launcher-cli stamped with a server's address.
#include "Processes.h"
#include "TempDir.h"

#include <filesystem>
#include <string>

class CliClient {
public:
    explicit CliClient(const std::string &base_url, const std::string &name = "launcher-cli");
    ProcessResult run(const std::vector<std::string> &args = {}) const;
    const std::filesystem::path &folder() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string &relative) const { return dir_.path() / relative; }
    const std::filesystem::path &exe() const { return exe_; }

private:
    TempDir dir_;
    std::filesystem::path exe_;
};

// packsmith publish SRC OUT, with the time of publishing fixed (days since 1899-12-30).
void publish(const std::filesystem::path &source, const std::filesystem::path &tree, double now,
             const std::vector<std::string> &options = {});

// The files of a folder (relative path -> content), leaving out the names given.
std::map<std::string, std::string> folder_contents(const std::filesystem::path &folder,
                                                   const std::vector<std::string> &leave_out = {});
