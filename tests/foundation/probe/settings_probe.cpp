// Prints the settings this executable finds in itself, one field a line, so
// that tests can stamp a copy with packsmith and see what the launcher would read.
#include "Settings.h"
#include "StartupSettings.h"
#include "File.h"

#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"

#include <bit>
#include <cinttypes>
#include <cstdio>

int main() {
    // As the launchers do: their own folder is the client folder.
    platform::enter_folder(platform::executable_folder());
    try {
        face::read_settings();
    } catch (const EngineError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    auto text = [](const char *name, const std::u16string &value) {
        std::printf("%s=%s\n", name, platform::to_utf8(value).c_str());
    };
    text("spare_text", stamped::settings.spare_text);
    text("base_address", stamped::settings.base_address);
    text("shortcut_name", stamped::settings.shortcut_name);
    text("run_custom", stamped::settings.run_custom);
    std::printf("skip_shortcut=%s\n", stamped::settings.skip_shortcut ? "true" : "false");
    std::printf("auto_run_flag=%s\n", stamped::settings.auto_run_flag ? "true" : "false");
    std::printf("stored_timestamp=%016" PRIx64 "\n", std::bit_cast<std::uint64_t>(stamped::settings.stored_timestamp));
    return 0;
}
