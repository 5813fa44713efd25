/*
 * Turns the stamped settings and the executable's own resources into what the window acts on: the
 * run's options, the game's path, link addresses and embedded font bytes. Each function reads the
 * shared settings and never changes them.
 */
#include "WindowRules.h"

#include "Messages.h"
#include "Settings.h"

#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"

#include <filesystem>

namespace face {

engine::RunOptions run_options(bool full_check) {
    engine::RunOptions run;
    run.base_address = stamped::settings.base_address;
    run.mirrors = stamped::settings.mirrors;
    run.run_custom = stamped::settings.run_custom;
    run.full_check = full_check;
    // A full check never passes the stamped auto-run flag on; any other run takes it as stored.
    run.settings_flag = full_check ? false : stamped::settings.auto_run_flag;
    run.stored_timestamp = stamped::settings.stored_timestamp;
    return run;
}

std::string game_path() {
    return platform::resolve_path(platform::to_utf16(platform::executable_folder()) + stamped::settings.run_custom);
}

bool is_launcher(const std::string &path) {
    std::error_code error;
    // The error_code overload does not throw, so any failure to compare sets `error` and the
    // result is false.
    return std::filesystem::equivalent(platform::to_utf16(path), platform::to_utf16(platform::executable_path()),
                                       error) &&
           !error;
}

std::u16string link_address(ControlAction action) {
    const std::u16string home = load_string(home_page_string);
    switch (action) {
    case ControlAction::Website: return home;
    // With no home page string, Discord stays empty; otherwise "discord" is appended, so "site/"
    // gives "site/discord".
    case ControlAction::Discord: return home.empty() ? home : home + u"discord";
    default: return {};
    }
}

const std::vector<std::uint8_t> *font_bytes(const std::u16string &name) {
    // The build stores resource names in capitals.
    std::string key = platform::to_utf8(name);
    // The exact name is tried first, then an uppercased copy; only ASCII a to z change case.
    if (const auto *bytes = platform::find_resource(platform::rcdata_resource, key)) return bytes;
    for (char &c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return platform::find_resource(platform::rcdata_resource, key);
}

}  // namespace face
