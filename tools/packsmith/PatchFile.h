#pragma once
// Patches: what turns the version of a file that the tree's list gave until now
// into the new one. A patch is one zstd frame made with the previous version as
// the reference prefix, so a launcher that holds that version fetches only what
// changed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace packsmith {

// Why the tree's bzip2 object `object` cannot be the base of a patch, or "" when
// it holds exactly the bytes whose MD5 is `md5`. Reads it through; writes nothing.
std::string base_problem(const std::filesystem::path &object, const std::string &md5);

struct PatchJob {
    std::filesystem::path base_object;  // the tree's object of the previous version, not yet replaced
    std::string base_md5;               // the previous version's MD5, as the old list gives it
    std::filesystem::path source;       // the new version
    std::string md5;                    // its MD5, as the new list gives it
    std::filesystem::path patch;
};

// Writes the patch (through a temporary file beside it) and returns its size;
// nullopt, with `why` told, when the object does not hold the previous version.
// Throws when the new version is no longer the bytes of `md5`.
std::optional<std::uint64_t> write_patch(const PatchJob &job, std::string &why);

}  // namespace packsmith
