// Whatever a server or its list carries reaches the player's terminal as
// printable text: control characters as their escapes, binary cut to an
// excerpt. And on a terminal, the live line tells the time left and the run
// ends with what it fetched.
#include "CliClient.h"
#include "FaultProxy.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace {

namespace fs = std::filesystem;

// Bytes a terminal would act on: C0 controls but the line feed, DEL, and C1
// controls as UTF-8 encodes them.
std::string raw_controls_in(const std::string &text) {
    std::string found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) found += std::to_string(byte) + "@" + std::to_string(i) + " ";
    }
    return found;
}

bool valid_utf8(const std::string &text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

std::string object_path(const fs::path &tree, const std::string &file) { return (tree / (file + ".bz2")).string(); }

struct Case {
    const char *name;
    // Changes the published tree (or the proxy in front of it) to carry the hostile bytes.
    std::function<void(const fs::path &tree, FaultProxy &proxy)> spoil;
    std::string expected;  // the printable form the output must hold
    bool on_stderr;
};
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

const std::string escape_title = "\x1b]0;owned\x07";
const std::string clear_screen = "\x1b[2J";

class HostileOutput : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        write_file(source / "Brindlefen.exe", "#!/bin/sh\n");
        write_file(source / "Data/plain.dat", random_bytes(3000, 1));
        // Names the path rule lets through, since they are letters to it: a C1
        // "CSI" and a mark that shows the rest of the line backwards.
        write_file(source / "Data/\xc2\x9b" "31mred\xe2\x80\xaetxt.dat", random_bytes(2000, 2));
        publish(source.path(), tree.path(), 45000.5);
    }
    TempDir source, tree;
};

TEST_P(HostileOutput, ReachesTheTerminalAsPrintableText) {
    const Case &c = GetParam();
    FaultProxy proxy(tree.path());
    c.spoil(tree.path(), proxy);
    CliClient client(proxy.base_url());
    ProcessResult result = client.run({}, std::chrono::seconds(120));
    ASSERT_FALSE(result.killed_at_limit);
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 2) << result.exit_code << result.err;
    EXPECT_EQ(raw_controls_in(result.out), "") << result.out;
    EXPECT_EQ(raw_controls_in(result.err), "") << result.err;
    EXPECT_TRUE(valid_utf8(result.out + result.err)) << result.err;
    const std::string &shown = c.on_stderr ? result.err : result.out;
    EXPECT_NE(shown.find(c.expected), std::string::npos) << shown;
    // Binary from the server is an excerpt, not a dump.
    EXPECT_LT(result.err.size(), 2000u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    , HostileOutput,
    testing::Values(
        Case{"NamesThatPassThePathRule", [](const fs::path &, FaultProxy &) {},
             "Downloading Data\\\\x9b31mred\\u202etxt.dat\n", false},
        // XML has no place for a C0 control, written or as a reference: the list
        // is malformed before its path is looked at, and the escape never shown.
        Case{"AListPathWithAnEscapeSequence",
             [](const fs::path &tree, FaultProxy &) {
                 std::string list = read_file(tree / "files.xml");
                 const std::string plain = "Data\\plain.dat";
                 list.replace(list.find(plain), plain.size(), "Data\\" + clear_screen + "plain.dat");
                 write_file(tree / "files.xml", list);
             },
             "Error in XML file!: Error parsing element attribute\n", true},
        Case{"AServerTextWithEscapes",
             [](const fs::path &, FaultProxy &proxy) {
                 Fault fault;
                 fault.kind = FaultKind::TextInstead;
                 fault.object = "Data\\plain.dat";
                 fault.text = "Missing " + escape_title + clear_screen + "\r\x7f" + std::string(5000, 'A');
                 proxy.inject(fault);
             },
             "Unable to download...: \\x1b]0;owned\\x07\\x1b[2J\\x0d\\x7fAAAA", true},
        Case{"ADamagedObjectIsNamedWithItsCodecNotDumped",
             [](const fs::path &tree, FaultProxy &) {
                 // Starts as bzip2 and goes on as anything: binary is no text of the server's.
                 write_file(object_path(tree, "Data/plain.dat"),
                            "BZh91AY&SY" + escape_title + random_bytes(20000, 9));
             },
             "BZ_Error: -4: Data\\plain.dat: The bzip2 data is damaged.\n", true}));

}  // namespace

namespace {

// What a terminal receives, without the live line's own "clear the line" and
// the terminal's carriage returns.
std::string without_line_control(std::string text) {
    for (const char *drop : {"\r\x1b[K", "\r"})
        for (std::size_t at; (at = text.find(drop)) != std::string::npos;) text.erase(at, std::strlen(drop));
    return text;
}

// A client whose big file (1.5 MB) comes through a proxy spoiling its answers
// as `fault` says, and a launcher with a terminal for its output.
class TerminalRun : public testing::Test {
protected:
    void SetUp() override {
        write_file(source / "Brindlefen.exe", "#!/bin/sh\n");
        write_file(source / "Data/big.dat", random_bytes(1'500'000, 3));
        write_file(source / "Data/small.dat", "small");
        publish(source.path(), tree.path(), 45000.5);
        proxy = std::make_unique<FaultProxy>(tree.path());
        client = std::make_unique<CliClient>(proxy->base_url());
    }
    // script(1) gives the launcher a terminal; stdout and stderr both go to it.
    ProcessResult run_on_terminal() const {
        return run_process({"script", "-qefc", shell_quoted(client->exe().string()), "/dev/null"}, client->folder(),
                           {}, std::chrono::seconds(120));
    }
    TempDir source, tree;
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<CliClient> client;
};

}  // namespace

TEST_F(TerminalRun, ShowsTheTimeLeftAndEndsWithWhatItFetched) {
    // About five seconds for the big file, so that its rate is known well before the end.
    proxy->inject({FaultKind::Trickle, "Data\\big.dat"});
    ProcessResult result = run_on_terminal();
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const std::string shown = without_line_control(result.out);
    EXPECT_EQ(raw_controls_in(shown), "") << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"(MB of 2 MB \(\d+%\)  [0-9.]+ [KM]B/s, \d+:\d\d left)")))
        << shown;
    EXPECT_TRUE(std::regex_search(shown, std::regex(R"(You may start the game\nFetched 3 files, 1\.5 MB, in 0:\d\d\.\n$)")))
        << shown;

    // Nothing fetched, nothing to sum up.
    ProcessResult again = run_on_terminal();
    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    EXPECT_EQ(without_line_control(again.out).find("Fetched"), std::string::npos) << again.out;
}

TEST_F(TerminalRun, AMessageBoxLineStartsOnALineOfItsOwn) {
    // The live line shows the first half, then the connection is cut.
    proxy->inject({FaultKind::CloseInside, "Data\\big.dat"});
    ProcessResult result = run_on_terminal();
    EXPECT_EQ(result.exit_code, 2) << result.out;
    ASSERT_NE(result.out.find("MB of 2 MB"), std::string::npos) << result.out;  // the live line was there
    const std::size_t box = result.out.find("Unable to download...:");
    ASSERT_NE(box, std::string::npos) << result.out;
    const std::string before = result.out.substr(0, box);
    EXPECT_TRUE(before.ends_with("\r\x1b[K") || before.ends_with("\n")) << result.out;
}
