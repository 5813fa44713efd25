// `bundle` adds files as resources to an executable; the build uses it to give
// the launcher its settings, pictures, strings and font.
#include "Commands.h"
#include "InputFile.h"
#include "StringTable.h"

#include "LauncherKind.h"
#include "Platform/ResourceBundle.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace packsmith {

namespace {

// One RESOURCE argument once it is parsed: the key it is stored under and the file whose bytes go
// there.
struct ResourceArgument {
    platform::ResourceKey key;
    std::string file;
};

// TYPE:ID=FILE, where ID is a number from 0 to 65535 or a name. Returns why
// `text` is not one, or empty.
std::string parse_resource(const std::string &text, ResourceArgument &resource) {
    // The "=" is searched for from the colon on. "RCDATA:LOGO=img:a=b.png" thus gives type RCDATA,
    // id LOGO and file "img:a=b.png".
    const auto colon = text.find(':');
    const auto equals = colon == std::string::npos ? std::string::npos : text.find('=', colon);
    if (equals == std::string::npos) return "\"" + text + "\" is not TYPE:ID=FILE";
    const std::string type = text.substr(0, colon), id = text.substr(colon + 1, equals - colon - 1);
    resource.file = text.substr(equals + 1);
    if (type.empty() || id.empty() || resource.file.empty()) return "\"" + text + "\" is not TYPE:ID=FILE";
    resource.key.type = type;
    // A sign in front of digits is a number out of range, not a name.
    const bool signed_number = (id[0] == '-' || id[0] == '+') && id.size() > 1 &&
                               id.find_first_not_of("0123456789", 1) == std::string::npos;
    if (signed_number) return "\"" + text + "\": identifier " + id + " is out of range (0 to 65535)";
    // Any non-digit makes the id a name. An id of digits only is a number, which
    // resource_number_problem checks before std::stoi converts it.
    if (id.find_first_not_of("0123456789") != std::string::npos) {
        resource.key.id = id;
    } else {
        if (std::string why = stamped::resource_number_problem(id); !why.empty()) return "\"" + text + "\": " + why;
        resource.key.id = static_cast<std::int32_t>(std::stoi(id));
    }
    return {};
}

struct BundleArguments {
    std::string exe, out, strings, kind, from;
    std::vector<std::string> resources;
};

// Builds the whole resource map in memory and writes it once. The sources come in order: EXE's own
// resources, then --from, the string table, each RESOURCE and finally --kind. For a key that two
// sources set, the later one wins.
int run_bundle(const BundleArguments &arguments) {
    if (std::string why = check_input_file(arguments.exe); !why.empty()) return command_failed("bundle", why);
    // Starting from what EXE already holds keeps the resources that are not named here.
    platform::ResourceMap resources = platform::read_bundle(arguments.exe);
    if (!arguments.from.empty()) {
        if (std::string why = check_input_file(arguments.from); !why.empty()) return command_failed("bundle", why);
        const platform::ResourceMap taken = platform::read_bundle(arguments.from);
        // An executable with no resources is refused rather than taken as adding nothing.
        if (taken.empty()) return command_failed("bundle", arguments.from + " holds no resources to take");
        // Entries from --from overwrite EXE's own entries that have the same key.
        for (const auto &[key, data] : taken) resources[key] = data;
    }
    // Everything is read and checked before the executable is written, so a bad
    // input leaves it as it was.
    if (!arguments.strings.empty()) {
        std::string text;
        if (std::string why = read_input_file(arguments.strings, text); !why.empty()) return command_failed("bundle", why);
        stamped::StringTable table = stamped::read_string_table(text);
        if (!table.error.empty()) return command_failed("bundle", arguments.strings + " " + table.error);
        // Each string is stored as the raw bytes of its text, with nothing appended.
        for (const auto &[id, string] : table.strings)
            resources[{platform::string_resource, id}] = std::vector<std::uint8_t>(string.begin(), string.end());
    }
    for (const std::string &argument : arguments.resources) {
        ResourceArgument resource;
        // Parsing again rebuilds the key and file, which the command-line validator discarded
        // after checking the same text.
        parse_resource(argument, resource);  // checked while parsing the command line
        std::string data;
        // A file that cannot be read stops the command before anything is written.
        if (std::string why = read_input_file(resource.file, data); !why.empty()) return command_failed("bundle", why);
        resources[resource.key] = std::vector<std::uint8_t>(data.begin(), data.end());
    }
    // The kind is stored as the bytes of "window" or "cli" under the RCDATA type, named by
    // launcher_kind_resource.
    if (!arguments.kind.empty())
        resources[{platform::rcdata_resource, std::string(stamped::launcher_kind_resource)}] =
            std::vector<std::uint8_t>(arguments.kind.begin(), arguments.kind.end());
    // Without -o, EXE itself is written over.
    const std::string out = arguments.out.empty() ? arguments.exe : arguments.out;
    // Whether EXE was signed is read before the write, since the written file no longer carries
    // the signature.
    const bool was_signed = platform::is_signed_executable(arguments.exe);
    if (std::string error = platform::write_bundle(arguments.exe, out, resources); !error.empty())
        return command_failed("bundle", error);
    if (was_signed)
        std::fprintf(stderr, "packsmith bundle: warning: %s was signed; it is written without its signature: sign it again\n",
                     out.c_str());
    return 0;
}

}  // namespace

Command add_bundle_command(CLI::App &packsmith) {
    // The options write into a shared object that outlives this function. The run lambda holds its
    // own copy of the pointer.
    auto arguments = std::make_shared<BundleArguments>();
    CLI::App *bundle = packsmith.add_subcommand("bundle", "Add files as resources to an executable (the build uses this)");
    bundle->add_option("EXE", arguments->exe, "The executable")->required()->type_name("FILE");
    bundle->add_option("RESOURCE", arguments->resources, "TYPE:ID=FILE, ID a number from 0 to 65535 or a name")
        ->check(CLI::Validator(
            [](std::string &text) {
                ResourceArgument resource;
                return parse_resource(text, resource);
            },
            ""))
        ->type_name("TYPE:ID=FILE");
    bundle->add_option("-o,--output", arguments->out, "Write the result here instead of over EXE")->type_name("FILE");
    bundle->add_option("--from", arguments->from,
                       "Take every resource of this executable first (its copy stripped of symbols gets them back)")
        ->type_name("FILE");
    bundle->add_option("--strings", arguments->strings, "A string table: one ID<TAB>text per line")->type_name("FILE");
    bundle->add_option("--kind", arguments->kind, "Record which launcher EXE is, so that a replacement can be told apart")
        ->check(CLI::IsMember({stamped::kind_name(stamped::LauncherKind::Window), stamped::kind_name(stamped::LauncherKind::Cli)}))
        ->type_name("window|cli");
    return {bundle, [arguments] { return run_bundle(*arguments); }};
}

}  // namespace packsmith
