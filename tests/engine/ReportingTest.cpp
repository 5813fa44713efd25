/*
 * Tests what the engine reports to a front end: amount and speed texts, status lines kept behind a
 * rising snapshot version, a notice that holds the run until it is acknowledged, and a speed text
 * that changes at most once a second under an injected clock. EngineHarness supplies the strings
 * and settings and records the status and speed texts that reach the front end. Each test builds
 * its own RunContext, and the speed test drives a TransferSession through the write callback with
 * chunks stamped by the test's clock.
 */
#include "DownloaderThread/Transfer.h"
#include "EngineHarness.h"

#include "RunTexts.h"

#include <atomic>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The engine's own parts, tested from inside.
using namespace engine;

namespace {

TEST(Reporting, AmountAndSpeedTexts) {
    using namespace face;
    // The percentage is cut, not rounded, and GB is used only above 10^9 bytes: 999,999,999 of
    // 2,000,000,000 is 49.99% and shows 49, and the amount shows as 1000 MB rather than 1.0 GB.
    EXPECT_EQ(transfer_amount_text(999999999, 2000000000), u"1000 MB of 2.0 GB (49%)");
    EXPECT_EQ(transfer_amount_text(1000000001, 2000000000), u"1.0 GB of 2.0 GB (50%)");
    // 123,456,789 of 1.5 GB is 8.2%, shown as 8.
    EXPECT_EQ(transfer_amount_text(123456789, 1500000000), u"123 MB of 1.5 GB (8%)");
    // A total of 0 gives 0% rather than a division by zero, and 5 bytes show as 0 MB.
    EXPECT_EQ(transfer_amount_text(5, 0), u"0 MB of 0 MB (0%)");
    // List amounts show MB with one decimal: 2,345,678 bytes become 2.3 MB.
    EXPECT_EQ(list_amount_text(1000000, 2345678), u"1.0 MB of 2.3 MB");
    struct {
        double speed;
        const char16_t *text;
    } speeds[] = {{999.4, u"999 B/s"}, {1000, u"1 KB/s"}, {999999, u"1000 KB/s"}, {1000000, u"1.0 MB/s"}, {2500000, u"2.5 MB/s"}};
    for (const auto &s : speeds) EXPECT_EQ(face::speed_text(s.speed), s.text) << s.speed;
}

// A front end that looks now and then still reads every status line, in order,
// and each snapshot is newer than the last.
TEST(Reporting, StatusLinesAreKeptInOrderForAReaderThatLooksLater) {
    EngineHarness h;
    RunContext run = h.context();
    // The version is read before any change so the later snapshot can be shown to be newer.
    const std::uint64_t before = run.snapshot().version;
    run.set_status(8);
    // Hiding adds a line that keeps the last code with shown set to false.
    run.hide_status();
    run.set_status(1);
    run.set_status(1);  // no change: no line
    run.set_status(-4, u"Data\\a.pak");
    const engine::Snapshot now = run.snapshot();
    EXPECT_GT(now.version, before);
    EXPECT_EQ(now.status_changes, 4u);
    const std::vector<engine::StatusEntry> lines = run.status_lines(0);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].line, (engine::StatusLine{8, u"", true}));
    EXPECT_EQ(lines[1].line, (engine::StatusLine{8, u"", false}));
    EXPECT_EQ(lines[2].line, (engine::StatusLine{1, u"", true}));
    EXPECT_EQ(lines[3].line, (engine::StatusLine{-4, u"Data\\a.pak", true}));
    // Asking from index 3 returns only the last line, so a reader can resume where it stopped.
    EXPECT_EQ(run.status_lines(3).size(), 1u);
    EXPECT_EQ(face::status_text(lines[3].line, h.strings), u"Downloading Data\\a.pak");
    // The recorded status texts follow the same order, and the hidden line comes through as an
    // empty text.
    EXPECT_EQ(h.status.history(),
              (std::vector<std::u16string>{u"Downloading updates list", u"", u"Checking files", u"Downloading Data\\a.pak"}));
}

// A notice waits for the player as a box does, and the run goes on once it is acknowledged.
TEST(Reporting, ANoticeWaitsUntilItIsAcknowledged) {
    EngineHarness h;
    engine::RunOptions options = h.settings("http://127.0.0.1:1/");
    RunContext run(options);
    std::atomic<bool> told{false};
    std::thread worker([&] {
        engine::Notice notice;
        notice.caption = u"Error";
        notice.text = u"first";
        // tell holds the worker until the notice is acknowledged, so told stays false until then.
        run.tell(notice);
        told = true;
    });
    std::optional<engine::Notice> taken;
    while (!(taken = run.take_notice())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(taken->text, u"first");
    // 50 ms gives the worker time to set told if tell had returned early.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(told) << "the run went on before the player closed the box";
    run.acknowledge();
    worker.join();
    EXPECT_TRUE(told);
    // The notice stays readable after it is acknowledged.
    ASSERT_TRUE(run.last_notice());
    EXPECT_EQ(run.last_notice()->text, u"first");
}

TEST(Reporting, SpeedChangesAtMostOncePerSecond) {
    ClientFolder folder;
    EngineHarness h;
    std::int64_t now = 0;
    engine::RunOptions options = h.settings("http://127.0.0.1:1/");
    options.wait_for_player = false;
    // The clock is the test's own variable, in nanoseconds: 1'500'000'000 is the 1.5 s of the
    // first chunk.
    options.clock = [&now] { return now; };
    RunContext run(options);
    TransferSession transfer(run);
    std::string content = random_bytes(300000, 1);
    std::string stream = bzip2_compress(content);
    std::vector<File> list{File(false, false, u"a.bin", md5_hex(content).c_str(), 300000, 0), File()};
    // Chunks at 1.5, 2.0, 2.6 and 2.8 s: the speed is the average of what came,
    // known once a second of it has, and shown once in that second.
    transfer.begin(list, static_cast<std::int64_t>(stream.size()));
    const std::int64_t arrivals[] = {1'500'000'000, 2'000'000'000, 2'600'000'000, 2'800'000'000};
    // Rounding the quarter up lets four substrings cover the whole stream, the last one shorter.
    const std::size_t quarter = stream.size() / 4 + 1;
    for (std::size_t i = 0; i < 4; ++i) {
        now = arrivals[i];
        std::string chunk = stream.substr(i * quarter, quarter);
        // Each chunk goes through the write callback as a transfer's would, and all of it must be
        // taken.
        ASSERT_EQ(file_write_callback(chunk.data(), 1, chunk.size(), &transfer), chunk.size());
    }
    std::vector<std::u16string> speeds;
    // Empty texts are skipped, so only the speeds actually shown are counted.
    for (const auto &text : h.speed.history())
        if (!text.empty()) speeds.push_back(text);
    EXPECT_EQ(speeds.size(), 1u);
    // The whole file still arrives decoded, so limiting the speed text drops no data.
    EXPECT_EQ(read_file(folder / "a.bin"), content);
}

}  // namespace
