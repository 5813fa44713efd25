#include "DownloaderThread/Transfer.h"
#include "EngineHarness.h"

#include "Platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Reporting, AmountAndSpeedTexts) {
    EXPECT_EQ(transfer_amount_text(999999999, 2000000000), u"1000 MB of 2.0 GB (49%)");
    EXPECT_EQ(transfer_amount_text(1000000001, 2000000000), u"1.0 GB of 2.0 GB (50%)");
    EXPECT_EQ(transfer_amount_text(123456789, 1500000000), u"123 MB of 1.5 GB (8%)");
    EXPECT_EQ(transfer_amount_text(5, 0), u"0 MB of 0 MB (0%)");
    EXPECT_EQ(list_amount_text(1000000, 2345678), u"1.0 MB of 2.3 MB");
    struct {
        double speed;
        const char16_t *text;
    } speeds[] = {{999.4, u"999 B/s"}, {1000, u"1 KB/s"}, {999999, u"1000 KB/s"}, {1000000, u"1.0 MB/s"}, {2500000, u"2.5 MB/s"}};
    for (const auto &s : speeds) EXPECT_EQ(speed_text(s.speed), s.text) << s.speed;
}

TEST(Reporting, ChainedChangesApplyInOrderAndTaskbarSeesTheOldMaximum) {
    EngineHarness h;
    h.total_bar.SetMax(10);
    RunContext run = h.context();
    run.ui.set_total_position(50).set_total_max(200).set_status_text(u"a").set_file_max(7).set_file_position(3);
    run.apply_ui();
    ASSERT_EQ(h.taskbar_impl.values.size(), 1u);
    EXPECT_EQ(h.taskbar_impl.values[0], std::make_pair(std::uint64_t{50}, std::uint64_t{10}));
    EXPECT_EQ(h.total_bar.Max(), 200);
    EXPECT_EQ(h.file_bar.Position(), 3);
    EXPECT_EQ(h.status.Caption(), u"a");

    // Nothing pending: nothing is applied again.
    run.apply_ui();
    EXPECT_EQ(h.taskbar_impl.values.size(), 1u);
    EXPECT_EQ(h.status.history().size(), 1u);

    run.controls_enabled = true;
    run.apply_controls();
    EXPECT_TRUE(h.start_button.Enabled() && h.check_button.Enabled());
}

TEST(Reporting, SpeedChangesAtMostOncePerSecond) {
    ClientFolder folder;
    EngineHarness h;
    RunContext run = h.context();
    TransferSession transfer(run);
    std::string content = random_bytes(300000, 1);
    std::string stream = bzip2_compress(content);
    std::vector<File> list{File(false, false, u"a.bin", md5_hex(content).c_str(), 300000, 0), File()};
    // The phase began more than a second ago: the first chunk takes a sample, the next ones do not.
    run.tick_frequency /= 3;
    transfer.begin(list, static_cast<std::int64_t>(stream.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    std::size_t third = stream.size() / 3;
    for (std::size_t at = 0; at < stream.size(); at += third) {
        std::string chunk = stream.substr(at, third);
        ASSERT_EQ(file_write_callback(chunk.data(), 1, chunk.size(), &transfer), chunk.size());
    }
    std::vector<std::u16string> speeds;
    for (const auto &text : h.speed.history())
        if (!text.empty()) speeds.push_back(text);
    EXPECT_EQ(speeds.size(), 1u);
    EXPECT_EQ(read_file(folder / "a.bin"), content);
}

}  // namespace
