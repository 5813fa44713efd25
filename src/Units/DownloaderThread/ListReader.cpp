// The update list: "files.xml" as the server publishes it, read into the file set
// and the entry that describes the launcher itself.
#include "DownloaderThread.h"

#include "Platform/MessageBox.h"
#include "Platform/Utf.h"

#include <pugixml.hpp>

#include <cstring>

namespace {

const char16_t *const xml_error_caption = u"Error in XML file!";

void xml_error(const std::u16string &text) { platform::message_box(text, xml_error_caption, platform::MsgIcon::Error); }

// Lines end at CR LF, LF or CR; each becomes the line and one LF.
std::string join_lines(const std::string &stream) {
    std::string text;
    text.reserve(stream.size() + 1);
    std::size_t i = 0;
    while (i < stream.size()) {
        std::size_t end = stream.find_first_of("\r\n", i);
        if (end == std::string::npos) end = stream.size();
        text.append(stream, i, end - i);
        text += '\n';
        if (end < stream.size() && stream[end] == '\r' && end + 1 < stream.size() && stream[end + 1] == '\n') ++end;
        i = end + 1;
    }
    return text;
}

// A list path must stay inside the client folder: no empty, absolute, drive or
// UNC path, and no ".." component.
bool is_safe_path(std::u16string_view path) {
    if (path.empty() || path[0] == u'\\' || path[0] == u'/') return false;
    if (path.size() >= 2 && path[1] == u':') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = path.size();
        if (path.substr(start, end - start) == u"..") return false;
        start = end + 1;
    }
    return true;
}

std::uint64_t read_timestamp_bits(const char *value) {
    std::string text = std::string("0x") + value;
    // The whole value must be hexadecimal digits fitting in 64 bits.
    std::size_t digits = std::strlen(value);
    bool ok = digits > 0 && digits <= 16 && std::strspn(value, "0123456789abcdefABCDEF") == digits;
    if (!ok) throw EngineError("'" + text + "' is not a valid integer value");
    return std::stoull(text, nullptr, 16);
}

}  // namespace

bool parse_file_list(const std::string &stream, FileSet &files, File &self_entry) {
    // A list with LF line ends, the last one included, is already in joined form: spare the copy.
    const bool joined = stream.find('\r') == std::string::npos && (stream.empty() || stream.back() == '\n');
    const std::string text = joined ? std::string() : join_lines(stream);
    pugi::xml_document document;
    pugi::xml_parse_result parsed =
        document.load_string(joined ? (stream.empty() ? "\n" : stream.c_str()) : text.c_str(), pugi::parse_default);
    if (!parsed) {
        xml_error(platform::to_utf16(parsed.description()));
        return false;
    }
    if (document.find_node([](pugi::xml_node node) { return std::strcmp(node.name(), "timestamp") == 0; })) {
        xml_error(u"Invalid XML (contains <timestamp />)!");
        return false;
    }

    // Nothing on disk may change for a list that names a place outside the folder,
    // so every path is checked before anything is read into the set. The check is
    // on the path as the engine will use it: the conversion cuts a long path, and
    // the cut can leave a ".." at its end.
    pugi::xml_node root = document.document_element();
    std::vector<std::u16string> paths;
    for (pugi::xml_node node = root.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        std::u16string path = utf8_to_utf16(node.attribute("path").value());
        if (!is_safe_path(path)) {
            xml_error(u"Invalid path in XML file: " + path);
            return false;
        }
        paths.push_back(std::move(path));
    }
    auto next_path = paths.begin();

    pugi::xml_node node = root.first_child();
    if (node && std::strcmp(node.name(), "self") == 0) {
        self_entry.path = std::move(*next_path++);
        parse_hash(self_entry, node.attribute("hash").value());
        self_entry.size = node.attribute("size").as_llong(-1);
        node = node.next_sibling();
    } else {
        self_entry = File();
    }

    files.clear();
    for (; node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element) continue;
        bool critical = std::strcmp(node.name(), "critical") == 0;
        bool once = static_cast<bool>(node.attribute("once"));
        std::u16string path = std::move(*next_path++);
        const char *hash = node.attribute("hash").value();
        std::int64_t size = node.attribute("size").as_llong(0);
        std::uint64_t timestamp = 0;
        if (pugi::xml_attribute attribute = node.attribute("timestamp")) timestamp = read_timestamp_bits(attribute.value());
        files.insert(File(critical, once, std::move(path), hash, size, timestamp));
    }
    return true;
}
