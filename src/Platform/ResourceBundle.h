#pragma once
// Resources of an executable: a bundle appended to the end of the file, found
// through the file's own last bytes. Entries are keyed by a type text and either
// an integer identifier or a name, as on the platform the launcher came from.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// Resource types in use.
inline constexpr const char *rcdata_resource = "RCDATA";
inline constexpr const char *string_resource = "STRING";  // one entry per string id
inline constexpr const char *font_resource = "FONT";      // by name, e.g. "CANDARA"

struct ResourceKey {
    std::string type;
    std::variant<std::int32_t, std::string> id;
    auto operator<=>(const ResourceKey &) const = default;
};

using ResourceMap = std::map<ResourceKey, std::vector<std::uint8_t>>;

// Reads the bundle of the file at `path`. A file without a bundle, or with a
// truncated or damaged one, gives an empty map: every lookup then misses.
ResourceMap read_bundle(const std::string &path);

// Size of the file's content before its bundle (the whole file when it has none).
std::optional<std::uint64_t> payload_size(const std::string &path);

// True when the file is a Windows executable that carries a signature
// (Authenticode), which write_bundle leaves out of what it writes.
bool is_signed_executable(const std::string &path);

// True when the file ends with a bundle that reads back intact.
bool has_bundle(const std::string &path);

// Writes `out` as the payload of `in` (its bundle, if any, dropped) followed by
// a bundle holding `resources`. `out` may equal `in`: the result goes to a
// temporary file beside `out` and is renamed into place, keeping the mode of
// `in`. Returns an empty string on success, otherwise a description of the error.
std::string write_bundle(const std::string &in, const std::string &out, const ResourceMap &resources);

// The running executable's resources, read once and cached.
const ResourceMap &own_resources();
// Looks up one resource of the running executable; nullptr when absent.
const std::vector<std::uint8_t> *find_resource(const std::string &type, std::variant<std::int32_t, std::string> id);

// Tests can point the launcher at another file's resources.
void set_resource_source(const std::string &path);

}  // namespace platform
