/*
 * Reads the codec table to tell what a stream is from its first bytes and which codec a name's
 * suffix names. Rows are tried in table order, so the first match wins.
 */
#include "Codec.h"

namespace protocol {

StreamStart stream_start(std::string_view head) {
    bool could_be = false;
    for (const CodecRow &row : codec_table) {
        if (row.magic.empty()) continue;  // read as the stream of another row
        // Compares over the shorter of head and magic: "BZ" against "BZh" gives n=2, which matches
        // but is short, so the verdict is undecided.
        const std::size_t n = head.size() < row.magic.size() ? head.size() : row.magic.size();
        if (head.substr(0, n) != row.magic.substr(0, n)) continue;
        if (n == row.magic.size()) return {StreamStart::Verdict::known, row.codec};
        could_be = true;
    }
    return {could_be ? StreamStart::Verdict::undecided : StreamStart::Verdict::unknown, base_codec};
}

std::optional<Codec> codec_of_name(std::string_view name) {
    for (const CodecRow &row : codec_table)
        if (name.size() > row.suffix.size() && name.ends_with(row.suffix)) return row.codec;
    return std::nullopt;
}

}  // namespace protocol
