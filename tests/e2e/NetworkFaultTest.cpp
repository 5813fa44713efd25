// Servers and networks that fail in the middle of an update: what the player is
// told, what stays on disk, and that the next run against a healthy server mends it.
#include "FaultFixture.h"
#include "HttpsServer.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *name;
    Fault fault;
    std::string file;     // the spoiled entry's file
    std::string boxes;    // all the launcher writes to stderr
    int answers_spoiled;  // more than one: the launcher asked again
};
void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class NetworkFault : public FaultyUpdate, public testing::WithParamInterface<Case> {};

TEST_P(NetworkFault, FailsTheRunKeepsTheStoredTimeAndTheNextRunMendsTheFolder) {
    const Case &c = GetParam();
    install_earlier_update();
    const std::string stored = data_dat();
    // The player's copy from an earlier update, which the new one was to replace.
    const std::string old_copy = "the earlier version of this file";
    write_file(*client / c.file, old_copy);
    proxy->inject(c.fault);

    ProcessResult result = run();
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, c.boxes);
    EXPECT_TRUE(result.out.ends_with(could_not_update)) << result.out;
    EXPECT_EQ(proxy->spoiled(), c.answers_spoiled);
    EXPECT_EQ(data_dat(), stored);
    // Nothing of the spoiled transfer reached the real name, and nothing of it is left beside it.
    EXPECT_EQ(read_file(*client / c.file), old_copy);
    for (const auto &entry : std::filesystem::recursive_directory_iterator(client->folder()))
        EXPECT_EQ(entry.path().filename().string().find(".update-staged"), std::string::npos) << entry.path();

    expect_next_run_mends_the_folder();
}

// The box a failed entry shows: its fixed caption and path, what the player can
// do, then the cause in words.
const std::string try_again = "Try again: the files already downloaded are kept.\n";
std::string failed(const std::string &entry, const std::string &cause) {
    return "Unable to download...: " + entry + "\n" + try_again + (cause.empty() ? "" : cause + "\n");
}
std::string big_failed(const std::string &cause) { return failed(big_entry, cause); }
const std::string answer_ended = "the answer ended before its files did";

INSTANTIATE_TEST_SUITE_P(
    , NetworkFault,
    testing::Values(
        Case{"ConnectionClosedInsideTheBigEntry", {FaultKind::CloseInside, big_entry}, big_file,
             big_failed("transfer closed with 1053392 bytes remaining to read"), 1},
        Case{"ConnectionClosedInsideABatch", {FaultKind::CloseInside, batch_entry}, batch_file,
             failed(batch_entry, "transfer closed with 639500 bytes remaining to read"), 1},
        Case{"BigEntryAnswerEndsInsideItsStream", {FaultKind::EndInside, big_entry}, big_file, big_failed(answer_ended),
             1},
        Case{"BatchAnswerEndsInsideAStream", {FaultKind::EndInside, batch_entry}, batch_file,
             failed(batch_entry, answer_ended), 1},
        // The error page's own words were shown as the transfer's (not bzip2 data), so no cause follows.
        Case{"ErrorPageInPlaceOfTheBigEntry", {FaultKind::TextInstead, big_entry}, big_file,
             big_failed(""), 1},
        // Asked for once more from that entry, then told as the page's title: no
        // markup, and no hint about letter case, which is not the cause.
        Case{"ErrorPageInPlaceOfABatchStream", {FaultKind::TextInstead, batch_entry}, batch_file,
             failed(batch_entry, "The server said: 502 Bad Gateway"), 2},
        // Ends by the low-speed rule (nothing for 60 seconds), not by a hang.
        Case{"ServerFallsSilentInsideTheBigEntry", {FaultKind::StallInside, big_entry}, big_file,
             big_failed("Operation too slow. Less than 1 bytes/sec transferred the last 60 seconds"), 1}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

class ServerFault : public FaultyUpdate {};

TEST_F(ServerFault, AnErrorPageOnceInPlaceOfABatchStreamIsAskedForAgainAndTheRunSucceeds) {
    proxy->inject({FaultKind::TextInstead, batch_entry, 1});
    ProcessResult result = run();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(proxy->spoiled(), 1);
    expect_published_state();
}

TEST_F(ServerFault, AServerWithAnUntrustedCertificateIsRefusedAndNothingIsWritten) {
    TestCertificates certificates;
    HttpsServer server(tree.path(), certificates.cert("self"), certificates.key("self"));
    client = std::make_unique<CliClient>(server.base_url());
    install_earlier_update();
    const std::string stored = data_dat();

    ProcessResult result = run();
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.err, "Unable to download...: The list of files could not be downloaded.\n"
                          "Check the internet connection, then try again.\n"
                          "SSL certificate problem: self-signed certificate\n");
    EXPECT_EQ(result.out, "Downloading updates list\n" + could_not_update);
    EXPECT_EQ(folder_contents(client->folder(), {"launcher-cli"}),
              (std::map<std::string, std::string>{{"data.dat", stored}}));
}

}  // namespace
