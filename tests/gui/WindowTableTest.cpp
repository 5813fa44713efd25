// The window over the same runs as launcher-cli's table: what it shows at the
// end of each (status line, bars, buttons, boxes, how it ends).
#include "WindowFixture.h"

#include "Platform/Utf.h"

#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <optional>

namespace {

struct Shown {
    QString status;
    int tag;
    std::int64_t file_position, file_max, total_position, total_max;
    bool start_enabled;
    std::vector<std::pair<std::u16string, std::u16string>> boxes;  // text, caption
};

class WindowTable : public WindowTest {
protected:
    Shown shown() {
        Shown s;
        TMainForm &fg = *MainFormFG;
        s.status = fg.lblStatus->text();
        s.tag = fg.lblStatus->Tag();
        s.file_position = fg.file_progress->Position();
        s.file_max = fg.file_progress->Max();
        s.total_position = fg.total_progress->Position();
        s.total_max = fg.total_progress->Max();
        s.start_enabled = fg.StartBtn->Enabled();
        for (const platform::RecordedBox &box : boxes.boxes()) s.boxes.emplace_back(box.text, box.caption);
        return s;
    }
    void start() { create_windows(); }
    std::filesystem::path tree() const { return work / "tree"; }
};

TEST_F(WindowTable, AFreshFolder) {
    start();
    ASSERT_TRUE(run_finished());
    const Shown s = shown();
    EXPECT_EQ(s.status, QStringLiteral("You may start the game"));
    EXPECT_EQ(s.tag, 6);
    // The end of a run fills both bars.
    EXPECT_EQ(std::vector<std::int64_t>({s.file_position, s.file_max, s.total_position, s.total_max}),
              std::vector<std::int64_t>({1, 1, 1, 1}));
    EXPECT_TRUE(s.start_enabled);
    EXPECT_TRUE(s.boxes.empty());
}

TEST_F(WindowTable, AChangedFileFoundByFullCheck) {
    start();
    ASSERT_TRUE(run_finished());
    write_file(client / "readme.txt", "Brindlefen?");
    QTest::mouseClick(MainFormFG->FullCheckBtn, Qt::LeftButton);
    ASSERT_TRUE(run_finished());
    const Shown s = shown();
    EXPECT_EQ(s.status, QStringLiteral("You may start the game"));
    EXPECT_EQ(s.tag, 6);
    EXPECT_TRUE(s.start_enabled);
    EXPECT_TRUE(s.boxes.empty());
    EXPECT_EQ(read_file(client / "readme.txt"), published_files().at("readme.txt"));
}

// The list answers 404: told with what failed, what to do and the address and
// status, never parsed. Start stays off in a folder without the game, and the
// bars do not read as done.
TEST_F(WindowTable, AFailedList) {
    std::filesystem::remove(tree() / "files.xml");
    std::filesystem::remove(client / game_name);
    start();
    ASSERT_TRUE(run_finished());
    const Shown s = shown();
    EXPECT_EQ(s.status, QStringLiteral("Could not update files"));
    EXPECT_EQ(s.tag, 3);
    EXPECT_FALSE(s.start_enabled) << "nothing to start in an empty folder";
    EXPECT_TRUE(MainFormFG->FullCheckBtn->Enabled()) << "the player can try again";
    EXPECT_LT(s.total_position, s.total_max) << "the bar does not read as done";
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].first, u"The list of files could not be downloaded.\n"
                                u"Check the internet connection, then try again.\n" +
                                    platform::to_utf16(server->base_url() + "files.xml: HTTP 404 Not Found"));
    EXPECT_EQ(s.boxes[0].second, u"Unable to download...");
}

// The game of an earlier update is still there: the player may play it.
TEST_F(WindowTable, AFailedListWithTheGameInPlace) {
    std::filesystem::remove(tree() / "files.xml");
    start();
    ASSERT_TRUE(run_finished());
    EXPECT_TRUE(shown().start_enabled);
}

// An object the server lacks: the box names it with the hint about letter
// case; the launcher stays open, and Full check tries again without a restart.
TEST_F(WindowTable, AFailedBatchThenARetry) {
    const std::filesystem::path object = tree() / "readme.txt.bz2", kept = work / "readme.txt.bz2";
    std::filesystem::rename(object, kept);
    start();
    ASSERT_TRUE(run_finished());
    Shown s = shown();
    EXPECT_EQ(s.status, QStringLiteral("Could not update files"));
    EXPECT_EQ(s.tag, 3);
    // The total bar counts the bytes written against the listed sizes, short
    // of its end by what was missing.
    const std::int64_t listed_total = 300000 + 40000 + 11;
    EXPECT_EQ(s.total_max, listed_total);
    EXPECT_LE(s.total_position, listed_total - 11);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].first, u"readme.txt\nPath is case-sensitive - try to correct it.");
    EXPECT_EQ(s.boxes[0].second, u"Unable to download...");

    std::filesystem::rename(kept, object);
    QTest::mouseClick(MainFormFG->FullCheckBtn, Qt::LeftButton);
    ASSERT_TRUE(run_finished());
    s = shown();
    EXPECT_EQ(s.status, QStringLiteral("You may start the game"));
    EXPECT_TRUE(s.start_enabled);
    EXPECT_EQ(s.boxes.size(), 1u) << "no box more";
    EXPECT_EQ(read_file(client / "readme.txt"), published_files().at("readme.txt"));
}

// Another launcher holds the folder: this one says so at once, never offers
// Start while it waits, and updates the folder once the other one is done.
TEST_F(WindowTable, ASecondLauncherWaitsForTheFirst) {
    const int other = ::open((client / ".update.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    start();
    ASSERT_TRUE(wait_until([] { return MainFormFG->lblStatus->Tag() == 19; }));
    EXPECT_EQ(MainFormFG->lblStatus->text(), QStringLiteral("Waiting for the other launcher in this folder…"));
    for (int look = 0; look < 5; ++look) {
        QTest::qWait(100);
        EXPECT_FALSE(MainFormFG->StartBtn->Enabled());
        EXPECT_FALSE(MainFormFG->FullCheckBtn->Enabled());
    }
    EXPECT_EQ(list_requests(), 0) << "nothing is asked while the other one works";
    ::close(other);
    ASSERT_TRUE(run_finished());
    const Shown s = shown();
    EXPECT_EQ(s.status, QStringLiteral("You may start the game"));
    EXPECT_TRUE(s.start_enabled);
    EXPECT_TRUE(s.boxes.empty());
}

// Closed in the middle of its run: the run stops, and nothing is told.
TEST_F(WindowTable, ACancelledRun) {
    start();
    DestroyForms();
    EXPECT_EQ(MainFormFG, nullptr);
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
