// The window by keyboard and by the window manager's close: Return starts,
// Esc and Alt+F4 close, and a running update is stopped only when the player agrees.
#include "WindowFixture.h"

#include "Platform/MessageBox.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

class Keyboard : public WindowTest {
protected:
    void start() {
        create_windows();
        MainFormFG->OnCloseNow = [this](int code) { closed_with = code; };
    }
    // Another launcher holds the folder: this one's run goes on until it is released.
    void hold_folder() {
        held = ::open((client / ".update.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    void release_folder() {
        if (held >= 0) ::close(held);
        held = -1;
    }
    ~Keyboard() override { release_folder(); }
    // A stand-in for the game that records that it was started.
    void recording_game() {
        write_file(client / game_name, "#!/bin/sh\ntouch started.txt\n");
        ::chmod((client / game_name).c_str(), 0755);
    }
    // Starts the window while another launcher holds the folder: its run waits.
    bool start_waiting() {
        hold_folder();
        start();
        return wait_until([] { return MainFormFG->lblStatus->Tag() == 19; });
    }
    std::optional<int> closed_with;
    int held = -1;
};

TEST_F(Keyboard, EscClosesAtOnceWhenNoUpdateRuns) {
    platform::RecordingQuestions questions(false);
    start();
    ASSERT_TRUE(run_finished());
    QTest::keyClick(MainFormFG, Qt::Key_Escape);
    EXPECT_EQ(closed_with, 0);
    EXPECT_TRUE(questions.asked().empty());
}

TEST_F(Keyboard, EscDuringAnUpdateAsksAndANoKeepsItGoing) {
    ASSERT_TRUE(start_waiting());
    {
        platform::RecordingQuestions questions(false);
        QTest::keyClick(MainFormFG, Qt::Key_Escape);
        QTest::mouseClick(MainFormFG->CloseBtn, Qt::LeftButton);
        EXPECT_EQ(questions.asked(),
                  std::vector<std::u16string>(2, u"An update is running. Stop it and close?"));
    }
    EXPECT_FALSE(closed_with);
    release_folder();
    ASSERT_TRUE(run_finished());
    EXPECT_EQ(MainFormFG->lblStatus->text(), QStringLiteral("You may start the game"));
}

TEST_F(Keyboard, AYesStopsTheUpdateThenCloses) {
    ASSERT_TRUE(start_waiting());
    platform::RecordingQuestions questions(true);
    QTest::keyClick(MainFormFG, Qt::Key_Escape);
    EXPECT_EQ(questions.asked().size(), 1u);
    EXPECT_EQ(closed_with, 0);
    EXPECT_EQ(MainFormFG->worker, nullptr) << "the run was stopped before the launcher ended";
}

TEST_F(Keyboard, ReturnStartsTheGameOnlyWhenStartIsOffered) {
    recording_game();
    ASSERT_TRUE(start_waiting());
    QTest::keyClick(MainFormFG, Qt::Key_Return);
    QTest::qWait(300);
    EXPECT_FALSE(std::filesystem::exists(client / "started.txt")) << "Start is not offered while the update waits";
    release_folder();
    ASSERT_TRUE(run_finished());
    ASSERT_TRUE(MainFormFG->StartBtn->Enabled());
    QTimer::singleShot(0, [] { QTest::keyClick(MainFormFG, Qt::Key_Return); });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(wait_until([&] { return std::filesystem::exists(client / "started.txt"); }));
}

// The window manager's close (Alt+F4, after a click on a control too) ends
// the launcher.
TEST_F(Keyboard, ClosingTheWindowEndsTheLauncher) {
    start();
    ASSERT_TRUE(run_finished());
    QTest::mouseClick(MainFormFG->lblStatus, Qt::LeftButton);
    QTimer::singleShot(0, [] { MainForm->close(); });
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(Keyboard, TheSmallButtonsSayWhatTheyDoInTheInterfaceLanguage) {
    start();
    ASSERT_TRUE(run_finished());
    EXPECT_EQ(MainFormFG->CloseBtn->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(MainFormFG->MinBtn->toolTip(), QStringLiteral("Minimize"));
    MainFormFG->secondlangBtnClick(MainFormFG->secondlangBtn);
    EXPECT_EQ(MainFormFG->CloseBtn->toolTip(), QString::fromUtf8("إغلاق"));
    EXPECT_EQ(MainFormFG->MinBtn->toolTip(), QString::fromUtf8("تصغير"));
}

}  // namespace
