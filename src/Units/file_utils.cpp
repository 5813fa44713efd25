/*
 * Gathers the File entry's construction, hash parsing and path order together with the bounded
 * UTF-8/UTF-16 conversions and the warning notice for a text they cut.
 */
#include "file_utils.h"

#include "Platform/Utf.h"
#include "Protocol/CaseFold.h"

#include <bit>
#include <optional>

File::File(bool critical_, bool once_, std::u16string path_, const char *hash_text, std::int64_t size_,
           std::uint64_t timestamp_bits)
    : critical(critical_), once(once_), path(std::move(path_)), size(size_), timestamp(timestamp_bits) {
    // A null hash text reaches parse_hash as empty text; a hash that parse_hash rejects throws
    // EngineError out of the constructor.
    parse_hash(*this, hash_text ? hash_text : "");
}

double File::timestamp_value() const { return timestamp_as_double(timestamp); }

// The bits are read unchanged as a binary64 value: 0x3FF0000000000000 gives 1.0.
double timestamp_as_double(std::uint64_t bits) { return std::bit_cast<double>(bits); }

namespace {

void note_cut(bool *cut) {
    if (cut) *cut = true;
}

}  // namespace

void parse_hash(File &file, std::string_view text) {
    std::optional<Md5> digest = protocol::parse_md5_hex(text);
    // The throw comes before the assignment, so a rejected text leaves the file's hash as it was.
    if (!digest) throw EngineError("Invalid hash: " + std::string(text));
    file.hash = *digest;
}

// Names of the client folder compare as the file layer and the servers match them.
bool file_less(const File &a, const File &b) { return protocol::compare_ignoring_case(a.path, b.path) < 0; }

engine::Notice too_long_warning(const std::u16string &original) {
    engine::Notice notice;
    notice.icon = engine::NoticeIcon::Warning;
    notice.caption = u"Warning";
    notice.text = u"Too long: \"" + original + u"\"";
    return notice;
}

std::u16string utf8_to_utf16(std::string_view text, bool *cut) {
    if (text.empty()) return {};
    std::u16string converted = platform::to_utf16(text);
    // A text of fewer than 4095 units passes unchanged. Past that, a trailing high surrogate is
    // dropped with the rest so that no pair is split.
    if (converted.size() < max_converted_units) return converted;
    note_cut(cut);
    std::size_t keep = max_converted_units;
    if (converted[keep - 1] >= 0xD800 && converted[keep - 1] <= 0xDBFF) --keep;
    converted.resize(std::min(keep, converted.size()));
    return converted;
}

std::string utf16_to_utf8(std::u16string_view text, bool *cut) {
    if (text.empty()) return {};
    std::string converted = platform::to_utf8(text);
    if (converted.size() < max_converted_units) return converted;
    note_cut(cut);
    std::size_t keep = std::min(max_converted_units, converted.size());
    // Step back over continuation bytes so no multi-byte sequence is split.
    if (keep < converted.size()) {
        while (keep > 0 && (static_cast<unsigned char>(converted[keep]) & 0xC0) == 0x80) --keep;
    }
    // The cut backs off continuation bytes (top bits 10), so it lands on the first byte of a
    // sequence, which is then dropped whole.
    converted.resize(keep);
    return converted;
}
