#pragma once
// The launcher's configuration, stamped into its executable by packsmith, and the
// time of the last applied update (data.dat).
#include "Platform/GeneralError.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace stamped {

inline constexpr std::int32_t settings_resource_id = 64832;

struct Settings {
    std::u16string spare_text;
    std::u16string base_address;
    std::u16string shortcut_name;
    std::u16string run_custom;
    // Servers that hold the same tree, asked in order when the base address fails.
    std::vector<std::u16string> mirrors;
    bool skip_shortcut = false;
    bool auto_run_flag = false;
    double stored_timestamp = 0.0;

    Settings() = default;
    // Decodes the settings resource `resource_id` of the running executable.
    // Raises MissingSettings when it is absent.
    Settings(std::uint16_t resource_id, double stored_timestamp);
};

extern Settings settings;

// The executable carries no settings: the player is to be told "No settings.
// Please use Packsmith.exe" before the error's own "No resource!".
class MissingSettings : public EngineError {
public:
    MissingSettings() : EngineError("No resource!") {}
};

// Reads one length-prefixed field at `cursor` and advances it. A count that runs
// past `end` yields the units that are there and leaves the cursor at `end`.
std::u16string read_settings_field(const std::uint8_t *&cursor, const std::uint8_t *end);

// Six texts in resource order: spare, base address, shortcut name, skip shortcut,
// auto run, run custom.
using SettingsFields = std::array<std::u16string, 6>;
SettingsFields decode_settings_fields(std::vector<std::uint8_t> scrambled);
std::vector<std::uint8_t> encode_settings_fields(const SettingsFields &fields);

// Native path of data.dat: the folder part of run_custom, in the client folder
// (the working folder).
std::string data_dat_path(const std::u16string &run_custom);

bool load_settings();

}  // namespace stamped
