#pragma once
// The update list of an update tree (files.xml), as the publisher reads it back
// when publishing again into the same tree, and writes it.
#include "Protocol/UpdateList.h"

#include <filesystem>

using protocol::ListEntry;
using protocol::UpdateList;

// The list at `file`, or an empty list when there is none yet. Throws
// std::runtime_error for a file that is there but cannot be understood: a tree
// whose history is unknown must not be republished with made-up timestamps.
UpdateList read_update_list(const std::filesystem::path &file);

// Writes the list through a temporary file and a rename, so a server that is
// serving the tree meanwhile hands out either the old list or the new one.
void write_update_list(const std::filesystem::path &file, const UpdateList &list);
