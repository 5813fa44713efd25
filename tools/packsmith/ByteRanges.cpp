/*
 * Decides what one Range request gets. Each asked range is clipped to the file or dropped, and the
 * rest are sorted by start and merged. Only a single merged span is answered as a range.
 */
#include "ByteRanges.h"

#include <algorithm>

namespace packsmith {

namespace {

bool satisfiable(const AskedRange &range, std::uint64_t size, ByteRange &part) {
    const auto [first, last] = range;
    if (first < 0) {
        // The last N bytes, or the whole of a shorter file; none of an empty one.
        if (last <= 0 || size == 0) return false;
        // For example, "-500" of a 200-byte file clips to 200 bytes, giving bytes 0 to 199. Of a
        // 1000-byte file it gives bytes 500 to 999.
        part = {size - std::min(size, static_cast<std::uint64_t>(last)), size - 1};
        return true;
    }
    if (static_cast<std::uint64_t>(first) >= size) return false;
    if (last >= 0 && last < first) return false;
    part = {static_cast<std::uint64_t>(first),
            last < 0 ? size - 1 : std::min(size - 1, static_cast<std::uint64_t>(last))};
    return true;
}

}  // namespace

RangeAnswer answer_ranges(const std::vector<AskedRange> &asked, std::uint64_t size) {
    RangeAnswer answer;
    if (asked.empty()) return answer;
    std::vector<ByteRange> parts;
    for (const AskedRange &range : asked) {
        ByteRange part;
        if (satisfiable(range, size, part)) parts.push_back(part);
    }
    if (parts.empty()) {
        answer.kind = RangeAnswer::Kind::unsatisfiable;
        return answer;
    }
    std::sort(parts.begin(), parts.end(), [](const ByteRange &a, const ByteRange &b) { return a.first < b.first; });
    ByteRange joined = parts.front();
    for (const ByteRange &part : parts) {
        // The + 1 lets touching ranges join: 0-9 and 10-19 become 0-19, while 0-9 and 11-19 leave
        // the kind as whole.
        if (part.first > joined.last + 1) return answer;  // apart: the file whole
        joined.last = std::max(joined.last, part.last);
    }
    answer.kind = RangeAnswer::Kind::range;
    answer.range = joined;
    return answer;
}

}  // namespace packsmith
