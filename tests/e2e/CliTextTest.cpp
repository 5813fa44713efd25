// launcher-cli's own texts: the printable form of what a server sends, and the
// time left and summary it works out from the engine's reports.
#include "Printable.h"
#include "TransferTally.h"

#include "Platform/Clock.h"

#include <gtest/gtest.h>

TEST(Printable, ControlsBecomeTheirEscapesAndLongTextAnExcerpt) {
    const struct {
        std::u16string text;
        LineBreaks breaks;
        std::size_t limit;
        std::string shown;
    } cases[] = {
        {u"Data\\Ünïcödé ✓.txt", LineBreaks::Escape, 400, "Data\\Ünïcödé ✓.txt"},
        {u"\x1b[2Jevil", LineBreaks::Escape, 400, "\\x1b[2Jevil"},
        {u"a\tb\rc\nd\x7f", LineBreaks::Escape, 400, "a\\x09b\\x0dc\\x0ad\\x7f"},
        {u"a\nb\r", LineBreaks::Keep, 400, "a\nb\\x0d"},
        {u"\u009b31m \u202Egnp.exe \u2066", LineBreaks::Escape, 400, "\\x9b31m \\u202egnp.exe \\u2066"},
        {u"one\u2028two\u2029", LineBreaks::Keep, 400, "one\\u2028two\\u2029"},
        {u"lone \xD800 half, 😀 whole", LineBreaks::Escape, 400, "lone \\ud800 half, 😀 whole"},
        {u"abcdef", LineBreaks::Escape, 4, "abcd…"},
        {u"abcd", LineBreaks::Escape, 4, "abcd"},
        // An escape is never cut in half.
        {u"ab\x1b" u"cd", LineBreaks::Escape, 5, "ab…"},
        {std::u16string(100000, u'\x01'), LineBreaks::Escape, 400, [] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += "\\x01";
             return s + "…";
         }()},
    };
    for (const auto &c : cases) EXPECT_EQ(printable(c.text, c.breaks, c.limit), c.shown) << c.shown;
}

TEST(TransferTally, TimeLeftFollowsTheRateOfTheLastSeconds) {
    using namespace std::chrono;
    const auto t0 = TransferTally::Clock::time_point{} + hours(1);
    TransferTally tally(t0);
    tally.status_index(8);
    tally.total_position(500, 1000, t0);  // the list download is not a file phase
    tally.status_index(1);
    tally.status_index(-4);
    tally.status_text(u"Downloading A");
    tally.total_position(0, 10'000'000, t0);
    EXPECT_EQ(tally.time_left(), "");  // no rate yet
    tally.total_position(100'000, 10'000'000, t0 + milliseconds(500));
    EXPECT_EQ(tally.time_left(), "");  // less than a second of it
    tally.total_position(1'000'000, 10'000'000, t0 + seconds(1));
    EXPECT_EQ(tally.time_left(), ", 0:09 left");  // 1 MB/s, 9 MB to go
    tally.status_text(u"Downloading B");
    tally.total_position(2'000'000, 10'000'000, t0 + seconds(11));
    // The window moved on: 1 MB in the last 10 s.
    EXPECT_EQ(tally.time_left(), ", 1:20 left");
    tally.total_position(10'000'000, 10'000'000, t0 + seconds(12));
    EXPECT_EQ(tally.time_left(), "");  // done

    EXPECT_EQ(tally.summary(t0 + seconds(83)), std::nullopt);  // not over yet
    tally.status_index(6);
    EXPECT_EQ(tally.summary(t0 + seconds(83)), "Fetched 2 files, 10 MB, in 1:23.");
}

TEST(TransferTally, PhasesAddUpAndAFailedRunHasNoSummary) {
    const auto t0 = TransferTally::Clock::time_point{};
    TransferTally tally(t0);
    tally.status_index(-4);
    tally.status_text(u"Downloading A");
    tally.total_position(700, 700, t0);
    tally.status_index(1);
    tally.status_index(-4);
    tally.status_text(u"Downloading A");  // the same file again is one file
    tally.total_position(300, 300, t0);
    tally.status_index(6);
    EXPECT_EQ(tally.summary(t0 + std::chrono::seconds(3725)), "Fetched 1 file, 1 KB, in 1:02:05.");

    TransferTally failed(t0);
    failed.status_index(-4);
    failed.status_text(u"Downloading A");
    failed.total_position(700, 7000, t0);
    failed.status_index(3);
    EXPECT_EQ(failed.summary(t0), std::nullopt);

    TransferTally nothing(t0);
    nothing.status_index(7);
    EXPECT_EQ(nothing.summary(t0), std::nullopt);
}

TEST(TransferTally, AmountsAndClocks) {
    EXPECT_EQ(amount_text(999), "999 bytes");
    EXPECT_EQ(amount_text(12'345), "12 KB");
    EXPECT_EQ(amount_text(3'456'789), "3.5 MB");
    EXPECT_EQ(amount_text(340'000'000), "340 MB");
    EXPECT_EQ(amount_text(1'500'000'000), "1.5 GB");
    EXPECT_EQ(platform::clock_text(7.4), "0:07");
    EXPECT_EQ(platform::clock_text(83), "1:23");
    EXPECT_EQ(platform::clock_text(3723), "1:02:03");
    EXPECT_EQ(platform::clock_text(-5), "0:00");
}
