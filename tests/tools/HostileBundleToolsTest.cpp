// Every program that reads a resource bundle, given one whose index names a
// 24 MB block a thousand times (24 GB to a reader that copies each entry):
// each takes it for a file without usable resources and ends with its own
// error or carries on, never aborting for want of memory.
#include "CraftedBundle.h"
#include "Processes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

bool has_raw_controls(const std::string &text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    return false;
}

// Far less memory than the index asks for, far more than the file's size: a
// reader that follows the index runs out of it and aborts instead of taking the
// machine's memory. The address sanitizer reserves more address space than any
// such cap allows, so its build runs the programs as they are.
#if defined(__SANITIZE_ADDRESS__)
const std::vector<std::string> memory_cap;
#else
const std::vector<std::string> memory_cap = {"prlimit", "--as=2000000000", "--"};
#endif

}  // namespace

TEST(HostileBundle, EveryToolRefusesAnAmplifyingIndex) {
    TempDir dir;
    const fs::path exe = dir / "launcher-cli";
    // A real launcher whose own bundle is replaced by the hostile one.
    write_file(exe, amplifying_bundle(read_file(LAUNCHER_CLI_PATH), 24'000'000, 1000));
    fs::permissions(exe, fs::perms::owner_all);
    write_file(dir / "table", "1\tChecking files\n");

    const struct {
        const char *name;
        std::vector<std::string> argv;
        int exit_code;
        std::string error;  // a part of stderr
    } cases[] = {
        {"show", {PACKSMITH_PATH, "show", exe.string()}, 1, "has no resource bundle"},
        {"the launcher itself", {exe.string()}, 1, "Error: No settings. Please use Packsmith.exe"},
        {"stamp", {PACKSMITH_PATH, "stamp", exe.string(), "--base-address", "http://127.0.0.1:9/"}, 1,
         "has no resource bundle (is it a launcher build?)"},
        // bundle starts afresh: the damaged bundle stays as part of the program, a sound one follows.
        {"bundle", {PACKSMITH_PATH, "bundle", exe.string(), "--strings", "table"}, 0, ""},
        {"show after bundle", {PACKSMITH_PATH, "show", exe.string()}, 1, "holds no settings"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> argv = memory_cap;
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
        ProcessResult result = run_process(argv, dir.path(), {}, std::chrono::seconds(120));
        EXPECT_EQ(result.exit_code, c.exit_code) << c.name << "\n" << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.name << ": " << result.err;
        EXPECT_LT(result.err.size(), 400u) << c.name;
        EXPECT_FALSE(has_raw_controls(result.out + result.err)) << c.name;
    }
}
