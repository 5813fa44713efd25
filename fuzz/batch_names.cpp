// download.php's name list as the protocol library reads it for packsmith serve:
// the body of a POST from anyone. The first byte picks how the rest is used:
//   0  the whole form body, as sent;
//   1  the bytes of the "files" field before percent-encoding (so that mutations
//      land in the bzip2 data itself);
//   2  a '*'-joined name list that goes through the launcher's own batch body,
//      which the server must read back as exactly those names, each at its
//      first place (a name asked again, letter case and separators aside, is
//      left out); for every other value of the first byte a decoy body comes
//      before it, and the launcher's, at the last place, is what counts.
// The next byte picks the size limit of the decompressed list.
#include "Finding.h"

#include "Protocol/Batch.h"
#include "Protocol/CaseFold.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using protocol::BatchNames;
using protocol::BatchProblem;
using protocol::batch_body;
using protocol::percent_encode;
using protocol::read_batch_names;

constexpr std::array<std::size_t, 6> limits = {0, 1, 100, 4096, 65536, 1 << 20};

bool same_name(std::string a, std::string b) {
    std::replace(a.begin(), a.end(), '/', '\\');
    std::replace(b.begin(), b.end(), '/', '\\');
    return protocol::fold_case_utf8(a) == protocol::fold_case_utf8(b);
}

// `read` is `sent` with every name that was asked before left out.
bool first_places_of(const std::vector<std::string> &read, const std::vector<std::string> &sent) {
    std::size_t next = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const bool asked_before =
            std::any_of(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const std::string &earlier) { return same_name(earlier, sent[i]); });
        if (asked_before) continue;
        if (next >= read.size() || read[next] != sent[i]) return false;
        ++next;
    }
    return next == read.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const int mode = data[0] % 3;
    const std::size_t limit = limits[data[1] % limits.size()];
    const std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);

    switch (mode) {
    case 0: {
        BatchNames batch = read_batch_names(rest, limit);
        if (batch.problem != BatchProblem::none && !batch.names.empty()) finding("names despite a problem");
        break;
    }
    case 1: {
        BatchNames batch = read_batch_names("files=" + percent_encode(rest), limit);
        if (batch.problem == BatchProblem::no_files_field) finding("the files field was not found");
        std::size_t length = 0;
        for (const std::string &name : batch.names) length += name.size() + 1;
        if (length > limit + 1) finding("a list beyond the limit was accepted");
        break;
    }
    default: {
        const bool decoy = data[0] / 3 % 2 == 1;
        BatchNames batch = read_batch_names((decoy ? batch_body("Decoy.dat.bz2") + "&" : "") + batch_body(rest), limit);
        const BatchProblem expected = rest.size() > limit ? BatchProblem::too_large : BatchProblem::none;
        if (batch.problem != expected) finding("the launcher's batch body was not read as it was meant");
        if (expected == BatchProblem::none && !first_places_of(batch.names, protocol::split_names(rest)))
            finding("the names changed on the way");
        break;
    }
    }
    return 0;
}
