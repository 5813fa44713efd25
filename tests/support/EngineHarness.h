#pragma once
// The window's side of an update run, recorded for tests, and a client folder
// that is the working folder while a test runs.
#include "DownloaderThread.h"
#include "DownloaderThread/RunContext.h"
#include "Loopback.h"
#include "TempDir.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class RecordingLabel : public ILabel {
public:
    void SetCaption(const std::u16string &text) override;
    std::u16string Caption() const override;
    void SetVisible(bool visible) override { visible_ = visible; }
    bool Visible() const { return visible_; }
    int Tag() const override { return tag_; }
    void SetTag(int tag) override { tag_ = tag; }
    // Every caption set, in order (repeats of the same text included).
    std::vector<std::u16string> history() const;

private:
    mutable std::mutex mutex_;
    std::u16string caption_;
    std::vector<std::u16string> history_;
    bool visible_ = true;
    int tag_ = 1;
};

class RecordingTaskbar : public ITaskbar {
public:
    void SetProgressValue(std::uint64_t completed, std::uint64_t total) override { values.emplace_back(completed, total); }
    void SetProgressState(TaskbarState state) override { states.push_back(state); }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> values;
    std::vector<TaskbarState> states;
};

// The English messages of the build's string table, message i at index i.
std::vector<std::u16string> english_strings();

struct EngineHarness {
    RecordingLabel status, amount, speed;
    ValueProgressBar file_bar, total_bar;
    ValueButton start_button, check_button;
    RecordingTaskbar taskbar_impl;
    ITaskbar *taskbar = &taskbar_impl;
    std::vector<std::u16string> strings = english_strings();
    double stored_timestamp = 0.0;

    DownloadSettings settings(const std::string &base_address, bool full_check = false);
    // One whole run against `base_address`, to its end.
    TDownloaderThread::Outcome run(const std::string &base_address) {
        TDownloaderThread worker(true, settings(base_address), &taskbar, &stored_timestamp);
        worker.Start();
        worker.WaitFor();
        return worker.outcome();
    }
    // The working parts of a run over these controls, for driving one step alone.
    RunContext context(const std::string &base_address = "http://127.0.0.1:1/") {
        return RunContext(settings(base_address), &taskbar, &stored_timestamp);
    }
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

// True when this process holds a descriptor open on something inside `folder`.
bool descriptor_open_under(const std::filesystem::path &folder);

// Bits of a binary64 value, as the list and data.dat keep them.
std::uint64_t bits_of(double value);
