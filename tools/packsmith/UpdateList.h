#pragma once
// The update list as the publisher writes it (files.xml of an update tree) and
// reads it back when publishing again into the same tree.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ListEntry {
    std::string path;             // relative, '\' separators, UTF-8
    std::string hash;             // MD5 of the uncompressed file, 32 lower-case hex digits
    std::uint64_t size = 0;
    std::uint64_t timestamp = 0;  // bits of the binary64 day count (see ListTime.h)
    bool critical = false;
    bool once = false;
};

struct UpdateList {
    std::optional<ListEntry> self;  // the launcher itself: path, hash and size only
    std::vector<ListEntry> entries;
};

// The list at `file`, or an empty list when there is none yet. Throws
// std::runtime_error for a file that is there but cannot be understood: a tree
// whose history is unknown must not be republished with made-up timestamps.
UpdateList read_update_list(const std::filesystem::path &file);

// Writes the list through a temporary file and a rename, so a server that is
// serving the tree meanwhile hands out either the old list or the new one.
void write_update_list(const std::filesystem::path &file, const UpdateList &list);
