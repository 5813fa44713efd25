/*
 * One table maps each kind to its resource word and its message text. The kind an executable
 * records is read from its RCDATA resource. kind_from_name inverts kind_name, except for None.
 */
#include "LauncherKind.h"

#include "Settings.h"

namespace stamped {

namespace {

struct KindWords {
    LauncherKind kind;
    const char *name, *description;
};
constexpr KindWords kind_words[] = {
    {LauncherKind::None, "", "not a launcher"},
    {LauncherKind::Window, "window", "the launcher window"},
    {LauncherKind::Cli, "cli", "launcher-cli"},
};

const KindWords &words_of(LauncherKind kind) {
    for (const KindWords &words : kind_words)
        if (words.kind == kind) return words;
    // A kind missing from the table falls back to the None row.
    return kind_words[0];
}

}  // namespace

const char *kind_name(LauncherKind kind) { return words_of(kind).name; }

const char *kind_description(LauncherKind kind) { return words_of(kind).description; }

LauncherKind kind_from_name(const std::string &name) {
    for (const KindWords &words : kind_words)
        if (words.kind != LauncherKind::None && name == words.name) return words.kind;
    return LauncherKind::None;
}

LauncherKind launcher_kind(const platform::ResourceMap &resources) {
    auto found = resources.find({platform::rcdata_resource, std::string(launcher_kind_resource)});
    if (found == resources.end()) return LauncherKind::None;
    // The bytes are compared verbatim, so any extra character, such as a trailing newline, yields
    // None.
    return kind_from_name(std::string(found->second.begin(), found->second.end()));
}

LauncherKind own_launcher_kind() { return launcher_kind(platform::own_resources()); }

bool is_stamped(const platform::ResourceMap &resources) {
    // Only the presence of the settings resource is checked, not its content.
    return resources.count({platform::rcdata_resource, settings_resource_id}) != 0;
}

}  // namespace stamped
