#pragma once
// Turns a client folder into an update tree: files.xml plus one bzip2 object per
// file (its relative path + ".bz2").
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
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
    std::optional<std::string> self;
};

struct PublishSummary {
    std::size_t listed = 0;
    std::size_t compressed = 0;  // new or changed, or whose object had gone
    std::size_t kept = 0;        // unchanged since the list being replaced
    std::size_t removed = 0;     // objects of files that left the folder
};

// Publishing again into a tree keeps an unchanged file's timestamp and object and
// stamps new or changed files with `now_days`, so that the quick check on
// players' machines fetches exactly what changed. Throws std::runtime_error or
// std::filesystem::filesystem_error on failure.
PublishSummary publish(const PublishOptions &options, double now_days);
