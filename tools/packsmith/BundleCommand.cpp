// `bundle` adds files as resources to an executable; the build uses it to give
// the launcher its settings, pictures, strings and font.
#include "Commands.h"

#include "Messages.h"

#include "Platform/ResourceBundle.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int fail(const std::string &message) {
    std::fprintf(stderr, "packsmith bundle: %s\n", message.c_str());
    return 1;
}

bool add_string_table(const std::string &file, platform::ResourceMap &resources) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto &[id, text] : parse_string_table(table))
        resources[{platform::RT_STRING, id}] = std::vector<std::uint8_t>(text.begin(), text.end());
    return true;
}

bool is_number(const std::string &text) {
    std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

}  // namespace

int cmd_bundle(int argc, char **argv) {
    if (argc < 1) return fail("usage: packsmith bundle EXE [-o OUT] [--strings TABLE] TYPE:ID=FILE ...");
    std::string exe = argv[0], out = exe;
    platform::ResourceMap resources = platform::read_bundle(exe);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            out = argv[++i];
            continue;
        }
        if (arg == "--strings" && i + 1 < argc) {
            if (!add_string_table(argv[++i], resources)) return fail(std::string("cannot read ") + argv[i]);
            continue;
        }
        auto colon = arg.find(':');
        auto equals = arg.find('=', colon == std::string::npos ? 0 : colon);
        if (colon == std::string::npos || equals == std::string::npos) return fail("bad resource: " + arg);
        std::string type = arg.substr(0, colon);
        std::string id = arg.substr(colon + 1, equals - colon - 1);
        std::string file = arg.substr(equals + 1);
        std::ifstream in(file, std::ios::binary);
        if (!in) return fail("cannot read " + file);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        platform::ResourceKey key{type, is_number(id) ? decltype(platform::ResourceKey::id)(std::stoi(id))
                                                      : decltype(platform::ResourceKey::id)(id)};
        resources[key] = std::move(data);
    }
    std::string error = platform::write_bundle(exe, out, resources);
    return error.empty() ? 0 : fail(error);
}
