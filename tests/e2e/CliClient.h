#pragma once
// A client folder holding a copy of launcher-cli stamped with a server's address.
#include "ChildProcess.h"
#include "Processes.h"
#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

class CliClient {
public:
    explicit CliClient(const std::string &base_url, const std::string &name = "launcher-cli");
    // With a `limit`, a run still going after it is killed (see run_process).
    ProcessResult run(const std::vector<std::string> &args = {},
                      std::chrono::seconds limit = std::chrono::seconds::zero()) const;
    // The same, with another working folder than the launcher's own.
    ProcessResult run_in(const std::filesystem::path &working_folder) const;
    // The launcher started in the background, its output discarded, for a test that ends it itself.
    std::unique_ptr<ChildProcess> start(const std::vector<std::string> &args = {}) const;
    const std::filesystem::path &folder() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string &relative) const { return dir_.path() / relative; }
    const std::filesystem::path &exe() const { return exe_; }
    // A command that later runs start the launcher through, such as setpriv with its options.
    void run_through(std::vector<std::string> command) { through_ = std::move(command); }

private:
    std::vector<std::string> command_line(const std::vector<std::string> &args) const;

    TempDir dir_;
    std::filesystem::path exe_;
    std::vector<std::string> through_;
    std::vector<std::string> wrapper_;  // Wine, for a Windows launcher
};

// Whether the tests run a Windows launcher-cli.exe under Wine (see CliClient).
bool launcher_under_wine();

// The last status line launcher-cli printed (the summary of what it fetched
// comes after it, and is left out).
std::string last_status_line(const std::string &out);
// The number of files "Fetched N files, ..." names, or -1 without a summary.
int fetched_count(const std::string &out);

// packsmith publish SRC OUT, with the time of publishing fixed (days since 1899-12-30).
void publish(const std::filesystem::path &source, const std::filesystem::path &tree, double now,
             const std::vector<std::string> &options = {});

// The files of a folder (relative path -> content), leaving out the names given
// and the launcher's lock file.
std::map<std::string, std::string> folder_contents(const std::filesystem::path &folder,
                                                   const std::vector<std::string> &leave_out = {});
