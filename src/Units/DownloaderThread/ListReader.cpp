// The update list: "files.xml" as the server publishes it, read into the file set
// and the entry that describes the launcher itself.
#include "RunContext.h"
#include "TextConversion.h"

#include "Platform/Files.h"
#include "Platform/Utf.h"
#include "Protocol/LauncherState.h"
#include "Protocol/PathRule.h"
#include "Protocol/UpdateList.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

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

// Lines may end in CR LF, LF or CR: the parser reads them all as one LF, so the
// list is parsed as it arrived, in place, without a joined copy. The entries are
// gathered while the tree is taken apart, and the set is built once the document
// (the list's bytes and its tree, several times the size of the entries) is gone.
bool parse_file_list(std::string stream, FileSet &files, File &self_entry, const ListReading &reading,
                     ListFacts *facts, const Tell &told) {
    const Tell tell = told ? told : [](Notice) {};
    // The self element names one file per kind of launcher: launcher-cli reads
    // only its own facts, and has no self entry in a list without them.
    const bool cli = reading.kind == stamped::LauncherKind::Cli;
    // A file is judged by the strongest digest its entry gives. A signed list
    // vouches for every file by SHA-256: an entry without one is a list the
    // launcher cannot trust, whatever its MD5 says; an unsigned list may leave it out.
    bool digests_complete = true;
    auto read_sha256 = [&](File &file, const char *text) {
        if (std::optional<protocol::Sha256> digest = protocol::parse_sha256_hex(text ? text : "")) {
            file.sha256 = std::make_shared<const protocol::Sha256>(*digest);
        } else if (reading.strong_digests && digests_complete) {
            digests_complete = false;
            tell(xml_error(u"The signed list gives no SHA-256 digest for " + file.path));
        }
    };
    auto read_path = [cli](std::size_t index, const protocol::ListElement &element) -> std::optional<std::string_view> {
        if (index != 0 || !cli || !element.is_self()) return std::string_view(element.path());
        if (!element.has_cli()) return std::nullopt;
        return std::string_view(element.cli_path());
    };
    std::vector<File> entries;
    std::map<std::size_t, std::u16string> long_paths;  // document position, cut path
    // Every path was converted once already, with its warning where it was too long.
    auto converted = [&](std::size_t index, std::string_view utf8) {
        auto found = long_paths.find(index);
        return found != long_paths.end() ? found->second : platform::to_utf16(utf8);
    };
    bool has_self = false;
    std::optional<EngineError> stopped;
    {
        protocol::ListDocument document(std::move(stream));
        if (std::string error = document.error(); !error.empty()) {
            tell(xml_error(platform::to_utf16(error)));
            return false;
        }
        if (document.has_timestamp_element()) {
            tell(xml_error(u"Invalid XML (contains <timestamp />)!"));
            return false;
        }
        if (facts) facts->batches = document.offers_batches();

        // Nothing on disk may change for a list that names a place outside the
        // folder, so every path is checked before anything is read into the set.
        // The check is on the path as the engine will use it: the conversion cuts
        // a long path, and the cut can leave a ".." at its end.
        bool safe = true;
        std::size_t count = 0;
        document.for_each([&](const protocol::ListElement &element) {
            const std::size_t index = count++;
            const std::optional<std::string_view> read = read_path(index, element);
            if (!safe || !read) return;
            // The launcher's own files are its alone: an entry under one of their
            // names would have a download overwrite the lock, the stored time or
            // the replacement script.
            if (protocol::launcher_state::is_state_file(*read)) {
                tell(xml_error(u"Invalid path in XML file: " + platform::to_utf16(*read)));
                safe = false;
                return;
            }
            // Short enough to come through the conversion whole: the rule reads the
            // same on its UTF-8 (only ASCII characters matter to it).
            const std::string_view utf8 = *read;
            if (utf8.size() < max_converted_units && protocol::is_safe_path_utf8(utf8) &&
                platform::file_system_takes(utf8))
                return;
            bool cut = false;
            std::u16string path = utf8_to_utf16(utf8, &cut);
            if (cut) tell(too_long_warning(platform::to_utf16(utf8)));
            if (!protocol::is_safe_path(path) || !platform::file_system_takes(platform::to_utf8(path))) {
                tell(xml_error(u"Invalid path in XML file: " + path));
                safe = false;
            } else if (path.size() >= max_converted_units) {
                // Cut, with its warning shown once: kept as the conversion left it.
                long_paths.emplace(index, std::move(path));
            }
        });
        if (!safe) return false;

        std::optional<protocol::ListElement> self = document.self();
        has_self = self.has_value();
        if (self && !cli) {
            self_entry.path = converted(0, self->path());
            parse_hash(self_entry, self->hash());
            self_entry.size = self->size(-1);
            read_sha256(self_entry, self->attribute("sha256"));
        } else if (self && self->has_cli()) {
            self_entry.path = converted(0, self->cli_path());
            parse_hash(self_entry, self->cli_hash());
            self_entry.size = self->cli_size(-1);
            read_sha256(self_entry, self->attribute("cli-sha256"));
        } else {
            self_entry = File();
        }

        entries.reserve(count);
        std::size_t index = 0;
        try {
            document.drain([&](const protocol::ListElement &element) {
                const std::size_t at = index++;
                if (at == 0 && has_self) return;
                std::uint64_t timestamp = 0;
                if (const char *text = element.timestamp()) timestamp = read_timestamp_bits(text);
                entries.emplace_back(element.is_critical(), element.is_once(), converted(at, element.path()),
                                     element.hash(), element.size(0), timestamp);
                if (std::optional<unsigned> mode = protocol::parse_mode(element.attribute("mode")))
                    entries.back().execute_bits = static_cast<std::int16_t>(*mode & 0111);
                read_sha256(entries.back(), element.attribute("sha256"));
                read_offers(entries.back(), element);
            });
        } catch (const EngineError &error) {
            // The entries read before the bad one still count.
            stopped = error;
        }
    }

    if (!digests_complete) return false;
    files.clear();
    // Lists are usually written in order: each entry then goes in at the end at once.
    for (File &entry : entries) files.insert(files.end(), std::move(entry));
    if (stopped) throw *stopped;
    return true;
}

}  // namespace engine
