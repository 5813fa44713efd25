// `stamp` writes the launcher's settings resource into a built executable;
// `show` prints it back.
#include "Commands.h"

#include "Settings.h"

#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct StampOption {
    const char *flag;
    std::size_t field;  // position in the resource
};

const StampOption stamp_options[] = {
    {"--spare", 0},       {"--base-address", 1}, {"--shortcut-name", 2},
    {"--skip-shortcut", 3}, {"--auto-run", 4},   {"--run-custom", 5},
};

const char *field_names[] = {"spare", "base-address", "shortcut-name", "skip-shortcut", "auto-run", "run-custom"};

int fail(const std::string &message) {
    std::fprintf(stderr, "packsmith: %s\n", message.c_str());
    return 1;
}

const StampOption *find_option(const char *flag) {
    for (const auto &option : stamp_options)
        if (std::strcmp(option.flag, flag) == 0) return &option;
    return nullptr;
}

}  // namespace

int cmd_stamp(int argc, char **argv) {
    std::string exe, out;
    SettingsFields fields;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "-o") == 0 || find_option(arg)) {
            if (i + 1 >= argc) return fail(std::string("missing value after ") + arg);
            const char *value = argv[++i];
            if (std::strcmp(arg, "-o") == 0) {
                out = value;
                continue;
            }
            std::u16string text = platform::to_utf16(value);
            if (text.size() > 0xFFFF) return fail(std::string("the text of ") + arg + " is longer than 65535 UTF-16 units");
            fields[find_option(arg)->field] = std::move(text);
        } else if (arg[0] == '-' || !exe.empty()) {
            return fail(std::string("unexpected argument: ") + arg);
        } else {
            exe = arg;
        }
    }
    if (exe.empty()) return fail("no executable given");
    if (out.empty()) out = exe;
    if (!platform::has_bundle(exe)) return fail(exe + " has no resource bundle (is it a launcher build?)");

    platform::ResourceMap resources = platform::read_bundle(exe);
    resources[{platform::RT_RCDATA, settings_resource_id}] = encode_settings_fields(fields);
    std::string error = platform::write_bundle(exe, out, resources);
    if (!error.empty()) return fail(error);
    return 0;
}

int cmd_show(int argc, char **argv) {
    if (argc != 1) return fail("usage: packsmith show EXE");
    if (!platform::has_bundle(argv[0])) return fail(std::string(argv[0]) + " has no resource bundle");
    auto resources = platform::read_bundle(argv[0]);
    auto it = resources.find({platform::RT_RCDATA, settings_resource_id});
    if (it == resources.end()) return fail(std::string(argv[0]) + " holds no settings");
    SettingsFields fields = decode_settings_fields(it->second);
    for (std::size_t i = 0; i < fields.size(); ++i)
        std::printf("%s: %s\n", field_names[i], platform::to_utf8(fields[i]).c_str());
    return 0;
}
