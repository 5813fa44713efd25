// How Start runs the game.
#include "EngineHarness.h"

#include "MainWnd/GameStart.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

class GameStart : public ::testing::Test {
protected:
    // PATH is saved here and restored by the destructor, because wine_on_path replaces it.
    GameStart() : saved_path(std::getenv("PATH") ? std::getenv("PATH") : "") {}
    ~GameStart() override { ::setenv("PATH", saved_path.c_str(), 1); }

    // A PATH that has (or lacks) a wine, followed by the system's own folders.
    void wine_on_path(bool present) {
        if (present) {
            write_file(tools / "wine", "#!/bin/sh\n");
            ::chmod((tools / "wine").c_str(), 0755);
        } else {
            std::filesystem::remove(tools / "wine");
        }
        ::setenv("PATH", (tools.path().string() + ":/usr/bin:/bin").c_str(), 1);
    }

    // Names the launcher, which the TheLauncherItselfIsNeverStarted test expects game_command to
    // refuse.
    ClientFolder client{"Launcher"};
    TempDir tools;
    std::string saved_path;
};

TEST_F(GameStart, WindowsProgramsGoThroughWineWhenItIsThere) {
    const std::string exe = (client / "Game.EXE").string(), script = (client / "game.sh").string();
    struct Case {
        bool wine;
        std::string path;
        QString program;
        QStringList arguments;
    };
    const QString wine = QString::fromStdString((tools / "wine").string());
    // With a wine present, the .EXE runs as wine with the executable as its only argument. Without
    // one, the .EXE is run directly. A shell script never goes through wine.
    const Case cases[] = {
        {true, exe, wine, {QString::fromStdString(exe)}},
        {false, exe, QString::fromStdString(exe), {}},
        {true, script, QString::fromStdString(script), {}},
    };
    for (const Case &c : cases) {
        wine_on_path(c.wine);
        const GameCommand command = game_command(c.path);
        EXPECT_EQ(command.program, c.program) << c.path << (c.wine ? " with wine" : "");
        EXPECT_EQ(command.arguments, c.arguments) << c.path;
    }
}

TEST_F(GameStart, TheLauncherItselfIsNeverStarted) {
    wine_on_path(true);
    // An empty program means there is nothing to start.
    EXPECT_TRUE(game_command((client / "Launcher").string()).program.isEmpty());
    // Also through another spelling of the same file.
    std::filesystem::create_directories(client / "sub");
    EXPECT_TRUE(game_command((client / "sub/../Launcher").string()).program.isEmpty());
}

}  // namespace

namespace {

// A game that cannot be started says so; one that can is started in the client folder.
TEST_F(GameStart, AStartThatFailsIsReportedAndOneThatWorksRuns) {
    write_file(client / "not-runnable", "#!/bin/sh\necho started > started.txt\n");
    // A non-empty result is the error text, here for a script that lacks the execute bit.
    EXPECT_FALSE(start_game((client / "not-runnable").string()).isEmpty()) << "no execute bit";
    EXPECT_FALSE(start_game((client / "missing").string()).isEmpty());

    write_file(client / "game", "#!/bin/sh\necho started > started.txt\n");
    ::chmod((client / "game").c_str(), 0755);
    // An empty result means the start succeeded.
    EXPECT_TRUE(start_game((client / "game").string()).isEmpty());
    // The game runs on its own, so this waits up to 100 × 50 ms = 5 s. Since started.txt is
    // written relative to the current folder, finding it in the client folder shows the game was
    // started there.
    for (int i = 0; i < 100 && !std::filesystem::exists(client / "started.txt"); ++i) ::usleep(50000);
    EXPECT_EQ(read_file(client / "started.txt"), "started\n");
}

}  // namespace
