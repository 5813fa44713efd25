/*
 * Drives engine::Run for tests and renders each snapshot the way the window would. The snapshots
 * go into recording fields: status and amount labels, progress bars, button states, and taskbar
 * states and values. RecordingLabel guards its caption and caption history with one mutex.
 * ClientFolder moves the working folder into a temporary folder holding a launcher file for its
 * lifetime, and restores it on destruction.
 */
#include "EngineHarness.h"

#include "RunTexts.h"
#include "StringTable.h"

#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include <bit>
#include <chrono>
#include <thread>

void RecordingLabel::SetCaption(const std::u16string &text) {
    std::lock_guard lock(mutex_);
    caption_ = text;
    // Every caption set is kept, repeats included; render avoids repeats itself.
    history_.push_back(text);
}

std::u16string RecordingLabel::Caption() const {
    std::lock_guard lock(mutex_);
    return caption_;
}

std::vector<std::u16string> RecordingLabel::history() const {
    std::lock_guard lock(mutex_);
    return history_;
}

std::vector<std::u16string> english_strings() {
    auto table = stamped::read_string_table(read_file(std::filesystem::path(SOURCE_DIR) / "resources/strings.tsv")).strings;
    std::vector<std::u16string> strings;
    // Stops at the first missing or empty id, so the result holds ids 0, 1, … with no gaps.
    for (std::int32_t id = 0; table.count(id) && !table[id].empty(); ++id) strings.push_back(platform::to_utf16(table[id]));
    return strings;
}

engine::RunOptions EngineHarness::settings(const std::string &base_address, bool full_check) {
    engine::RunOptions options;
    options.base_address = platform::to_utf16(base_address);
    options.run_custom = u"Game.exe";
    options.full_check = full_check;
    // The timestamp stored by the previous run, so successive runs chain.
    options.stored_timestamp = stored_timestamp;
    options.observer = [this](const engine::Snapshot &s) { render(s); };
    return options;
}

void EngineHarness::render(const engine::Snapshot &s) {
    std::lock_guard lock(render_mutex_);
    // The status text is rebuilt only when the change counter moves, not on every snapshot.
    if (s.status_changes != status_changes_) {
        status_changes_ = s.status_changes;
        status.SetTag(s.status.index);
        status.SetCaption(face::status_text(s.status, strings));
    }
    amount.SetVisible(s.amounts_shown);
    speed.SetVisible(s.amounts_shown);
    // Set only when the text differs, so a label's history lists changes only.
    if (const std::u16string text = face::amount_text(s); text != amount.Caption()) amount.SetCaption(text);
    if (const std::u16string text = face::speed_text(s, strings); text != speed.Caption()) speed.SetCaption(text);
    file_bar = {s.file.done, s.file.total};
    total_bar = {s.total.done, s.total.total};
    start_button.enabled = check_button.enabled = s.controls_enabled;
    // The window sets the taskbar's state as it changes, and once more as the run ends.
    const bool ended = s.phase == engine::Phase::Finished && !ended_;
    ended_ = ended_ || ended;
    if (s.taskbar_progress != taskbar_normal_ || ended) {
        taskbar_normal_ = s.taskbar_progress;
        taskbar_impl.states.push_back(taskbar_normal_ ? TaskbarShows::Normal : TaskbarShows::NoProgress);
    }
    if (taskbar_normal_) {
        const std::pair<std::uint64_t, std::uint64_t> value(static_cast<std::uint64_t>(s.total.done),
                                                            static_cast<std::uint64_t>(s.total.total));
        // Consecutive equal values are recorded once.
        if (taskbar_impl.values.empty() || taskbar_impl.values.back() != value) taskbar_impl.values.push_back(value);
    }
}

engine::Outcome EngineHarness::run(engine::RunOptions options) {
    engine::Run run(std::move(options));
    run.start();
    show_until_finished(run);
    run.wait();
    result = run.result();
    stored_timestamp = result.stored_timestamp;
    return result.outcome;
}

void EngineHarness::show_until_finished(engine::Run &run) {
    while (true) {
        // Read before taking a notice, so a notice posted just before the run finished is still
        // shown. The loop returns only once the run is finished and no notice is pending.
        const bool finished = run.finished();
        if (std::optional<engine::Notice> notice = run.take_notice()) {
            face::show_notice(*notice, strings);
            // The run is told the notice was handled.
            run.acknowledge();
            continue;
        }
        if (finished) return;
        // Waits at most 50 ms, so finishing is noticed even when no notice comes.
        run.wait_for_notice(std::chrono::milliseconds(50));
    }
}

engine::RunContext EngineHarness::context(const std::string &base_address) {
    engine::RunOptions options = settings(base_address);
    // Notices go straight to face::show_notice through notice_observer, with no player to wait
    // for.
    options.wait_for_player = false;
    options.notice_observer = [this](const engine::Notice &notice) { face::show_notice(notice, strings); };
    return engine::RunContext(std::move(options));
}

ClientFolder::ClientFolder(const std::string &launcher_name) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
    write_file(dir_.path() / launcher_name, "running launcher");
    platform::set_executable_path_for_tests((dir_.path() / launcher_name).string());
    // Cached listings from the previous folder are dropped so they are not reused here.
    platform::forget_cached_listings();
}

ClientFolder::~ClientFolder() {
    std::filesystem::current_path(previous_);
    platform::set_executable_path_for_tests("");
    platform::forget_cached_listings();
}

#ifndef _WIN32
// Read from /proc, which Windows lacks; the tests that ask run on Linux only.
bool descriptor_open_under(const std::filesystem::path &folder) {
    // The trailing "/" keeps a folder "/a/b" from matching descriptors under "/a/bc".
    const std::string prefix = std::filesystem::canonical(folder).string() + "/";
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // Links that cannot be read are skipped.
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}
#endif

// The exact bit pattern, so comparisons tell 0.0 from -0.0 and one NaN from another.
std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

