#include "File.h"

#include "Platform/GeneralError.h"
#include "Protocol/CaseFold.h"

#include <bit>
#include <optional>

#include <algorithm>

#include <numeric>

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

void order_by_path(std::vector<File> &files) {
    // packsmith writes its lists in this order: then there is nothing to move.
    bool ordered = true;
    for (std::size_t i = 1; ordered && i < files.size(); ++i)
        ordered = protocol::compare_ignoring_case(files[i - 1].path, files[i].path) < 0;
    if (ordered) return;
    // Sorted by index rather than moved about, so that ties keep their order
    // without a stable sort's copy of the whole list.
    std::vector<std::uint32_t> order(files.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int compared = protocol::compare_ignoring_case(files[a].path, files[b].path);
        return compared != 0 ? compared < 0 : a < b;
    });
    // Position i takes the entry at order[i]: each cycle of the permutation moved round once.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        File held = std::move(files[start]);
        std::size_t at = start;
        while (order[at] != start) {
            const std::size_t from = order[at];
            files[at] = std::move(files[from]);
            order[at] = static_cast<std::uint32_t>(at);
            at = from;
        }
        files[at] = std::move(held);
        order[at] = static_cast<std::uint32_t>(at);
    }
    files.erase(std::unique(files.begin(), files.end(),
                            [](const File &a, const File &b) {
                                return protocol::compare_ignoring_case(a.path, b.path) == 0;
                            }),
                files.end());
}

}  // namespace engine
