// The update list: "files.xml" as the server publishes it, read into the work list
// and the entry that describes the launcher itself.
#include "ListReader.h"
#include "TextConversion.h"

#include "Platform/Files.h"
#include "Platform/Utf.h"
#include "Protocol/LauncherState.h"
#include "Protocol/PathRule.h"

#include <utility>

namespace engine {

namespace {

Notice xml_error(std::u16string text) {
    Notice notice;
    notice.caption = u"Error in XML file!";
    notice.text = std::move(text);
    return notice;
}

std::uint64_t read_timestamp_bits(const char *value) {
    std::optional<std::uint64_t> bits = protocol::parse_timestamp(value);
    if (!bits) throw EngineError("'0x" + std::string(value) + "' is not a valid integer value");
    return *bits;
}

// What a newer server offers beside the bzip2 object; an offer that does not
// read is no offer (the object is always there).
void read_offers(File &file, const protocol::ListElement &element) {
    file.codecs = element.offered_codecs();
    std::vector<File::PatchOffer> offers;
    for (const protocol::PatchOffer &offer : element.patch_offers()) {
        if (std::optional<Md5> base = protocol::parse_md5_hex(offer.base_md5))
            offers.push_back({*base, static_cast<std::int64_t>(offer.size)});
    }
    if (!offers.empty()) file.patches = std::make_shared<const std::vector<File::PatchOffer>>(std::move(offers));
}

}  // namespace

// Lines may end in CR LF, LF or CR: the parser reads them all as one LF.
ListReader::ListReader(const ListReading &reading)
    : reading_(reading),
      parser_(
          [this](const protocol::ListElement &root) {
              const char *batches = root.attribute("batches");
              facts_.batches = !batches || std::string_view(batches) != "none";
          },
          [this](const protocol::ListElement &element, std::size_t index) { on_entry(element, index); }) {}

// The self element names one file per kind of launcher: launcher-cli reads
// only its own facts, and has no self entry in a list without them.
std::optional<std::string_view> ListReader::path_of(const protocol::ListElement &element, std::size_t index) const {
    if (index != 0 || reading_.kind != stamped::LauncherKind::Cli || !element.is_self())
        return std::string_view(element.path());
    if (!element.has_cli()) return std::nullopt;
    return std::string_view(element.cli_path());
}

// Nothing on disk may change for a list that names a place outside the folder,
// so a list with one such path is refused whole. The check is on the path as
// the engine will use it: the conversion cuts a long path, and the cut can
// leave a ".." at its end.
std::optional<std::u16string> ListReader::checked_path(std::string_view utf8) {
    // The launcher's own files are its alone: an entry under one of their names
    // would have a download overwrite the lock, the stored time or the
    // replacement script.
    if (protocol::launcher_state::is_state_file(utf8)) {
        path_notes_.push_back(xml_error(u"Invalid path in XML file: " + platform::to_utf16(utf8)));
        return std::nullopt;
    }
    // Short enough to come through the conversion whole: the rule reads the
    // same on its UTF-8 (only ASCII characters matter to it).
    if (utf8.size() < max_converted_units && protocol::is_safe_path_utf8(utf8) && platform::file_system_takes(utf8))
        return platform::to_utf16(utf8);
    bool cut = false;
    std::u16string path = utf8_to_utf16(utf8, &cut);
    if (cut) path_notes_.push_back(too_long_warning(platform::to_utf16(utf8)));
    if (!protocol::is_safe_path(path) || !platform::file_system_takes(platform::to_utf8(path))) {
        path_notes_.push_back(xml_error(u"Invalid path in XML file: " + path));
        return std::nullopt;
    }
    return path;
}

// A file is judged by the strongest digest its entry gives. A signed list
// vouches for every file by SHA-256: an entry without one is a list the
// launcher cannot trust, whatever its MD5 says; an unsigned list may leave it out.
void ListReader::read_sha256(File &file, const char *text) {
    if (std::optional<protocol::Sha256> digest = protocol::parse_sha256_hex(text ? text : "")) {
        file.sha256 = *digest;
    } else if (reading_.strong_digests && !digest_missing_) {
        digest_missing_ = xml_error(u"The signed list gives no SHA-256 digest for " + file.path);
    }
}

void ListReader::read_self(const protocol::ListElement &element, std::u16string path) {
    const bool cli = reading_.kind == stamped::LauncherKind::Cli;
    self_.path = std::move(path);
    parse_hash(self_, cli ? element.cli_hash() : element.hash());
    self_.size = cli ? element.cli_size(-1) : element.size(-1);
    read_sha256(self_, element.attribute(cli ? "cli-sha256" : "sha256"));
}

void ListReader::on_entry(const protocol::ListElement &element, std::size_t index) {
    if (path_refused_) return;
    const bool self = index == 0 && element.is_self();
    has_self_ = has_self_ || self;
    const std::optional<std::string_view> named = path_of(element, index);
    std::optional<std::u16string> path;
    if (named) {
        path = checked_path(*named);
        if (!path) {
            path_refused_ = true;
            return;
        }
    }
    if (self_error_ || stopped_) return;
    try {
        if (self) {
            if (path) read_self(element, std::move(*path));
            return;
        }
        std::uint64_t timestamp = 0;
        if (const char *text = element.timestamp()) timestamp = read_timestamp_bits(text);
        File file(element.is_critical(), element.is_once(), std::move(*path), element.hash(), element.size(0),
                  timestamp);
        if (std::optional<unsigned> mode = protocol::parse_mode(element.attribute("mode")))
            file.execute_bits = static_cast<std::int16_t>(*mode & 0111);
        read_sha256(file, element.attribute("sha256"));
        read_offers(file, element);
        entries_.push_back(std::move(file));
    } catch (const EngineError &error) {
        (self ? self_error_ : stopped_) = error;
    }
}

bool ListReader::finish(std::vector<File> &files, File &self_entry, ListFacts *facts, const Tell &told) {
    const Tell tell = told ? told : [](Notice) {};
    parser_.finish();
    if (!parser_.error().empty()) {
        tell(xml_error(platform::to_utf16(parser_.error())));
        return false;
    }
    if (parser_.has_timestamp_element()) {
        tell(xml_error(u"Invalid XML (contains <timestamp />)!"));
        return false;
    }
    if (facts) *facts = facts_;
    for (Notice &note : path_notes_) tell(std::move(note));
    if (path_refused_) return false;
    if (self_error_) throw *self_error_;
    self_entry = has_self_ ? std::move(self_) : File();
    if (digest_missing_) {
        tell(std::move(*digest_missing_));
        return false;
    }
    order_by_path(entries_);
    // The work list gets an end marker: room for it now, not a copy of the list then.
    if (entries_.size() == entries_.capacity()) entries_.reserve(entries_.size() + 1);
    files = std::move(entries_);
    if (stopped_) throw *stopped_;
    return true;
}

bool parse_file_list(std::string_view text, std::vector<File> &files, File &self_entry, const ListReading &reading,
                     ListFacts *facts, const Tell &tell) {
    ListReader reader(reading);
    reader.feed(text);
    return reader.finish(files, self_entry, facts, tell);
}

}  // namespace engine
