#pragma once
// download.php and what it needs beside it, built into packsmith: publish puts
// them into the update tree, so that the tree is ready for any PHP web server.
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace packsmith {

struct ServerScript {
    const char *name;
    std::string_view text;
};

extern const ServerScript server_scripts[];
extern const std::size_t server_script_count;

// Writes each script into `tree` whose copy there differs, through a temporary
// file and a rename. Returns how many it wrote.
std::size_t write_server_scripts(const std::filesystem::path &tree);

}  // namespace packsmith
