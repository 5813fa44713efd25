// A launcher killed at any moment of an update: every file under its real name
// is the old content or the new one, never anything in between, and a run that
// is left alone completes the folder.
#include "FaultFixture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

namespace {

constexpr double second_publish_at = 44600.0;
const std::string once_file = "Config/options.ini";

class KillAtRandom : public FaultyUpdate {
protected:
    // Every published file in its first and second version (relative path -> content).
    std::map<std::string, std::string> first, second;

    void publish_second_version() {
        for (const auto &[name, content] : first) write_file(source / name, content + " (second version)");
        second = folder_contents(source.path());
        publish(source.path(), tree.path(), second_publish_at, {"--once", once_file});
    }
};

TEST_F(KillAtRandom, EveryFileIsOldOrNewAfterAKillAndTheNextRunCompletes) {
    write_file(source / once_file, "volume=7\n");
    publish(source.path(), tree.path(), 44562.5, {"--once", once_file});
    first = folder_contents(source.path());
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run().exit_code, 0);
    const auto whole_run = std::chrono::steady_clock::now() - started;
    publish_second_version();

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(whole_run * 3 / 2);
    std::uniform_int_distribution<long long> moment(0, longest.count());
    for (int kill = 0; kill < 20; ++kill) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(kill));
        // A "once" file is fetched only where it is missing.
        std::filesystem::remove(*client / once_file);
        auto launcher = client->start();
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(launcher->pid(), SIGKILL);
        launcher->wait();
        for (const auto &[name, content] : folder_contents(client->folder(), {"launcher-cli", "data.dat"})) {
            // What is staged or kept for a resume is not under a real name.
            if (name.find(".update-staged") != std::string::npos || name.find(".update-resume") != std::string::npos)
                continue;
            ASSERT_TRUE(first.count(name)) << name << ": a file nobody published";
            EXPECT_TRUE(content == first[name] || content == second[name]) << name << ": " << content.size() << " bytes";
        }
    }

    ProcessResult last = run();
    EXPECT_EQ(last.exit_code, 0) << last.err;
    auto final_state = folder_contents(client->folder(), {"launcher-cli", "data.dat"});
    // A kill between a big file's rename and the removal of what was kept for it
    // leaves that behind until a run writes into its folder again.
    std::erase_if(final_state, [](const auto &file) { return file.first.find(".update-resume") != std::string::npos; });
    EXPECT_EQ(final_state, second) << "seed " << seed;
}

}  // namespace
