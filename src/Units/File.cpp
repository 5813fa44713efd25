#include "File.h"

#include "Platform/GeneralError.h"
#include "Protocol/CaseFold.h"

#include <bit>
#include <optional>

namespace engine {

File::File(bool critical_, bool once_, std::u16string path_, const char *hash_text, std::int64_t size_,
           std::uint64_t timestamp_bits)
    : critical(critical_), once(once_), path(std::move(path_)), size(size_), timestamp(timestamp_bits) {
    parse_hash(*this, hash_text ? hash_text : "");
}

double File::timestamp_value() const { return timestamp_as_double(timestamp); }

double timestamp_as_double(std::uint64_t bits) { return std::bit_cast<double>(bits); }

void parse_hash(File &file, std::string_view text) {
    std::optional<Md5> digest = protocol::parse_md5_hex(text);
    if (!digest) throw EngineError("Invalid hash: " + std::string(text));
    file.hash = *digest;
}

// Names of the client folder compare as the file layer and the servers match them.
bool file_less(const File &a, const File &b) { return protocol::compare_ignoring_case(a.path, b.path) < 0; }

}  // namespace engine
