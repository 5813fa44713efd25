// launcher-cli's own texts: the printable form of what a server sends, and the
// live line, notices and summary it draws from a run's snapshots.
#include "Printable.h"
#include "CliView.h"
#include "EngineHarness.h"
#include "Engine/RateWindow.h"

#include "Platform/Clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace cli;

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

// At a steady rate the time left is the rest over that rate: after a quarter it
// says three quarters' time, within 30 %, and it follows a change of pace.
TEST(RateWindow, TheTimeLeftFollowsTheRateOfTheLastSeconds) {
    constexpr std::int64_t second = 1'000'000'000;
    constexpr std::int64_t total = 40'000'000;  // 40 MB at 1 MB/s: 40 s
    engine::RateWindow left(engine::time_left_window_ns);
    left.add(0, 0);
    EXPECT_EQ(left.seconds(total), std::nullopt) << "no rate yet";
    left.add(second / 2, 500'000);
    EXPECT_EQ(left.seconds(total), std::nullopt) << "less than a second of it";
    for (std::int64_t t = 1; t <= 10; ++t) left.add(t * second, t * 1'000'000);
    const std::optional<double> at_quarter = left.seconds(total);
    ASSERT_TRUE(at_quarter);
    EXPECT_NEAR(*at_quarter, 30.0, 30.0 * 0.3);
    // Ten slow seconds later (100 KB/s): the estimate follows the new pace.
    for (std::int64_t t = 11; t <= 20; ++t) left.add(t * second, 10'000'000 + (t - 10) * 100'000);
    const std::optional<double> slowed = left.seconds(total);
    ASSERT_TRUE(slowed);
    EXPECT_NEAR(*slowed, 290.0, 290.0 * 0.3);
    left.add(21 * second, total);
    EXPECT_EQ(left.seconds(total), std::nullopt) << "done";
}

// A batch arrives in bursts: one second full, one second nothing. The speed
// shown is the average over the window, not whichever second was last.
TEST(RateWindow, TheSpeedOfBurstsIsTheirAverage) {
    constexpr std::int64_t tenth = 100'000'000;
    engine::RateWindow speed(engine::speed_window_ns);
    std::int64_t done = 0;
    std::vector<double> shown;
    for (int t = 0; t <= 200; ++t) {  // 20 s: 2 MB/s for a second, then a second of silence
        if ((t / 10) % 2 == 0) done += 200'000;
        speed.add(t * tenth, done);
        if (t % 10 == 0 && t >= 60)
            if (const std::optional<double> rate = speed.rate()) shown.push_back(*rate);
    }
    ASSERT_FALSE(shown.empty());
    for (double rate : shown) EXPECT_NEAR(rate, 1'000'000.0, 250'000.0);
    engine::RateWindow fresh(engine::speed_window_ns);
    fresh.add(0, 0);
    fresh.add(tenth * 5, 1000);
    EXPECT_EQ(fresh.rate(), std::nullopt) << "less than a second of it";
}

namespace {
// What a CliView wrote, read back from its temporary stream.
std::string written(std::FILE *stream) {
    std::fflush(stream);
    std::rewind(stream);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, stream)) text.append(buffer, n);
    return text;
}

engine::Snapshot downloading(std::int64_t done, std::int64_t total) {
    engine::Snapshot s;
    s.phase = engine::Phase::Download;
    s.amounts_shown = true;
    s.status = {-4, u"Data\\a.pak", true};
    s.total = s.fetched = {done, total};
    return s;
}
}  // namespace

// However often the run changes, the live line is drawn at most ten times a
// simulated second, and the last line of a phase reads 100 %.
TEST(CliView, RedrawsAtMostTenTimesASecondAndEndsAtTheWholeAmount) {
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    CliView view(english_strings(), true, Verbosity::normal, out, err);
    view.status({-4, u"Data\\a.pak", true}, downloading(0, 50'000'000));
    constexpr std::int64_t ms = 1'000'000;
    // 3 simulated seconds of a chunk every millisecond.
    for (std::int64_t t = 0; t < 3000; ++t) view.progress(downloading(t * 10'000, 50'000'000), t * ms);
    EXPECT_LE(view.redraws(), 30);
    EXPECT_GE(view.redraws(), 29) << "a change must not wait longer than a tenth of a second";
    engine::Snapshot done = downloading(50'000'000, 50'000'000);
    done.status = {6, u"", true};
    view.status(done.status, done);
    const std::string text = written(out);
    const std::size_t last_line = text.rfind("\r\033[K  ");
    ASSERT_NE(last_line, std::string::npos);
    EXPECT_NE(text.find("50 MB of 50 MB (100%)", last_line), std::string::npos) << text.substr(last_line);
    EXPECT_EQ(text.substr(text.size() - std::string("You may start the game\n").size()), "You may start the game\n");
    std::fclose(out);
    std::fclose(err);
}

// The snapshot read with the run's last line may still show the amounts: no
// live line is drawn after that line, however the redraws fall.
TEST(CliView, NoLiveLineAfterTheLastLine) {
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    CliView view(english_strings(), true, Verbosity::normal, out, err);
    view.status({8, u"", true}, downloading(0, 1'000'000));
    view.status({-4, u"Data\\a.pak", true}, downloading(0, 1'000'000));
    view.progress(downloading(500'000, 1'000'000), 0);
    engine::Snapshot done = downloading(1'000'000, 1'000'000);
    done.status = {6, u"", true};
    view.status(done.status, done);
    const int drawn = view.redraws();
    for (std::int64_t t = 1; t <= 10; ++t) view.progress(done, t * 1'000'000'000);
    EXPECT_EQ(view.redraws(), drawn);
    const std::string text = written(out);
    EXPECT_TRUE(text.ends_with("You may start the game\n")) << text;
    std::fclose(out);
    std::fclose(err);
}

TEST(CliView, NoticesAndSummaryInWords) {
    std::FILE *out = std::tmpfile(), *err = std::tmpfile();
    CliView view(english_strings(), false, Verbosity::normal, out, err);
    engine::Notice notice;
    notice.caption = u"Unable to download...";
    notice.cause.http_status = 404;
    notice.cause.address = "http://host/files.xml";
    view.notice(notice);
    engine::Snapshot last;
    last.files = {3, 3};
    last.fetched = {1'234'567, 1'234'567};
    view.finish(last, engine::RunResult{engine::Outcome::Updated, std::nullopt, 0}, 83);
    EXPECT_EQ(written(err), "Unable to download...: http://host/files.xml: HTTP 404 Not Found\n");
    EXPECT_EQ(written(out), "Fetched 3 files, 1.2 MB, in 1:23.\n");
    std::fclose(out);
    std::fclose(err);
}

TEST(CliView, AmountsAndClocks) {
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
