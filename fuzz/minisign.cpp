// Public keys come from the operator's command line and the launcher's own
// file; signatures come from the update server, which anyone in the middle can
// answer for. The input is a key, a signature and the signed file, separated
// by NUL bytes; each of the first two is also read from the whole input.
// Whatever parses must write back to the same values, and checking a signature
// must give a verdict that fits its key id.
#include "Finding.h"

#include "Protocol/Minisign.h"

#include <string>
#include <string_view>

namespace {

namespace minisign = protocol::minisign;

std::optional<minisign::PublicKey> key_read_twice(std::string_view text) {
    std::string why;
    const auto key = minisign::parse_public_key(text, why);
    if (!key) {
        if (why.empty()) finding("a key was refused without a reason");
        return key;
    }
    for (const std::string &written : {minisign::public_key_file(*key), minisign::public_key_base64(*key)}) {
        const auto again = minisign::parse_public_key(written, why);
        if (!again || again->id != key->id || again->key != key->key) finding("a key read, written and read changed");
    }
    return key;
}

std::optional<minisign::Signature> signature_read_twice(std::string_view text) {
    std::string why;
    const auto signature = minisign::parse_signature(text, why);
    if (!signature) {
        if (why.empty()) finding("a signature was refused without a reason");
        return signature;
    }
    const auto again = minisign::parse_signature(minisign::signature_file(*signature), why);
    if (!again || again->prehashed != signature->prehashed || again->key_id != signature->key_id ||
        again->signature != signature->signature || again->global_signature != signature->global_signature ||
        again->untrusted_comment != signature->untrusted_comment ||
        again->trusted_comment != signature->trusted_comment)
        finding("a signature read, written and read changed");
    return signature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    key_read_twice(input);
    signature_read_twice(input);

    const std::size_t first = input.find('\0');
    if (first == std::string_view::npos) return 0;
    const std::size_t second = input.find('\0', first + 1);
    if (second == std::string_view::npos) return 0;
    const auto key = key_read_twice(input.substr(0, first));
    const auto signature = signature_read_twice(input.substr(first + 1, second - first - 1));
    if (!key || !signature) return 0;
    const minisign::Verdict verdict = minisign::verify(*key, *signature, input.substr(second + 1));
    if ((verdict == minisign::Verdict::other_key) != (key->id != signature->key_id))
        finding("the verdict does not fit the key ids");
    if (*minisign::describe(verdict) == '\0') finding("a verdict without words");
    return 0;
}
