/*
 * Runs the built stamping tool and a built settings probe as child processes and checks their
 * behaviour end to end. The tool's stamp command writes the six settings into a launcher and its
 * show command prints them back, while the probe, run from a stamped copy, prints what the
 * launcher read. run starts a program through posix_spawn with stdout and stderr sent to files,
 * and returns the exit status and both outputs; packsmith and copy_probe take the tool's path and
 * the probe's path from build-time macros. The tests cover round trips, restamps that change only
 * the fields given, unstamping, length limits counted in UTF-16 units, and refusals that must
 * leave every file and the folder listing unchanged.
 */
#include "Settings.h"

#include "Platform/ResourceBundle.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

// The process environment, handed on so that each child sees the test's environment.
extern char **environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;  // exit status, or minus the signal that ended the program
    std::string out;
    std::string err;
};

// argv[0] must be a path, because posix_spawn does no PATH search. The output files sit in a
// temporary folder that is removed when run returns, after both have been read.
Outcome run(const std::vector<std::string> &args) {
    TempDir streams;
    const std::string out_path = (streams / "out").string(), err_path = (streams / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char *> argv;
    // posix_spawn takes its argv as char *const[], hence the const_cast; the strings in args
    // outlive the spawn.
    for (const auto &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn throws, so the test reports the program's path instead of waiting for a child
    // that never started.
    if (rc != 0) throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // For example, a normal exit with code 1 gives 1, and death by signal 11 gives -11.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), read_file(out_path), read_file(err_path)};
}

// Takes args by value so the tool's path can be inserted at the front.
Outcome packsmith(std::vector<std::string> args) {
    args.insert(args.begin(), PACKSMITH_PATH);
    return run(args);
}

// A fresh copy of the built probe, as an operator would take a built launcher.
fs::path copy_probe(const fs::path &to) {
    // Creates any missing parent folders, and overwrites the target so every call gives a fresh,
    // unstamped copy.
    fs::create_directories(to.parent_path());
    fs::copy_file(SETTINGS_PROBE_PATH, to, fs::copy_options::overwrite_existing);
    return to;
}

std::vector<std::string> names_in(const fs::path &folder) {
    std::vector<std::string> names;
    // Sorted, so that listings compare equal whatever order the directory yields.
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t string_resources(const fs::path &exe) {
    std::size_t n = 0;
    // Counts string-type entries, to check that stamping keeps the resources other than the
    // settings; each bool adds 0 or 1.
    for (const auto &[key, data] : platform::read_bundle(exe.string())) n += key.type == platform::string_resource;
    return n;
}

// Non-ASCII UTF-8 made of sequences of several lengths, which must pass through the tool and the
// probe unchanged.
const std::string shortcut_text = "Brindlefen \xE2\x80\x93 Spiel \xC3\x84rger \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80";

}  // namespace

TEST(Stamp, StampedProgramReadsItsOwnSettings) {
    TempDir dir;
    const fs::path built = copy_probe(dir / "Launcher");
    const std::string built_bytes = read_file(built);
    const fs::path stamped = dir / "Stamped Launcher";

    Outcome stamp = packsmith({"stamp", built.string(), "--base-address", "https://patch.example.org/brindlefen/",
                               "--shortcut-name", shortcut_text, "--skip-shortcut", "0", "--auto-run", "no",
                               "--run-custom", "Bin\\Brindlefen.exe", "--spare", "\xC3\x9C" "brig", "-o",
                               stamped.string()});
    ASSERT_EQ(stamp.status, 0) << stamp.err;
    // Stamping with -o leaves the input byte for byte as it was built.
    EXPECT_EQ(read_file(built), built_bytes);

    // These eight bytes, read little-endian, give the bits 41d83c5a80000000 that the probe prints.
    write_file(dir / "Bin/data.dat", std::string("\x00\x00\x00\x80\x5A\x3C\xD8\x41", 8));
    Outcome probe = run({stamped.string()});
    ASSERT_EQ(probe.status, 0) << probe.err;
    // Both flag words, "0" and "no", are read back as false.
    EXPECT_EQ(probe.out, "spare_text=\xC3\x9C" "brig\n"
                         "base_address=https://patch.example.org/brindlefen/\n"
                         "shortcut_name=" + shortcut_text + "\n"
                         "run_custom=Bin\\Brindlefen.exe\n"
                         "skip_shortcut=false\n"
                         "auto_run_flag=false\n"
                         "stored_timestamp=41d83c5a80000000\n");

    Outcome show = packsmith({"show", stamped.string()});
    ASSERT_EQ(show.status, 0) << show.err;
    // show prints dash-separated names, prints flags as 0 or 1, and lists run-custom last, an
    // order unlike the probe's.
    EXPECT_EQ(show.out, "spare: \xC3\x9C" "brig\n"
                        "base-address: https://patch.example.org/brindlefen/\n"
                        "shortcut-name: " + shortcut_text + "\n"
                        "skip-shortcut: 0\n"
                        "auto-run: 0\n"
                        "run-custom: Bin\\Brindlefen.exe\n");
    // stamp prints the settings it leaves behind.
    EXPECT_EQ(stamp.out, show.out);
}

TEST(Stamp, UnstampedProgramReportsMissingSettings) {
    TempDir dir;
    Outcome probe = run({copy_probe(dir / "Launcher").string()});
    // Without settings the probe fails with nothing on stdout, and stderr holds the box's text
    // before the raised error.
    EXPECT_NE(probe.status, 0);
    EXPECT_EQ(probe.out, "");
    auto boxed = probe.err.find("No settings. Please use Packsmith.exe");
    auto raised = probe.err.find("No resource!");
    ASSERT_NE(boxed, std::string::npos) << probe.err;
    ASSERT_NE(raised, std::string::npos) << probe.err;
    EXPECT_LT(boxed, raised);

    Outcome show = packsmith({"show", (dir / "Launcher").string()});
    // show also fails on an unstamped launcher and prints nothing on stdout.
    EXPECT_NE(show.status, 0);
    EXPECT_EQ(show.out, "");
}

TEST(Stamp, StampingAgainChangesOnlyTheFieldsGivenAndKeepsTheRest) {
    TempDir dir;
    const fs::path exe = copy_probe(dir / "Launcher");
    // The 0750 mode is checked again after the restamp below.
    fs::permissions(exe, fs::perms(0750));
    const auto payload = platform::payload_size(exe.string());
    const std::size_t strings = string_resources(exe);
    ASSERT_GT(strings, 0u);

    const std::vector<std::string> first = {"stamp", exe.string(), "--base-address", "http://first/", "--shortcut-name",
                                            "First", "--skip-shortcut", "0", "--auto-run", "0", "--run-custom",
                                            "a.exe", "--spare", "kept"};
    ASSERT_EQ(packsmith(first).status, 0);
    const auto size_once = fs::file_size(exe);
    ASSERT_EQ(packsmith(first).status, 0);
    // Stamping again with the same fields gives the same size, so a restamp replaces the bundle
    // instead of adding a second one.
    EXPECT_EQ(fs::file_size(exe), size_once);

    // Flags take the words an operator would type and are stored as the
    // launcher reads them; --clear blanks a text.
    Outcome second = packsmith({"stamp", exe.string(), "--base-address=https://second.example/patch/", "--auto-run",
                                "Yes", "--clear", "run-custom"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "spare: kept\n"
                          "base-address: https://second.example/patch/\n"
                          "shortcut-name: First\n"
                          "skip-shortcut: 0\n"
                          "auto-run: 1\n"
                          "run-custom: \n");
    EXPECT_EQ(second.err, "");
    // The mode, the payload size, the count of string resources and the folder listing are all
    // unchanged, so the file was rewritten in place with nothing left over.
    EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0750));
    EXPECT_EQ(platform::payload_size(exe.string()), payload);
    EXPECT_EQ(string_resources(exe), strings);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Launcher"});

    // No data.dat was written, so the probe prints zero bits.
    Outcome probe = run({exe.string()});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_EQ(probe.out, "spare_text=kept\n"
                         "base_address=https://second.example/patch/\n"
                         "shortcut_name=First\n"
                         "run_custom=\n"
                         "skip_shortcut=false\n"
                         "auto_run_flag=true\n"
                         "stored_timestamp=0000000000000000\n");

    // "TRUE" stores 1, and --clear may be given several times to empty several texts.
    Outcome third = packsmith({"stamp", exe.string(), "--skip-shortcut", "TRUE", "--clear", "spare", "--clear",
                               "shortcut-name", "--run-custom", "Game\\Game.exe"});
    ASSERT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(third.out, "spare: \n"
                         "base-address: https://second.example/patch/\n"
                         "shortcut-name: \n"
                         "skip-shortcut: 1\n"
                         "auto-run: 1\n"
                         "run-custom: Game\\Game.exe\n");
}

TEST(Stamp, UnstampLeavesATemplateThatAsksToBeStamped) {
    TempDir dir;
    const fs::path exe = copy_probe(dir / "Launcher");
    const std::size_t strings = string_resources(exe);
    ASSERT_EQ(packsmith({"stamp", exe.string(), "--base-address", "http://h/", "--run-custom", "a.exe"}).status, 0);
    const fs::path copy = dir / "Template";
    // --unstamp with -o writes a copy without the settings; the copy keeps the other string
    // resources, and the input stays stamped.
    Outcome unstamp = packsmith({"stamp", exe.string(), "--unstamp", "-o", copy.string()});
    ASSERT_EQ(unstamp.status, 0) << unstamp.err;
    EXPECT_EQ(string_resources(copy), strings);
    EXPECT_EQ(packsmith({"show", exe.string()}).status, 0);

    Outcome show = packsmith({"show", copy.string()});
    // show exits with 1 for a file that has a bundle but no settings.
    EXPECT_EQ(show.status, 1);
    EXPECT_NE(show.err.find("holds no settings"), std::string::npos) << show.err;
    Outcome probe = run({copy.string()});
    EXPECT_NE(probe.err.find("No settings. Please use Packsmith.exe"), std::string::npos) << probe.err;

    // Stamping the template without an address works, with a warning.
    Outcome stamp = packsmith({"stamp", copy.string(), "--shortcut-name", "Game"});
    EXPECT_EQ(stamp.status, 0) << stamp.err;
    EXPECT_NE(stamp.err.find("has no base address"), std::string::npos) << stamp.err;
}

TEST(Stamp, LongestTextsFitAndAreCountedInUtf16Units) {
    TempDir dir;
    const fs::path exe = copy_probe(dir / "Launcher");
    std::string e_acute_40000;
    // The 40000 units take 80000 UTF-8 bytes yet fit under the 65535 limit, so the limit counts
    // UTF-16 units, not bytes; 65535 ASCII units is exactly the maximum.
    for (int i = 0; i < 40000; ++i) e_acute_40000 += "\xC3\xA9";  // 80000 bytes, 40000 units
    const std::string a_65535(65535, 'a');
    ASSERT_EQ(packsmith({"stamp", exe.string(), "--spare", a_65535, "--shortcut-name", e_acute_40000}).status, 0);
    Outcome show = packsmith({"show", exe.string()});
    ASSERT_EQ(show.status, 0);
    EXPECT_NE(show.out.find("spare: " + a_65535 + "\n"), std::string::npos);
    EXPECT_NE(show.out.find("shortcut-name: " + e_acute_40000 + "\n"), std::string::npos);
}

TEST(Stamp, RefusesAndLeavesTheInputUntouched) {
    TempDir dir;
    const fs::path exe = copy_probe(dir / "Launcher");
    write_file(dir / "plain", "a file without resources");
    fs::create_directory(dir / "folder");
    const std::string exe_bytes = read_file(exe), plain_bytes = read_file(dir / "plain");
    const auto names_before = names_in(dir.path());

    const std::string exe_path = exe.string();
    const struct {
        const char *name;
        std::vector<std::string> args;
        int status;          // 1: the run failed; 64: the command line was not understood
        std::string reason;  // a part of stderr
    } cases[] = {
        {"file without a bundle", {"stamp", (dir / "plain").string(), "--base-address", "http://h/"}, 1, "has no resource bundle"},
        {"missing file", {"stamp", (dir / "absent").string(), "--base-address", "http://h/"}, 1, "No such file or directory"},
        {"folder as the executable", {"stamp", (dir / "folder").string(), "--spare", "x"}, 1, "is a folder, not a file"},
        {"show of a folder", {"show", (dir / "folder").string()}, 1, "is a folder, not a file"},
        {"show of a file without a bundle", {"show", (dir / "plain").string()}, 1, "has no resource bundle"},
        {"output into a missing folder", {"stamp", exe_path, "--base-address", "http://h/", "-o", (dir / "no/such").string()}, 1, ""},
        {"text of 65536 units", {"stamp", exe_path, "--run-custom", std::string(65536, 'a')}, 64, "longer than 65535 UTF-16 units"},
        {"option without its value", {"stamp", exe_path, "--base-address"}, 64, "--base-address"},
        {"unknown option", {"stamp", exe_path, "--colour", "red"}, 64, "unknown option --colour"},
        {"address without the final slash", {"stamp", exe_path, "--base-address", "https://h/patch"}, 64,
         "\"https://h/patch\" does not end with \"/\""},
        {"address of another scheme", {"stamp", exe_path, "--base-address", "ftp://h/"}, 64,
         "does not begin with http:// or https://"},
        {"address without a server", {"stamp", exe_path, "--base-address", "http:///"}, 64, "names no server"},
        {"address with a space", {"stamp", exe_path, "--base-address", "http://h/a b/"}, 64, "holds a space"},
        {"flag of another word", {"stamp", exe_path, "--skip-shortcut", "false2"}, 64, "\"false2\" is not a flag value"},
        {"flag of the old kind", {"stamp", exe_path, "--auto-run", "00"}, 64, "\"00\" is not a flag value"},
        {"clearing the address", {"stamp", exe_path, "--clear", "base-address"}, 64, "--clear"},
        {"clearing a flag", {"stamp", exe_path, "--clear", "skip-shortcut"}, 64, "--clear"},
        {"a field given and cleared", {"stamp", exe_path, "--run-custom", "a", "--clear", "run-custom"}, 64,
         "--run-custom and --clear run-custom contradict each other"},
        {"unstamp with a field", {"stamp", exe_path, "--unstamp", "--spare", "x"}, 64, "contradict"},
    };
    // Each refusal must give the expected status, a non-empty stderr holding the reason and an
    // empty stdout, and must leave both files and the folder listing unchanged. An empty reason,
    // as for the missing output folder, is found at position 0, so that case checks only the rest.
    for (const auto &c : cases) {
        Outcome outcome = packsmith(c.args);
        EXPECT_EQ(outcome.status, c.status) << c.name << "\n" << outcome.err;
        EXPECT_NE(outcome.err, "") << c.name;
        EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << c.name << ": " << outcome.err;
        EXPECT_EQ(outcome.out, "") << c.name;
        EXPECT_EQ(read_file(exe), exe_bytes) << c.name;
        EXPECT_EQ(read_file(dir / "plain"), plain_bytes) << c.name;
        EXPECT_EQ(names_in(dir.path()), names_before) << c.name;
    }
}
