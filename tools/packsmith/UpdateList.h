#pragma once
// The update list of an update tree (files.xml), as the publisher reads it back
// when publishing again into the same tree, and writes it.
#include "PendingFile.h"
#include "Protocol/UpdateList.h"

#include <filesystem>

namespace packsmith {

using protocol::ListEntry;
using protocol::UpdateList;

// The list at `file`, or an empty list when there is none yet. Throws
// std::runtime_error for a file that is there but cannot be understood: a tree
// whose history is unknown must not be republished with made-up timestamps.
UpdateList read_update_list(const std::filesystem::path &file);

// Writes the list to a temporary file beside `file`; committing it renames it
// into place, so a server that is serving the tree meanwhile hands out either
// the old list or the new one.
PendingFile stage_update_list(const std::filesystem::path &file, const UpdateList &list);

}  // namespace packsmith
