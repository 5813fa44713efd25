// The window against a real update server: what it shows while and after a run,
// Full check, and Start.
#include "WindowFixture.h"

#include "Platform/Utf.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

using WindowRun = WindowTest;

TEST_F(WindowRun, UpdatesTheFolderAndEnablesStartAndFullCheck) {
    create_windows();
    ASSERT_NE(MainFormFG, nullptr);
    // Before the run has reported anything: string 1 for the stored Tag 1.
    EXPECT_EQ(MainFormFG->lblStatus->text(), QStringLiteral("Checking files"));
    EXPECT_FALSE(MainFormFG->StartBtn->Enabled());
    EXPECT_FALSE(MainFormFG->FullCheckBtn->Enabled());

    ASSERT_TRUE(run_finished());
    EXPECT_EQ(MainFormFG->lblStatus->text(), QStringLiteral("You may start the game"));
    for (TALProgressBar *bar : {MainFormFG->file_progress, MainFormFG->total_progress}) {
        EXPECT_EQ(bar->Position(), 1);
        EXPECT_EQ(bar->Max(), 1);
    }
    EXPECT_TRUE(MainFormFG->StartBtn->Enabled());
    EXPECT_TRUE(MainFormFG->FullCheckBtn->Enabled());
    for (const auto &[path, content] : published_files()) EXPECT_EQ(read_file(client / path), content) << path;
    EXPECT_TRUE(boxes.boxes().empty());
    // No session bus in this test's environment: the run goes without taskbar progress.
    EXPECT_EQ(MainFormFG->taskbar, nullptr);
}

TEST_F(WindowRun, FullCheckReplacesTheFinishedWorkerEachTime) {
    create_windows();
    ASSERT_TRUE(run_finished());

    for (int round = 1; round <= 2; ++round) {
        // A change of the same size and no newer time: only hashing finds it.
        std::string damaged = published_files().at("readme.txt");
        damaged[0] = static_cast<char>(damaged[0] ^ 0x20);
        write_file(client / "readme.txt", damaged);
        const engine::Run *finished = MainFormFG->worker.get();

        QTest::mouseClick(MainFormFG->FullCheckBtn, Qt::LeftButton);
        EXPECT_FALSE(MainFormFG->StartBtn->Enabled());
        EXPECT_FALSE(MainFormFG->FullCheckBtn->Enabled());
        EXPECT_NE(MainFormFG->worker.get(), finished);
        ASSERT_TRUE(run_finished());
        EXPECT_EQ(read_file(client / "readme.txt"), published_files().at("readme.txt"));
        EXPECT_EQ(list_requests(), 1 + round);
    }
}

TEST_F(WindowRun, StartRunsTheGameInTheClientFolderAndCloses) {
    // A stand-in for the game that records where and how it was started.
    write_file(client / "Game.sh", "#!/bin/sh\n{ pwd; echo \"$#\"; } > started.tmp && mv started.tmp started.txt\n");
    ::chmod((client / "Game.sh").c_str(), 0755);
    create_windows();
    ASSERT_TRUE(run_finished());

    QTimer::singleShot(0, [] { QTest::mouseClick(MainFormFG->StartBtn, Qt::LeftButton); });
    // A safety net only: a window that never closes ends the loop with another code.
    QTimer::singleShot(60000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(MainForm->isVisible());

    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(client / "started.txt"); }));
    EXPECT_EQ(read_file(client / "started.txt"), std::filesystem::canonical(client.path()).string() + "\n0\n");
}

TEST_F(WindowRun, TheMinimizeButtonMinimisesTheWholeWindow) {
    create_windows();
    ASSERT_TRUE(run_finished());
    QTest::mouseClick(MainFormFG->MinBtn, Qt::LeftButton);
    EXPECT_TRUE(MainForm->isMinimized());
    MainForm->showNormal();
    EXPECT_FALSE(MainForm->isMinimized());
    EXPECT_TRUE(MainFormFG->isVisible());
}

}  // namespace
