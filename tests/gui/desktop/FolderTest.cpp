// The launcher updates the folder it lives in, whatever folder it was started
// from (a shortcut may name none), and leaves that other folder alone.
#include "Desktop.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace std::chrono_literals;

TEST(Folder, TheLauncherUpdatesItsOwnFolderWhereverItIsStartedFrom) {
    Desktop desktop({.window_manager = true});
    REQUIRE_DESKTOP(desktop);
    LauncherOnDesktop launcher(desktop, {.started_elsewhere = true});
    ASSERT_TRUE(launcher.wait_for_window());
    ASSERT_TRUE(eventually([&] { return launcher.update_ended(); }, 60s));
    EXPECT_EQ(read_file(launcher.client() / "Data/Textures.pak"), random_bytes(200000, 11));
    const std::filesystem::path started_in = launcher.client().parent_path();
    EXPECT_FALSE(std::filesystem::exists(started_in / "data.dat"));
    EXPECT_FALSE(std::filesystem::exists(started_in / "Data"));
}

}  // namespace
