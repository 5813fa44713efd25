#pragma once
// A front end for tests: it renders every state of a run into recording
// controls (as the window would draw them) and shows its notices as boxes, so
// tests assert on texts, bars and boxes. Also a client folder that is the
// working folder while a test runs.
#include "DownloaderThread.h"
#include "DownloaderThread/RunContext.h"
#include "Loopback.h"
#include "TempDir.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class RecordingLabel {
public:
    void SetCaption(const std::u16string &text);
    std::u16string Caption() const;
    void SetVisible(bool visible) { visible_ = visible; }
    bool Visible() const { return visible_; }
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    // Every caption set, in order (repeats of the same text included).
    std::vector<std::u16string> history() const;

private:
    mutable std::mutex mutex_;
    std::u16string caption_;
    std::vector<std::u16string> history_;
    bool visible_ = true;
    int tag_ = 1;
};

struct RecordingBar {
    std::int64_t position = 0, max = 100;
    std::int64_t Position() const { return position; }
    std::int64_t Max() const { return max; }
};

struct RecordingButton {
    bool enabled = false;
    bool Enabled() const { return enabled; }
};

// What the taskbar button shows.
enum class TaskbarShows { NoProgress, Normal };

struct RecordingTaskbar {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> values;
    std::vector<TaskbarShows> states;
};

// The English messages of the build's string table, message i at index i.
std::vector<std::u16string> english_strings();

struct EngineHarness {
    RecordingLabel status, amount, speed;
    RecordingBar file_bar, total_bar;
    RecordingButton start_button, check_button;
    RecordingTaskbar taskbar_impl;
    std::vector<std::u16string> strings = english_strings();
    double stored_timestamp = 0.0;
    engine::RunResult result;

    engine::RunOptions settings(const std::string &base_address, bool full_check = false);
    // One whole run to its end, its notices shown as boxes as they come.
    engine::Outcome run(const std::string &base_address) { return run(settings(base_address)); }
    engine::Outcome run(engine::RunOptions options);
    // Shows the notices of a run until it has finished.
    void show_until_finished(engine::Run &run);
    // The working parts of a run over these controls, for driving one step
    // alone; its notices are shown as boxes as they are told.
    engine::RunContext context(const std::string &base_address = "http://127.0.0.1:1/");

    // Draws one state, as the window does.
    void render(const engine::Snapshot &snapshot);

private:
    std::mutex render_mutex_;
    std::uint64_t status_changes_ = 0;
    bool taskbar_normal_ = false, ended_ = false;
};

// A temporary client folder that is the working folder, with the "launcher"
// (the running executable, as the engine sees it) named `launcher_name` inside it.
class ClientFolder {
public:
    explicit ClientFolder(const std::string &launcher_name = "Launcher");
    ~ClientFolder();
    const std::filesystem::path &path() const { return dir_.path(); }
    std::filesystem::path operator/(const std::string &relative) const { return dir_.path() / relative; }

private:
    TempDir dir_;
    std::filesystem::path previous_;
};

#ifndef _WIN32
// True when this process holds a descriptor open on something inside `folder`.
bool descriptor_open_under(const std::filesystem::path &folder);
#endif

// Bits of a binary64 value, as the list and data.dat keep them.
std::uint64_t bits_of(double value);
