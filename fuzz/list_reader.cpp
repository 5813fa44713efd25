// The update list comes from the server as it is: any bytes at all. Reading it
// must never touch memory it does not own, and a list that is accepted must
// name only places inside the client folder.
#include "DownloaderThread/RunContext.h"
#include "Finding.h"

#include "Platform/MessageBox.h"
#include "Platform/Utf.h"

#include <string>

using namespace engine;

namespace {

// A path the file layer would take out of the client folder.
bool leaves_folder(const std::u16string &list_path) {
    const std::string path = platform::to_utf8(list_path);
    if (path.empty() || path[0] == '/' || path[0] == '\\') return true;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    platform::RecordingMessageBoxes boxes;
    FileSet files = make_file_set();
    File self_entry;
    bool accepted = false;
    try {
        accepted = parse_file_list(std::string(reinterpret_cast<const char *>(data), size), files, self_entry);
    } catch (const EngineError &) {
        // A bad hash or timestamp ends the run with its message: an expected outcome.
        return 0;
    }
    if (!accepted) return 0;
    for (const File &file : files)
        if (leaves_folder(file.path))
            finding("accepted a path outside the client folder: " + platform::to_utf8(file.path));
    if (!self_entry.path.empty() && leaves_folder(self_entry.path))
        finding("accepted a launcher path outside the client folder: " + platform::to_utf8(self_entry.path));
    return 0;
}
