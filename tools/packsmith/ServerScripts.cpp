/*
 * Installs the server scripts built into packsmith into an update tree. Any script whose file
 * already holds exactly the same bytes is skipped. The others are written to a hidden `.partial`
 * file and renamed over the target. `holds` reads the whole current file for that comparison, and
 * write_server_scripts counts only the files it actually replaced.
 */
#include "ServerScripts.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace packsmith {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened, including one that does not exist yet, counts as different, so the
// script gets written.
bool holds(const fs::path &file, std::string_view text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string content(std::istreambuf_iterator<char>(in), {});
    return content == text;
}

}  // namespace

std::size_t write_server_scripts(const fs::path &tree) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < server_script_count; ++i) {
        const ServerScript &script = server_scripts[i];
        const fs::path target = tree / script.name;
        if (holds(target, script.text)) continue;
        // Replaced whole, so a request meanwhile runs either script, never half of one.
        fs::path temporary = tree / ("." + std::string(script.name) + ".partial");
        {
            // trunc empties any temporary left behind by an earlier run that failed midway.
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(script.text.data(), static_cast<std::streamsize>(script.text.size()));
            out.flush();
            // Checked after flush, so a write error still held in the stream's buffer is caught
            // before the rename can expose a short file.
            if (!out) throw std::runtime_error(temporary.string() + ": cannot write");
        }
        // Readable by everyone and writable only by the owner, so a web server running as another
        // user can still read the script.
        fs::permissions(temporary, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::others_read);
        // The temporary sits in the same folder as the target, so the rename swaps the name in one
        // step.
        fs::rename(temporary, target);
        ++written;
    }
    return written;
}

}  // namespace packsmith
