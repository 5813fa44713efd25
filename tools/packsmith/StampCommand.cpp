// `stamp` writes the launcher's settings resource into a built executable,
// changing only the fields it is given, the extra fields beside it, and the
// public keys that the lists it takes must be signed with; `show` prints them back.
#include "Commands.h"
#include "InputFile.h"

#include "Mirrors.h"
#include "Settings.h"
#include "SettingsExtra.h"
#include "StampedKeys.h"

#include "Platform/CommandLine.h"
#include "Platform/ResourceBundle.h"
#include "Platform/Utf.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace packsmith {

namespace {

// How a field is checked and shown: a text only by length, an address as an http(s) URL ending in
// '/', and a flag rewritten to "0" or "1".
enum class Kind { text, address, flag };

// One of the six stamped settings. Its position in `fields` is its index in
// stamped::SettingsFields and the order `show` prints.
struct Field {
    const char *name;  // the option without its dashes, and the label that `show` prints
    Kind kind;
    const char *help;
};

// In resource order.
const Field fields[] = {
    {"spare", Kind::text, "A text the launcher keeps but does not use"},
    {"base-address", Kind::address, "Address of the update server: http:// or https://, ending in \"/\""},
    {"shortcut-name", Kind::text, "Name of the desktop shortcut, without extension (empty: none)"},
    {"skip-shortcut", Kind::flag, "1: write no desktop shortcut; 0: write it at every start"},
    {"auto-run", Kind::flag, "The flag handed to the automatic update at start: 0 or 1"},
    {"run-custom", Kind::text, "The game's program, relative to the launcher's folder"},
};
// Keeps the table and the resource's field count equal, so indexing values by field position
// cannot run past either one.
static_assert(std::size(fields) == std::tuple_size_v<stamped::SettingsFields>);

// Only texts can be blanked: a blank address stops the launcher, and a blank
// flag reads as 1, which is better said as 1.
const char public_keys_field[] = "public-keys";
// The only names --clear accepts: the three texts, the public keys and the mirrors.
const std::vector<std::string> clearable = {"spare", "shortcut-name", "run-custom", public_keys_field,
                                            stamped::mirrors_field};

// The key is shared by stamp, unstamp and show to find the settings resource.
const platform::ResourceKey settings_key{platform::rcdata_resource, stamped::settings_resource_id};

// Works byte by byte. Each byte passes through unsigned char so that bytes above 0x7F do not reach
// tolower as negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string text_problem(const std::string &value) {
    // Length is counted in UTF-16 units after conversion. For example, 70000 ASCII characters make
    // 70000 units and are refused.
    if (platform::to_utf16(value).size() > 0xFFFF) return "the text is longer than 65535 UTF-16 units";
    return {};
}

std::string address_problem(const std::string &value) {
    const std::string scheme = lower(value.substr(0, value.find("://") + 3));
    if (scheme != "http://" && scheme != "https://")
        return "\"" + value + "\" does not begin with http:// or https://";
    if (value.size() == scheme.size() || value[scheme.size()] == '/') return "\"" + value + "\" names no server";
    // Every byte up to space, and DEL, is refused. Bytes above 0x7F pass because the lambda takes
    // unsigned char.
    if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return c <= ' ' || c == 0x7F; }))
        return "\"" + value + "\" holds a space or a control character";
    // The launcher appends file names to it and refuses to start without the slash.
    if (value.back() != '/') return "\"" + value + "\" does not end with \"/\"";
    // An address that passes the URL checks still has to meet the length limit for texts.
    return text_problem(value);
}

// Flags are stored as the launcher reads them: "0" is false, anything else true.
std::string flag_to_stored(std::string &value) {
    // Matched ignoring case, so "Yes" and "TRUE" both store "1". The value is rewritten in place,
    // which CLI11 then stores.
    const std::string word = lower(value);
    if (word == "0" || word == "no" || word == "false") value = "0";
    else if (word == "1" || word == "yes" || word == "true") value = "1";
    else return "\"" + value + "\" is not a flag value: give 0 or 1 (or no/yes, false/true)";
    return {};
}

// Each kind becomes a CLI11 transform. An empty returned text means the value is accepted. Only
// the flag validator changes the value.
CLI::Validator validator_for(Kind kind) {
    switch (kind) {
    case Kind::address:
        return CLI::Validator([](std::string &value) { return address_problem(value); }, "");
    case Kind::flag:
        return CLI::Validator(flag_to_stored, "");
    default:
        return CLI::Validator([](std::string &value) { return text_problem(value); }, "");
    }
}

// A public key given as the file that holds it or as its base64 line; becomes
// the base64 line.
std::string public_key_to_line(std::string &value) {
    // `text` starts as the argument itself, so an argument that is not a file is parsed directly
    // as a base64 line.
    std::string text = value, why;
    std::error_code ec;
    // The error_code overload makes a path that cannot be examined count as "not a file" instead
    // of throwing.
    const bool is_file = std::filesystem::is_regular_file(value, ec);
    if (is_file)
        if (std::string unreadable = read_input_file(value, text); !unreadable.empty()) return unreadable;
    const auto key = protocol::minisign::parse_public_key(text, why);
    if (!key)
        return is_file ? value + ": " + why
                       : "\"" + value + "\" is neither a public key file nor a public key's base64 line (" + why + ")";
    // Writes back the canonical base64 line, so every entry in StampArguments::public_keys is a
    // line that given_keys can parse again.
    value = protocol::minisign::public_key_base64(*key);
    return {};
}

// The placeholder the help shows after each option.
const char *type_name(Kind kind) { return kind == Kind::address ? "URL" : kind == Kind::flag ? "0|1" : "TEXT"; }

// Values and labels share the index order asserted above, so `i` pairs each value with its own
// name.
void print_settings(const stamped::SettingsFields &values) {
    for (std::size_t i = 0; i < values.size(); ++i)
        std::printf("%s: %s\n", fields[i].name, platform::to_utf8(values[i]).c_str());
}

// One line per mirror, then one per other extra field, after the six.
void print_settings_extra(const platform::ResourceMap &resources) {
    const stamped::SettingsExtra extra = stamped::read_settings_extra(resources);
    // Mirrors come first. The loop below skips the mirrors field so it is not printed twice.
    for (const std::string &mirror : stamped::stamped_mirrors(extra)) std::printf("mirror: %s\n", mirror.c_str());
    for (const auto &[name, value] : extra)
        if (name != stamped::mirrors_field) std::printf("extra %s: %s\n", name.c_str(), value.c_str());
}

// "NAME=VALUE" as --extra takes it: a field to write, or with no value, to remove.
std::string extra_problem(std::string &given) {
    // Splits at the first '=', so "a=b=c" names field "a" with value "b=c". change_extra splits
    // the same way later.
    const std::size_t equals = given.find('=');
    if (equals == std::string::npos) return "\"" + given + "\" is not NAME=VALUE";
    if (std::string why = stamped::extra_name_problem(given.substr(0, equals)); !why.empty()) return why;
    return stamped::extra_value_problem(given.substr(equals + 1));
}

// One line per stamped key, after the settings. Returns why the keys cannot be
// read, or an empty text.
std::string print_public_keys(const platform::ResourceMap &resources) {
    std::string why;
    // Yields nullopt with a reason in `why` when the stored keys cannot be decoded. Absent keys
    // print nothing.
    const auto keys = stamped::stamped_public_keys(resources, why);
    if (!keys) return why;
    for (const auto &key : *keys)
        std::printf("public-key: %s (%s)\n", protocol::minisign::public_key_base64(key).c_str(),
                    protocol::minisign::key_id_text(key.id).c_str());
    return {};
}

// CLI11 fills this while parsing, and run_stamp reads it after parsing, through the same
// shared_ptr.
struct StampArguments {
    std::string exe, out;
    std::array<std::string, std::size(fields)> values;
    // `*given[i]` tells whether --fields[i] appeared at all, which is different from an empty
    // value in values[i].
    std::array<CLI::Option *, std::size(fields)> given{};
    // May hold the same name twice. Every test against it uses std::count, so a repeat changes
    // nothing.
    std::vector<std::string> cleared;
    bool unstamp = false;
    std::vector<std::string> public_keys;  // base64 lines, once parsed
    CLI::Option *public_keys_given = nullptr;
    std::vector<std::string> extra;  // NAME=VALUE, checked
    std::vector<std::string> mirrors;
    CLI::Option *mirrors_given = nullptr;
};

// A distinct exit code for misuse, as opposed to command_failed for a failure on the file.
int usage_error(const std::string &message) {
    std::fprintf(stderr, "packsmith stamp: %s\nRun 'packsmith stamp --help' for usage.\n", message.c_str());
    return platform::exit_usage;
}

// The keys given, each already checked by public_key_to_line.
std::vector<protocol::minisign::PublicKey> given_keys(const StampArguments &arguments) {
    std::vector<protocol::minisign::PublicKey> keys;
    for (const std::string &line : arguments.public_keys) {
        std::string unused;
        // Dereferenced without a check because public_key_to_line already parsed every line
        // successfully.
        keys.push_back(*protocol::minisign::parse_public_key(line, unused));
    }
    return keys;
}

std::string public_keys_problem(const StampArguments &arguments) {
    // Nothing to check when --public-key never appeared.
    if (!*arguments.public_keys_given) return {};
    if (arguments.unstamp) return "--public-key and --unstamp contradict each other";
    if (std::count(arguments.cleared.begin(), arguments.cleared.end(), public_keys_field))
        return std::string("--public-key and --clear ") + public_keys_field + " contradict each other";
    if (arguments.public_keys.size() > stamped::max_stamped_keys)
        return "at most two --public-key: the key in use and, while changing keys, the next";
    const auto keys = given_keys(arguments);
    // A signature names its key by id: two keys with one id cannot be told apart.
    if (keys.size() == 2 && keys[0].id == keys[1].id)
        return "the two --public-key have the same key id " + protocol::minisign::key_id_text(keys[0].id);
    return {};
}

std::string mirrors_problem(const StampArguments &arguments) {
    // Nothing to check when --mirror never appeared.
    if (!*arguments.mirrors_given) return {};
    if (arguments.unstamp) return "--mirror and --unstamp contradict each other";
    if (std::count(arguments.cleared.begin(), arguments.cleared.end(), stamped::mirrors_field))
        return std::string("--mirror and --clear ") + stamped::mirrors_field + " contradict each other";
    for (const std::string &given : arguments.extra)
        if (given.starts_with(std::string(stamped::mirrors_field) + "="))
            return std::string("--mirror and --extra ") + stamped::mirrors_field + "= contradict each other";
    for (std::size_t i = 0; i < arguments.mirrors.size(); ++i)
        if (std::count(arguments.mirrors.begin(), arguments.mirrors.begin() + static_cast<std::ptrdiff_t>(i),
                       arguments.mirrors[i]))
            return "--mirror " + arguments.mirrors[i] + " is given twice";
    return {};
}

// The extra fields as the arguments leave them: --extra, then the mirrors.
void change_extra(const StampArguments &arguments, platform::ResourceMap &resources) {
    const bool clears_mirrors =
        std::count(arguments.cleared.begin(), arguments.cleared.end(), stamped::mirrors_field) != 0;
    // When nothing touches the extra fields, the resource is left exactly as it was, without even
    // being read.
    if (arguments.extra.empty() && !*arguments.mirrors_given && !clears_mirrors) return;
    stamped::SettingsExtra extra = stamped::read_settings_extra(resources);
    for (const std::string &given : arguments.extra) {
        const std::size_t equals = given.find('=');
        // An empty value ("NAME=") removes the field. extra_problem already guaranteed that '=' is
        // present.
        if (equals + 1 == given.size())
            extra.erase(given.substr(0, equals));
        else
            extra[given.substr(0, equals)] = given.substr(equals + 1);
    }
    // Mirrors are applied after --extra, and a cleared mirror after both. So when --mirror is
    // absent, --clear mirrors wins over an --extra mirrors= value.
    if (*arguments.mirrors_given) extra[stamped::mirrors_field] = stamped::mirrors_value(arguments.mirrors);
    if (clears_mirrors) extra.erase(stamped::mirrors_field);
    // An empty set of extra fields removes the resource rather than storing an empty one.
    if (extra.empty())
        resources.erase(stamped::settings_extra_resource_key());
    else
        resources[stamped::settings_extra_resource_key()] = stamped::encode_settings_extra(extra);
}

int run_stamp(const StampArguments &arguments) {
    // Every contradiction is checked before any file is opened, so a usage error never touches the
    // launcher.
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const std::string option = std::string("--") + fields[i].name;
        if (*arguments.given[i] && arguments.unstamp) return usage_error(option + " and --unstamp contradict each other");
        if (*arguments.given[i] && std::count(arguments.cleared.begin(), arguments.cleared.end(), fields[i].name))
            return usage_error(option + " and --clear " + fields[i].name + " contradict each other");
    }
    if (arguments.unstamp && !arguments.cleared.empty()) return usage_error("--clear and --unstamp contradict each other");
    if (std::string why = public_keys_problem(arguments); !why.empty()) return usage_error(why);
    if (std::string why = mirrors_problem(arguments); !why.empty()) return usage_error(why);
    const std::string &exe = arguments.exe;
    // Without -o, the launcher is rewritten in place.
    const std::string out = arguments.out.empty() ? exe : arguments.out;
    if (std::string why = check_input_file(exe); !why.empty()) return command_failed("stamp", why);
    if (!platform::has_bundle(exe)) return command_failed("stamp", exe + " has no resource bundle (is it a launcher build?)");

    platform::ResourceMap resources = platform::read_bundle(exe);
    // Keeps its default when the launcher holds no settings yet, so fields not given then stay
    // blank.
    stamped::SettingsFields values;
    // Only the settings resource goes. change_extra still runs below, so --extra takes effect even
    // with --unstamp.
    if (arguments.unstamp) {
        resources.erase(settings_key);
    } else {
        if (auto stamped = resources.find(settings_key); stamped != resources.end())
            values = stamped::decode_settings_fields(stamped->second);
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            if (*arguments.given[i]) values[i] = platform::to_utf16(arguments.values[i]);
            // Applied after the given value, though the checks above already rule out a field that
            // is both given and cleared.
            if (std::count(arguments.cleared.begin(), arguments.cleared.end(), fields[i].name)) values[i].clear();
        }
        resources[settings_key] = stamped::encode_settings_fields(values);
    }
    // The given keys replace the earlier set as a whole. Nothing is merged.
    if (*arguments.public_keys_given) resources[stamped::public_keys_resource_key()] = stamped::encode_public_keys(given_keys(arguments));
    if (std::count(arguments.cleared.begin(), arguments.cleared.end(), public_keys_field))
        resources.erase(stamped::public_keys_resource_key());
    change_extra(arguments, resources);
    // Asked before writing, because without -o the write replaces `exe`, and with it the state of
    // its signature.
    const bool was_signed = platform::is_signed_executable(exe);
    if (std::string error = platform::write_bundle(exe, out, resources); !error.empty())
        return command_failed("stamp", error);
    if (was_signed)
        std::fprintf(stderr,
                     "packsmith stamp: warning: %s was signed; new settings void its signature, so it is written "
                     "without one: sign it again\n",
                     out.c_str());

    // An unstamped launcher has no settings to print.
    if (arguments.unstamp) return 0;
    print_settings(values);
    print_settings_extra(resources);
    if (std::string why = print_public_keys(resources); !why.empty())
        std::fprintf(stderr, "packsmith stamp: warning: %s; give --public-key again or --clear public-keys\n",
                     why.c_str());
    // Index 1 is base-address in `fields`. Because of this warning, stamping stops short of
    // refusing a launcher that cannot start.
    if (values[1].empty())
        std::fprintf(stderr, "packsmith stamp: warning: %s has no base address; it will not start until one is stamped\n",
                     out.c_str());
    return 0;
}

}  // namespace

Command add_stamp_command(CLI::App &packsmith) {
    auto arguments = std::make_shared<StampArguments>();
    CLI::App *stamp = packsmith.add_subcommand(
        "stamp", "Write settings into a built launcher. Fields not given keep the values stamped before; "
                 "the resulting settings are printed.");
    stamp->add_option("EXE", arguments->exe, "The launcher (or launcher-cli) to stamp")->required()->type_name("FILE");
    stamp->add_option("-o,--output", arguments->out, "Write the stamped launcher here instead of over EXE")
        ->type_name("FILE");
    // Each field's option writes its checked text into values[i]. Its Option pointer goes into
    // given[i] so run_stamp can test whether it was used.
    for (std::size_t i = 0; i < std::size(fields); ++i)
        arguments->given[i] = stamp->add_option(std::string("--") + fields[i].name, arguments->values[i], fields[i].help)
                                  ->transform(validator_for(fields[i].kind))
                                  ->type_name(type_name(fields[i].kind));
    // allow_extra_args(false) makes each occurrence take one value. More keys mean repeating the
    // option.
    arguments->public_keys_given =
        stamp
            ->add_option("--public-key", arguments->public_keys,
                         "A minisign public key that the launcher takes lists signed by: its file or its base64 line "
                         "(repeatable, at most two while changing keys); replaces the keys stamped before")
            ->transform(CLI::Validator(public_key_to_line, ""))
            ->allow_extra_args(false)
            ->type_name("KEY");
    arguments->mirrors_given =
        stamp
            ->add_option("--mirror", arguments->mirrors,
                         "Address of a server that holds the same tree as the base address, asked when the one "
                         "before it fails (repeatable, in the order to ask them); replaces the mirrors stamped before")
            ->transform(validator_for(Kind::address))
            ->allow_extra_args(false)
            ->type_name("URL");
    // IsMember refuses any name outside `clearable`, such as base-address or a flag.
    stamp->add_option("--clear", arguments->cleared,
                      "Blank a text: spare, shortcut-name or run-custom; or remove the public keys: public-keys; or "
                      "the mirrors: mirrors (repeatable)")
        ->check(CLI::IsMember(clearable))
        ->allow_extra_args(false)
        ->type_name("FIELD");
    stamp->add_option("--extra", arguments->extra,
                      "Write a stamped field beyond the six, NAME=VALUE, which launchers that know it read and "
                      "older ones ignore; NAME= removes it (repeatable)")
        ->transform(CLI::Validator(extra_problem, ""))
        ->allow_extra_args(false)
        ->type_name("NAME=VALUE");
    // A plain flag: clearing alone never removes the settings resource.
    stamp->add_flag("--unstamp", arguments->unstamp, "Remove the settings, leaving a template that asks to be stamped");
    return {stamp, [arguments] { return run_stamp(*arguments); }};
}

// Unlike stamp, which only warns, `show` fails when the stamped keys cannot be read.
Command add_show_command(CLI::App &packsmith) {
    auto exe = std::make_shared<std::string>();
    CLI::App *show = packsmith.add_subcommand("show", "Print the settings stamped into a launcher");
    show->add_option("EXE", *exe, "The launcher to read")->required()->type_name("FILE");
    return {show, [exe] {
                if (std::string why = check_input_file(*exe); !why.empty()) return command_failed("show", why);
                if (!platform::has_bundle(*exe)) return command_failed("show", *exe + " has no resource bundle");
                auto resources = platform::read_bundle(*exe);
                // A launcher without the settings resource is a template, which the message calls
                // it, rather than something that prints blank values.
                auto stamped = resources.find(settings_key);
                if (stamped == resources.end())
                    return command_failed("show", *exe + " holds no settings (a template: stamp it first)");
                print_settings(stamped::decode_settings_fields(stamped->second));
                print_settings_extra(resources);
                if (std::string why = print_public_keys(resources); !why.empty())
                    return command_failed("show", *exe + ": " + why);
                return 0;
            }};
}

}  // namespace packsmith
