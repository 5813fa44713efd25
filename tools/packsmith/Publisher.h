#pragma once
// Turns a client folder into an update tree: files.xml plus one bzip2 object per
// file (its relative path + ".bz2"), and the server's scripts beside them; on
// request also an object per file in extra codecs (".zst") and patches from the
// previous version of each changed file (".MD5.patch").
#include "Protocol/Codec.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packsmith {

struct PublishOptions {
    std::filesystem::path source;
    std::filesystem::path output;
    // fnmatch(3) patterns matched against the '/'-separated relative path with no
    // flags, so "*" also crosses folders: "*.ini" is every .ini file anywhere,
    // "Data/*" everything below Data.
    std::vector<std::string> critical_globs;
    std::vector<std::string> once_globs;
    // The launcher's own file, relative to `source`: listed as the self entry
    // instead of as an ordinary file, since the launcher replaces itself.
    // Both must be stamped launchers, the first the window, the second launcher-cli
    // (announced on the self entry, beside the window; needs `self`).
    std::optional<std::string> self;
    std::optional<std::string> self_cli;
    bool dry_run = false;       // find what would change, write nothing
    bool quiet = false;         // no progress (the command prints only warnings and errors)
    bool server_scripts = true; // put download.php and casefold.php into the tree
    // The tree goes to a host without the batch endpoint: the list says so.
    bool static_host = false;
    // Beside every bzip2 object, an object of the same file in each of these
    // extra codecs, announced by the codec's attribute on its entry (zst="SIZE").
    // The tree's objects in the codecs not asked for are removed.
    protocol::CodecSet extra_codecs;
    // For every file that changed since the list being replaced, a patch from the
    // version that list gave, announced as delta="MD5:SIZE"; an unchanged file
    // keeps its patch. Without it, the tree's patches are removed.
    bool deltas = false;
    // Told "--critical PATTERN" for each pattern that matches no file (most
    // likely a typo), before the long part of the work begins.
    std::function<void(const std::string &)> unmatched_pattern;
    // The key file given to --sign, and files that only look like a secret key
    // (--game-data): see FolderScreen.h.
    std::optional<std::filesystem::path> signing_key;
    std::vector<std::string> game_data;
    // Given the new list's exact bytes, the text of its signature file
    // (files.xml.minisig); without it the list goes out unsigned.
    std::function<std::string(std::string_view list)> sign;
};

// What a publish changed, by list path, compared with the list it replaced.
struct PublishSummary {
    std::size_t listed = 0;
    std::vector<std::string> added, changed, removed;
    std::size_t unchanged = 0;
    std::size_t compressed = 0;  // objects written: the added and changed, and any that had gone
    // An unsigned publish took away the signature of the list before (or, in a
    // dry run, would take it away).
    bool signature_removed = false;

    // The objects in an extra codec or the patches of the new list: how many and their bytes,
    // then how many were written, kept from the tree and removed from it. A dry
    // run counts what it would write, keep and remove, and no bytes.
    struct ExtraObjects {
        std::size_t files = 0;
        std::uint64_t bytes = 0;
        std::size_t written = 0, kept = 0, removed = 0;
    };
    std::array<ExtraObjects, protocol::codec_count> objects_by_codec;  // of extra codecs
    ExtraObjects patches;
    ExtraObjects &extra_objects(protocol::Codec codec) { return objects_by_codec[protocol::index_of(codec)]; }
    const ExtraObjects &extra_objects(protocol::Codec codec) const {
        return objects_by_codec[protocol::index_of(codec)];
    }
    // "PATH: why" for each changed file that has no patch.
    std::vector<std::string> patches_skipped;
    // The launcher's own state files found in the client folder and not listed.
    std::vector<std::string> left_out;
};

// Publishing again into a tree keeps an unchanged file's timestamp and object and
// stamps new or changed files with `now_days`, so that the quick check on
// players' machines fetches exactly what changed.
//
// Safe to run on the tree a server is serving: objects are written first (each
// by rename; those of changed files staged beside the old ones and renamed into
// place together at the end), then the list by rename, and only then are objects
// that left the list removed. A player who reads the new list finds every object
// it names, current; one who read the old list finds its objects until the last
// moment, and otherwise a digest its launcher refuses or an absence, either of
// which ends its run cleanly. A publish that is stopped leaves the old list in
// charge; objects written after that list are not trusted by the next publish,
// which compresses them again and clears away what the stopped one left.
//
// An object in an extra codec is written, staged and kept exactly as the bzip2
// object beside it, since a server sends it in that object's place; the one of a
// changed file is taken away before the new objects move when there is to be none. Patches
// have names of their own, so they go straight into place; those the new list
// no longer offers are removed with the objects.
//
// A signed list's signature goes in place just before the list; an unsigned
// list takes away the signature of the one before it, once it is in place.
//
// Before anything is written the client folder is screened (FolderScreen.h):
// a secret key refuses the publish, the launcher's state is left out.
//
// Throws std::runtime_error or std::filesystem::filesystem_error on failure.
PublishSummary publish(const PublishOptions &options, double now_days);

}  // namespace packsmith
