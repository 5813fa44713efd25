#include "EngineHarness.h"

#include "StringTable.h"

#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <thread>

void RecordingLabel::SetCaption(const std::u16string &text) {
    std::lock_guard lock(mutex_);
    caption_ = text;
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
    auto table = read_string_table(read_file(std::filesystem::path(SOURCE_DIR) / "resources/strings.tsv")).strings;
    std::vector<std::u16string> strings;
    for (std::int32_t id = 0; table.count(id) && !table[id].empty(); ++id) strings.push_back(platform::to_utf16(table[id]));
    return strings;
}

DownloadSettings EngineHarness::settings(const std::string &base_address, bool full_check) {
    DownloadSettings s(platform::to_utf16(base_address), u"Game.exe", false, full_check, &status, &amount, &speed,
                       &file_bar, &total_bar, &start_button, &check_button, &strings, false, false);
    return s;
}

ClientFolder::ClientFolder(const std::string &launcher_name) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
    write_file(dir_.path() / launcher_name, "running launcher");
    platform::set_executable_path_for_tests((dir_.path() / launcher_name).string());
    platform::forget_cached_listings();
}

ClientFolder::~ClientFolder() {
    std::filesystem::current_path(previous_);
    platform::set_executable_path_for_tests("");
    platform::forget_cached_listings();
}

bool descriptor_open_under(const std::filesystem::path &folder) {
    const std::string prefix = std::filesystem::canonical(folder).string() + "/";
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        if (!error && target.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

