#pragma once
// The launcher's window over a real client folder, updated from a tree
// that packsmith published and packsmith serve serves on 127.0.0.1.
#include "EngineHarness.h"
#include "LauncherBundle.h"
#include "TestServer.h"

#include "MainWnd.h"

#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

// Processes events until `condition` holds; false when it still does not after
// `patience` (a generous bound, so that a hang fails instead of blocking).
bool wait_until(const std::function<bool()> &condition, std::chrono::seconds patience = std::chrono::seconds(60));

// Sends a press at `from` in `widget`, moves and a release straight to its
// window, as the window system would deliver them.
void drag_window(QWidget &widget, QPoint from, QPoint by);

class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    ~WindowTest() override;

    // The files of the served client folder: path -> content.
    static std::map<std::string, std::string> published_files();
    // Creates the window (both forms) with the settings pointing at the server.
    void create_windows(BundleOptions options = {});
    // Waits until the run that is under way has ended (Full check is enabled again).
    bool run_finished();
    // Number of requests for the update list so far.
    int list_requests() const;

    ClientFolder client{"Launcher"};
    // The program the stamped settings start (run_custom), present in the client folder.
    static constexpr const char *game_name = "Game.sh";
    TempDir work;
    std::unique_ptr<TestServer> server;
    std::unique_ptr<InstalledBundle> bundle;
    platform::RecordingMessageBoxes boxes;
};
