// The update list: "files.xml" as the server publishes it, read into the file set
// and the entry that describes the launcher itself.
#include "RunContext.h"

#include "Platform/MessageBox.h"
#include "Platform/Utf.h"
#include "Protocol/PathRule.h"
#include "Protocol/UpdateList.h"

#include <utility>

namespace {

const char16_t *const xml_error_caption = u"Error in XML file!";

void xml_error(const std::u16string &text) { platform::message_box(text, xml_error_caption, platform::MsgIcon::Error); }

std::uint64_t read_timestamp_bits(const char *value) {
    std::optional<std::uint64_t> bits = protocol::parse_timestamp(value);
    if (!bits) throw EngineError("'0x" + std::string(value) + "' is not a valid integer value");
    return *bits;
}

}  // namespace

// Lines may end in CR LF, LF or CR: the parser reads them all as one LF, so the
// list is parsed as it arrived, in place, without a joined copy.
bool parse_file_list(std::string stream, FileSet &files, File &self_entry) {
    const protocol::ListDocument document(std::move(stream));
    if (std::string error = document.error(); !error.empty()) {
        xml_error(platform::to_utf16(error));
        return false;
    }
    if (document.has_timestamp_element()) {
        xml_error(u"Invalid XML (contains <timestamp />)!");
        return false;
    }

    // Nothing on disk may change for a list that names a place outside the folder,
    // so every path is checked before anything is read into the set. The check is
    // on the path as the engine will use it: the conversion cuts a long path, and
    // the cut can leave a ".." at its end.
    std::vector<std::u16string> paths;
    bool safe = true;
    document.for_each([&](const protocol::ListElement &element) {
        if (!safe) return;
        std::u16string path = utf8_to_utf16(element.path());
        if (!protocol::is_safe_path(path)) {
            xml_error(u"Invalid path in XML file: " + path);
            safe = false;
        }
        paths.push_back(std::move(path));
    });
    if (!safe) return false;
    auto next_path = paths.begin();

    std::optional<protocol::ListElement> self = document.self();
    if (self) {
        self_entry.path = std::move(*next_path++);
        parse_hash(self_entry, self->hash());
        self_entry.size = self->size(-1);
    } else {
        self_entry = File();
    }

    files.clear();
    bool first = true;
    document.for_each([&](const protocol::ListElement &element) {
        if (std::exchange(first, false) && self) return;
        std::uint64_t timestamp = 0;
        if (const char *text = element.timestamp()) timestamp = read_timestamp_bits(text);
        files.insert(File(element.is_critical(), element.is_once(), std::move(*next_path++), element.hash(),
                          element.size(0), timestamp));
    });
    return true;
}
