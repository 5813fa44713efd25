// The update list comes from the server as it is: any bytes at all, in pieces
// of any size. Reading it must never touch memory it does not own, a list that
// is accepted must name only places inside the client folder, and where the
// pieces are cut must not change what is read.
#include "DownloaderThread/ListReader.h"
#include "Finding.h"

#include "Platform/MessageBox.h"
#include "Platform/Utf.h"

#include <string>
#include <string_view>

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

struct Reading {
    std::string outcome;  // "read", "refused" or what was raised
    std::vector<File> files;
    File self;
};

// The text fed in pieces of `piece` bytes (0: whole).
Reading read(std::string_view text, std::size_t piece) {
    Reading r;
    ListReader reader;
    for (std::size_t at = 0; piece && at < text.size(); at += piece) reader.feed(text.substr(at, piece));
    if (!piece) reader.feed(text);
    try {
        r.outcome = reader.finish(r.files, r.self, nullptr, {}) ? "read" : "refused";
    } catch (const EngineError &error) {
        // A bad hash or timestamp ends the run with its message: an expected outcome.
        r.outcome = std::string("raised ") + error.what();
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    platform::RecordingMessageBoxes boxes;
    // The first byte says how the network cut the rest.
    const std::size_t piece = data[0] % 17 + 1;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const Reading whole = read(text, 0);
    const Reading cut = read(text, piece);
    if (cut.outcome != whole.outcome || cut.files.size() != whole.files.size() || cut.self.path != whole.self.path)
        finding("read in pieces of " + std::to_string(piece) + " it reads otherwise: " + cut.outcome + " against " +
                whole.outcome);
    if (whole.outcome != "read") return 0;
    for (const File &file : whole.files)
        if (leaves_folder(file.path))
            finding("accepted a path outside the client folder: " + platform::to_utf8(file.path));
    if (!whole.self.path.empty() && leaves_folder(whole.self.path))
        finding("accepted a launcher path outside the client folder: " + platform::to_utf8(whole.self.path));
    return 0;
}
