// The launcher killed in the middle of a transfer, and started again.
#include "FaultFixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

namespace {

// Waits until the launcher has written part of `file`; false when it ends first
// or nothing arrives within half a minute.
bool wait_for_part_of(ChildProcess &launcher, const std::filesystem::path &file) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::error_code ec;
    while (launcher.running() && std::chrono::steady_clock::now() < deadline) {
        auto size = std::filesystem::file_size(file, ec);
        if (!ec && size > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Situation {
    const char *name;
    // Up to date with data.dat, and then the player deleted the big file: its
    // entry is not newer than the stored time, so a quick run checks it.
    bool was_up_to_date;
};
void PrintTo(const Situation &c, std::ostream *out) { *out << c.name; }

class InterruptedRun : public FaultyUpdate, public testing::WithParamInterface<Situation> {};

TEST_P(InterruptedRun, AKilledRunLeavesNoPartialFileUnderItsNameAndTheNextRunCompletes) {
    if (GetParam().was_up_to_date) {
        ASSERT_EQ(run().exit_code, 0);
        std::filesystem::remove(*client / big_file);
    }
    const bool had_data_dat = std::filesystem::exists(*client / "data.dat");
    const std::string stored = had_data_dat ? data_dat() : "";
    proxy->inject({FaultKind::Trickle, big_entry});

    auto launcher = client->start();
    // The new content is staged beside its name while it arrives.
    ASSERT_TRUE(wait_for_part_of(*launcher, *client / "Data/.Textures.pak.update-staged"));
    ::kill(launcher->pid(), SIGKILL);
    EXPECT_EQ(launcher->wait(), 128 + SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(*client / big_file)) << "a cut file under the real name";
    ASSERT_EQ(std::filesystem::exists(*client / "data.dat"), had_data_dat);
    if (had_data_dat) {
        EXPECT_EQ(data_dat(), stored);
    }

    expect_next_run_mends_the_folder();
}

INSTANTIATE_TEST_SUITE_P(, InterruptedRun,
                         testing::Values(Situation{"InAFreshFolder", false}, Situation{"InAnUpToDateFolder", true}),
                         [](const testing::TestParamInfo<Situation> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Ctrl-C during a transfer: the run stops, says so, exits 130, and keeps what
// arrived for the next run to go on from; nothing cut stands under a real name.
TEST_F(FaultyUpdate, CtrlCStopsTheRunAndKeepsWhatArrived) {
    install_earlier_update();
    const std::string stored = data_dat();
    proxy->inject({FaultKind::Trickle, big_entry});
    auto launcher = client->start();
    ASSERT_TRUE(wait_for_part_of(*launcher, *client / "Data/.Textures.pak.update-staged"));
    ::kill(launcher->pid(), SIGINT);
    EXPECT_EQ(launcher->wait(), 130);
    EXPECT_FALSE(std::filesystem::exists(*client / big_file));
    EXPECT_TRUE(std::filesystem::exists(*client / "Data/.Textures.pak.update-resume"));
    EXPECT_EQ(data_dat(), stored);

    expect_next_run_mends_the_folder();
}

}  // namespace
