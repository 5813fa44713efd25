// The window over the same runs as launcher-cli's table: what it shows at the
// end of each (status line, bars, buttons, boxes, how it ends).
#include "WindowFixture.h"

#include "Platform/Utf.h"

#include <QTest>

#include <optional>

namespace {

struct Shown {
    QString status;
    int tag;
    std::int64_t file_position, file_max, total_position, total_max;
    bool start_enabled;
    std::vector<std::pair<std::u16string, std::u16string>> boxes;  // text, caption
    std::optional<int> closed_with;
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
        s.closed_with = closed_with;
        return s;
    }
    // Creates the windows; a close at once is noted instead of ending the test.
    void start() {
        create_windows();
        MainFormFG->OnCloseNow = [this](int code) { closed_with = code; };
    }
    std::filesystem::path tree() const { return work / "tree"; }
    std::optional<int> closed_with;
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
    EXPECT_FALSE(s.closed_with);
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

// The list answers 404: told with the address and status, never parsed.
TEST_F(WindowTable, AFailedList) {
    std::filesystem::remove(tree() / "files.xml");
    start();
    ASSERT_TRUE(run_finished());
    const Shown s = shown();
    EXPECT_EQ(s.status, QStringLiteral("Could not update files"));
    EXPECT_EQ(s.tag, 3);
    EXPECT_TRUE(s.start_enabled);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].first, platform::to_utf16(server->base_url() + "files.xml: HTTP 404 Not Found"));
    EXPECT_EQ(s.boxes[0].second, u"Unable to download...");
    EXPECT_FALSE(s.closed_with);
}

// An object the server lacks: the box names it with the hint about letter
// case, and the updater closes, as after every failed download phase.
TEST_F(WindowTable, AFailedBatch) {
    std::filesystem::remove(tree() / "readme.txt.bz2");
    start();
    ASSERT_TRUE(wait_until([&] { return closed_with.has_value(); }));
    const Shown s = shown();
    EXPECT_EQ(s.status, QStringLiteral("Could not update files"));
    EXPECT_EQ(s.tag, 3);
    // The updater closes without an end of run: the total bar counts the bytes
    // written against the listed sizes, short of its end by what was missing.
    const std::int64_t listed_total = 300000 + 40000 + 11;
    EXPECT_EQ(s.total_max, listed_total);
    EXPECT_LE(s.total_position, listed_total - 11);
    EXPECT_FALSE(s.start_enabled);
    ASSERT_EQ(s.boxes.size(), 1u);
    EXPECT_EQ(s.boxes[0].first, u"readme.txt\nPath is case-sensitive - try to correct it.");
    EXPECT_EQ(s.boxes[0].second, u"Unable to download...");
    EXPECT_EQ(s.closed_with, 0);
}

// Closed in the middle of its run: the run stops, and nothing is told.
TEST_F(WindowTable, ACancelledRun) {
    start();
    DestroyForms();
    EXPECT_EQ(MainFormFG, nullptr);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(closed_with);
}

}  // namespace
