// Both programs follow the usual conventions: help and version on stdout with
// 0, a usage error named on stderr with 64, and --opt=value as well as
// --opt value. A run that fails keeps its own code, apart from usage errors.
#include "Processes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

enum class Stream { out, err };

struct Case {
    const char *what;
    std::vector<std::string> argv;  // the program first
    int exit_code;
    Stream stream;         // where the text goes; the other stream stays empty
    std::string expected;  // a part of that text
};

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A copy to stamp and run, addressed to a port where nothing listens,
        // so that a run that gets going fails at once with its own code.
        fs::copy_file(LAUNCHER_CLI_PATH, launcher);
        ASSERT_EQ(run_process({PACKSMITH_PATH, "stamp", launcher.string(), "--base-address", "http://127.0.0.1:1/"},
                              dir.path())
                      .exit_code,
                  0);
    }

    void check(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            ProcessResult result = run_process(c.argv, dir.path(), {}, std::chrono::seconds(60));
            const std::string &text = c.stream == Stream::out ? result.out : result.err;
            const std::string &other = c.stream == Stream::out ? result.err : result.out;
            EXPECT_EQ(result.exit_code, c.exit_code) << c.what << "\n" << result.err;
            EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": \"" << text << "\"";
            EXPECT_EQ(other, "") << c.what;
        }
    }

    TempDir dir;
    const fs::path launcher = dir / "launcher-cli";
    const std::string packsmith = PACKSMITH_PATH;
    const std::string version = PROJECT_VERSION_TEXT;
};

TEST_F(CommandLineTest, Packsmith) {
    const std::string exe = launcher.string(), tree = dir.path().string();
    check({
        {"--help", {packsmith, "--help"}, 0, Stream::out, "Usage: packsmith [OPTIONS] SUBCOMMAND"},
        {"-h", {packsmith, "-h"}, 0, Stream::out, "Subcommands:\n  stamp"},
        {"--version", {packsmith, "--version"}, 0, Stream::out, "packsmith " + version + "\n"},
        {"unknown option", {packsmith, "--fast"}, 64, Stream::err, "packsmith: unknown option --fast\n"},
        {"misspelt command", {packsmith, "stmap", exe}, 64, Stream::err,
         "packsmith: unknown command \"stmap\" (did you mean stamp?)"},
        {"no command", {packsmith}, 64, Stream::err, "Run 'packsmith --help'"},

        {"stamp --help", {packsmith, "stamp", "--help"}, 0, Stream::out, "Usage: packsmith stamp [OPTIONS] EXE"},
        {"stamp misspelt option", {packsmith, "stamp", exe, "--base-adress", "http://h/"}, 64, Stream::err,
         "packsmith stamp: unknown option --base-adress (did you mean --base-address?)"},
        {"stamp missing EXE", {packsmith, "stamp", "--base-address", "http://h/"}, 64, Stream::err, "EXE is required"},
        {"stamp missing value", {packsmith, "stamp", exe, "--run-custom"}, 64, Stream::err, "--run-custom"},
        {"stamp --opt=value", {packsmith, "stamp", exe, "--base-address=http://127.0.0.1:1/"}, 0, Stream::out,
         "base-address: http://127.0.0.1:1/\n"},
        {"stamp stray argument", {packsmith, "stamp", exe, "other"}, 64, Stream::err, "unexpected argument \"other\""},

        {"show --help", {packsmith, "show", "-h"}, 0, Stream::out, "Usage: packsmith show [OPTIONS] EXE"},
        {"show missing EXE", {packsmith, "show"}, 64, Stream::err, "EXE is required"},
        {"-- ends the options: a file named like one", {packsmith, "show", "--", "-x.exe"}, 1, Stream::err,
         "packsmith show: cannot read -x.exe"},
        {"-- as the last word ends them before nothing", {packsmith, "show", exe, "--"}, 0, Stream::out,
         "base-address: http://127.0.0.1:1/\n"},
        {"show unknown option=value", {packsmith, "show", exe, "--format=json"}, 64, Stream::err,
         "unknown option --format"},

        {"bundle --help", {packsmith, "bundle", "--help"}, 0, Stream::out, "TYPE:ID=FILE"},
        {"bundle missing value", {packsmith, "bundle", exe, "--strings"}, 64, Stream::err, "--strings"},

        {"publish --help", {packsmith, "publish", "--help"}, 0, Stream::out, "--critical"},
        {"publish missing OUT", {packsmith, "publish", tree}, 64, Stream::err, "OUT is required"},
        {"publish misspelt option", {packsmith, "publish", tree, tree, "--critcal=x"}, 64, Stream::err,
         "unknown option --critcal (did you mean --critical?)"},

        {"serve --help", {packsmith, "serve", "--help"}, 0, Stream::out, "--port"},
        {"serve missing port", {packsmith, "serve", tree}, 64, Stream::err, "--port is required"},
        {"serve port=value out of range", {packsmith, "serve", tree, "--port=99999999999"}, 64, Stream::err,
         "99999999999"},

        {"pack --help", {packsmith, "pack", "--help"}, 0, Stream::out, "Usage: packsmith pack [OPTIONS] DIR OUT"},
        {"pack missing OUT", {packsmith, "pack", tree}, 64, Stream::err, "OUT is required"},
    });
}

TEST_F(CommandLineTest, LauncherCli) {
    const std::string cli = launcher.string();
    check({
        {"--help", {cli, "--help"}, 0, Stream::out, "Usage: launcher-cli [OPTIONS]"},
        {"-h names the exit codes", {cli, "-h"}, 0, Stream::out, "3 self-update started"},
        {"--version", {cli, "--version"}, 0, Stream::out, "launcher-cli " + version + "\n"},
        {"unknown option", {cli, "--fast"}, 64, Stream::err, "launcher-cli: unknown option --fast\n"},
        {"misspelt option", {cli, "--full-chek"}, 64, Stream::err, "(did you mean --full-check?)"},
        {"stray argument", {cli, "now"}, 64, Stream::err, "unexpected argument \"now\""},
        {"--opt=value that is not a flag value", {cli, "--full-check=maybe"}, 64, Stream::err, "--full-check"},
        {"an option's name after --", {cli, "--", "--help"}, 64, Stream::err, "unexpected argument \"--help\""},
    });
    // --opt=value that is one: the run starts, cannot reach its server, and
    // ends with the code of a failed run, not that of a usage error.
    // So does a command line that ends with "--".
    for (const std::vector<std::string> &argv : {std::vector<std::string>{cli, "--full-check=yes"},
                                                 std::vector<std::string>{cli, "--full-check", "--"}}) {
        ProcessResult run = run_process(argv, dir.path(), {}, std::chrono::seconds(60));
        EXPECT_EQ(run.exit_code, 2) << argv.back() << run.err;
        EXPECT_NE(run.out.find("Downloading updates list"), std::string::npos) << run.out;
    }
}

// Help is wrapped to the terminal's width, and to 80 columns in a file or a
// pipe; a wide terminal gets long lines.
TEST_F(CommandLineTest, HelpFitsTheTerminal) {
    const std::vector<std::vector<std::string>> helps = {
        {packsmith, "--help"}, {packsmith, "publish", "--help"}, {packsmith, "stamp", "--help"}, {launcher.string(), "--help"}};
    // The widest line; an option's name alone on its line (the description
    // below it) is as long as the name is.
    auto widest = [](const std::string &text) {
        std::size_t widest = 0, start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.starts_with("  -") && line.find("  ", 2) == std::string::npos) continue;
            widest = std::max(widest, line.size());
        }
        return widest;
    };
    for (const std::vector<std::string> &help : helps) {
        SCOPED_TRACE(help[1]);
        const ProcessResult piped = run_process(help, dir.path(), {}, std::chrono::seconds(60));
        EXPECT_EQ(piped.exit_code, 0);
        EXPECT_LE(widest(piped.out), 80u) << piped.out;
        std::string command;
        for (const std::string &word : help) command += " " + shell_quoted(word);
        for (const std::size_t columns : {60u, 160u}) {
            // script(1) gives the program a terminal of that many columns.
            const ProcessResult shown =
                run_process({"script", "-qefc", "stty cols " + std::to_string(columns) + ";" + command, "/dev/null"},
                            dir.path(), {}, std::chrono::seconds(60));
            EXPECT_EQ(shown.exit_code, 0) << shown.out;
            EXPECT_LE(widest(shown.out), columns) << shown.out;
            if (columns > 80) {
                EXPECT_GT(widest(shown.out), 80u) << shown.out;
            }
        }
    }
}

#ifdef LAUNCHER_PATH
// The window's program answers help and its version without a display (an
// operator's shell over ssh), and opens no window for them.
TEST_F(CommandLineTest, LauncherWithoutADisplay) {
    const std::map<std::string, std::string> no_display{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
    const std::pair<std::string, std::string> cases[] = {
        {"--help", "Usage: Launcher [OPTIONS]"},
        {"-h", "in its window"},
        {"--version", "Launcher " + version + "\n"},
    };
    for (const auto &[argument, expected] : cases) {
        const ProcessResult result = run_process({LAUNCHER_PATH, argument}, dir.path(), no_display, std::chrono::seconds(60));
        EXPECT_EQ(result.exit_code, 0) << argument << "\n" << result.err;
        EXPECT_NE(result.out.find(expected), std::string::npos) << argument << ": " << result.out;
        EXPECT_EQ(result.err, "") << argument;
    }
}
#endif

}  // namespace
