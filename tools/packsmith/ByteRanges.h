#pragma once
// What of a file a Range request gets (RFC 9110, section 14): one range, the
// whole file, or nothing; never a byte twice.
#include <cstdint>
#include <utility>
#include <vector>

namespace packsmith {

struct ByteRange {
    std::uint64_t first = 0, last = 0;  // both included
};

// A range as the request names it: (first, last), -1 where one is left out
// ("N-": from N to the end; "-N": the last N bytes).
using AskedRange = std::pair<std::int64_t, std::int64_t>;

struct RangeAnswer {
    enum class Kind {
        whole,          // no Range, or one ignored: the file is sent whole (200)
        range,          // `range` alone (206)
        unsatisfiable,  // nothing asked lies in the file (416, "bytes */SIZE")
    } kind = Kind::whole;
    ByteRange range;
};

// The unsatisfiable ranges of a set are left out, and ranges that overlap or
// touch are one. What is then one range is sent as such; a set of several
// apart is ignored (the standard allows it): a launcher resumes with one range,
// and parts of a multipart answer would each cost the server a header.
RangeAnswer answer_ranges(const std::vector<AskedRange> &asked, std::uint64_t size);

}  // namespace packsmith
