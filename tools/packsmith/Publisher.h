#pragma once
// Turns a client folder into an update tree: files.xml plus one bzip2 object per
// file (its relative path + ".bz2"), and the server's scripts beside them.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    bool server_scripts = true; // put download.php and casefold.php into the tree
    // The tree goes to a host without the batch endpoint: the list says so.
    bool static_host = false;
    // Told "--critical PATTERN" for each pattern that matches no file (most
    // likely a typo), before the long part of the work begins.
    std::function<void(const std::string &)> unmatched_pattern;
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
// A signed list's signature goes in place just before the list; an unsigned
// list takes away the signature of the one before it, once it is in place.
//
// Throws std::runtime_error or std::filesystem::filesystem_error on failure.
PublishSummary publish(const PublishOptions &options, double now_days);
