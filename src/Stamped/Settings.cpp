/*
 * Decodes and encodes the six-field settings resource and fills the global settings from the
 * running executable. Decoding passes the bytes through scramble_settings and then reads six
 * little-endian, length-prefixed UTF-16 texts; encoding builds that layout and scrambles it last.
 * Mirrors come from the extra-fields resource instead. load_settings replaces the global, then
 * takes stored_timestamp from the stored-time file when that file exists.
 */
#include "Settings.h"

#include "Mirrors.h"
#include "SettingsScramble.h"

#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"
#include "Protocol/LauncherState.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace stamped {

Settings settings;

std::u16string read_settings_field(const std::uint8_t *&cursor, const std::uint8_t *end) {
    if (end - cursor < 2) {
        cursor = end;
        return {};
    }
    // The count is two bytes, low byte first. For 03 00 41 00 42 00 the count is 3 but only 2
    // units are there, so the text is "AB" and the cursor goes to end, which leaves every later
    // field empty.
    std::size_t count = cursor[0] | (cursor[1] << 8);
    cursor += 2;
    std::size_t available = static_cast<std::size_t>(end - cursor) / 2;
    std::size_t take = std::min(count, available);
    std::u16string text(take, u'\0');
    for (std::size_t i = 0; i < take; ++i) text[i] = static_cast<char16_t>(cursor[2 * i] | (cursor[2 * i + 1] << 8));
    cursor = take < count ? end : cursor + 2 * count;
    return text;
}

// Takes the bytes by value because they are unscrambled in place; a resource shorter than six
// fields leaves the missing ones empty.
SettingsFields decode_settings_fields(std::vector<std::uint8_t> data) {
    scramble_settings(data);
    SettingsFields fields;
    const std::uint8_t *cursor = data.data();
    const std::uint8_t *end = data.data() + data.size();
    for (auto &field : fields) field = read_settings_field(cursor, end);
    return fields;
}

std::vector<std::uint8_t> encode_settings_fields(const SettingsFields &fields) {
    std::vector<std::uint8_t> data;
    for (const auto &field : fields) {
        // The count has only two bytes, so a longer text could not be stored.
        if (field.size() > 0xFFFF) throw std::length_error("a settings text is longer than 65535 units");
        data.push_back(static_cast<std::uint8_t>(field.size() & 0xFF));
        data.push_back(static_cast<std::uint8_t>(field.size() >> 8));
        for (char16_t unit : field) {
            data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
    }
    scramble_settings(data);
    return data;
}

Settings::Settings(std::uint16_t resource_id, double stored) : stored_timestamp(stored) {
    const auto *resource = platform::find_resource(platform::rcdata_resource, static_cast<std::int32_t>(resource_id));
    if (!resource) throw MissingSettings();
    SettingsFields fields = decode_settings_fields(*resource);
    spare_text = fields[0];
    base_address = fields[1];
    shortcut_name = fields[2];
    // Any text but exactly "0" sets the flag, the empty text included.
    skip_shortcut = fields[3] != u"0";
    auto_run_flag = fields[4] != u"0";
    run_custom = fields[5];
    for (const std::string &mirror : stamped_mirrors(read_settings_extra(platform::own_resources())))
        mirrors.push_back(platform::to_utf16(mirror));
}

std::string data_dat_path(const std::u16string &run_custom) {
    auto cut = run_custom.find_last_of(u"\\/:");
    // Cuts after the last separator: u"bin\\game.exe" gives u"bin\\", and a bare name gives an
    // empty folder, so the file lands in the working folder.
    std::u16string folder = cut == std::u16string::npos ? std::u16string() : run_custom.substr(0, cut + 1);
    return platform::resolve_path(platform::to_utf8(folder) + std::string(protocol::launcher_state::stored_time_name));
}

bool load_settings() {
    settings = Settings(settings_resource_id, 0.0);
    std::string path = data_dat_path(settings.run_custom);
    if (platform::file_exists(path)) {
        platform::FileHandle file = platform::open_for_read(path);
        if (!file) throw EngineError(path + ": " + std::strerror(errno));
        std::uint8_t bytes[8] = {};
        (void)file.read(bytes, sizeof bytes);  // a short file leaves the missing high bytes zero
        // The eight bytes are copied raw, in host byte order, into the double; without the file it
        // stays 0.0.
        std::memcpy(&settings.stored_timestamp, bytes, sizeof bytes);
    }
    return true;
}

}  // namespace stamped
