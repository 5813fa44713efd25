/*
 * Reads and writes minisign public key and signature files, and checks a signature against a file.
 * Parsing splits the text with lines_of, takes the base64 line, checks and decodes it strictly
 * with base64_decode, then copies fixed-size fields out of the blob after its two-byte algorithm
 * tag. The writers build the same blobs back, in the same order. verify compares key ids, then
 * checks the file signature over either the BLAKE2b-512 prehash or the raw bytes, then checks the
 * global signature over global_message. Hashing, base64 and Ed25519 all go through CryptoBackend.
 */
#include "Protocol/Minisign.h"

#include "Protocol/CryptoBackend.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace protocol::minisign {

namespace {

constexpr char untrusted_prefix[] = "untrusted comment: ";
constexpr char trusted_prefix[] = "trusted comment: ";
constexpr char key_algorithm[] = "Ed";
constexpr char prehashed_algorithm[] = "ED";
// Each blob is the two-letter algorithm tag, the key id, then the key or the signature: 2 + 8 + 32
// = 42 bytes for a key, 2 + 8 + 64 = 74 for a signature.
constexpr std::size_t key_blob_size = 2 + sizeof(KeyId) + sizeof(PublicKeyBytes);
constexpr std::size_t signature_blob_size = 2 + sizeof(KeyId) + sizeof(SignatureBytes);

// The lines of a small text file: "\n" or "\r\n" ends a line; a last line
// without one counts too.
std::vector<std::string_view> lines_of(std::string_view text) {
    // For "a\r\nb\n" the lines are "a" and "b": nothing follows the last "\n", so no empty line is
    // added at the end. "\n\n" gives two empty lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The caller must have checked that `from` holds at least at + N bytes; every call here comes
// after a size check on the decoded blob.
template <std::size_t N> void copy_out(std::array<std::uint8_t, N> &to, const std::string &from, std::size_t at) {
    std::memcpy(to.data(), from.data() + at, N);
}

}  // namespace

std::string base64_encode(std::string_view bytes) { return crypto::base64_encode(bytes); }

std::optional<std::string> base64_decode(std::string_view text) {
    // Decoders differ in what they let pass (blanks, padding in the middle):
    // the text is checked strictly here, then decoded.
    if (text.empty() || text.size() % 4 != 0 || text.size() > (1u << 20)) return std::nullopt;
    // '=' is counted only in the last two places, and any character after one fails, so "QQ=="
    // passes while "Q=Q=" and "QQ=Q" do not.
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '/';
        if (c == '=' && i + 2 >= text.size()) {
            ++padding;
            continue;
        }
        if (!letter || padding) return std::nullopt;
    }
    std::optional<std::string> bytes = crypto::base64_decode_checked(text);
    // The decoded length must agree with the padding: "QQ==" must give 4 / 4 * 3 - 2 = 1 byte.
    if (!bytes || bytes->size() != text.size() / 4 * 3 - padding) return std::nullopt;
    return bytes;
}

std::array<std::uint8_t, 64> blake2b_512(std::string_view message) {
    crypto::Blake2b512 hasher;
    hasher.update(message);
    return hasher.finish();
}

SignedFile SignedFile::whole(std::string_view bytes) { return SignedFile{blake2b_512(bytes), bytes}; }

std::string key_id_text(const KeyId &id) {
    std::string text;
    char digits[3];
    // Bytes go from the last to the first, so an id stored as 01 02 ... 08 prints as
    // "0807060504030201".
    for (std::size_t i = id.size(); i-- > 0;) {
        std::snprintf(digits, sizeof digits, "%02X", id[i]);
        text += digits;
    }
    return text;
}

std::optional<PublicKey> parse_public_key(std::string_view text, std::string &why) {
    std::string_view line;
    // The first non-blank line that is not an untrusted comment is taken as the key; if there is
    // none, `line` stays empty and base64_decode refuses it.
    for (std::string_view candidate : lines_of(text)) {
        candidate = trimmed(candidate);
        if (candidate.empty() || candidate.starts_with("untrusted comment:")) continue;
        line = candidate;
        break;
    }
    const std::optional<std::string> blob = base64_decode(line);
    if (!blob || blob->size() != key_blob_size) {
        why = "not a minisign public key";
        return std::nullopt;
    }
    // A blob of the right size that carries any other tag, "ED" included, is refused here.
    if (blob->compare(0, 2, key_algorithm) != 0) {
        why = "not an Ed25519 key";
        return std::nullopt;
    }
    PublicKey key;
    copy_out(key.id, *blob, 2);
    copy_out(key.key, *blob, 2 + key.id.size());
    return key;
}

std::string public_key_base64(const PublicKey &key) {
    std::string blob(key_algorithm);
    blob.append(reinterpret_cast<const char *>(key.id.data()), key.id.size());
    blob.append(reinterpret_cast<const char *>(key.key.data()), key.key.size());
    return base64_encode(blob);
}

std::string public_key_file(const PublicKey &key) {
    return std::string(untrusted_prefix) + "minisign public key " + key_id_text(key.id) + "\n" +
           public_key_base64(key) + "\n";
}

std::optional<Signature> parse_signature(std::string_view text, std::string &why) {
    const std::vector<std::string_view> lines = lines_of(text);
    // The four lines are fixed: untrusted comment, signature blob, trusted comment, global
    // signature. Anything after the fourth line is ignored.
    if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
        why = "not a minisign signature";
        return std::nullopt;
    }
    const std::optional<std::string> blob = base64_decode(trimmed(lines[1]));
    const std::optional<std::string> global = base64_decode(trimmed(lines[3]));
    if (!blob || blob->size() != signature_blob_size || !global || global->size() != sizeof(SignatureBytes)) {
        why = "a damaged minisign signature";
        return std::nullopt;
    }
    Signature signature;
    // The tag decides what the file signature covers, and verify reads that from `prehashed`.
    if (blob->compare(0, 2, prehashed_algorithm) == 0) {
        signature.prehashed = true;
    } else if (blob->compare(0, 2, key_algorithm) == 0) {
        signature.prehashed = false;
    } else {
        why = "a signature of an unknown kind";
        return std::nullopt;
    }
    copy_out(signature.key_id, *blob, 2);
    copy_out(signature.signature, *blob, 2 + signature.key_id.size());
    copy_out(signature.global_signature, *global, 0);
    // sizeof counts the prefix's terminating NUL, hence the - 1.
    signature.untrusted_comment = std::string(lines[0].substr(sizeof untrusted_prefix - 1));
    signature.trusted_comment = std::string(lines[2].substr(sizeof trusted_prefix - 1));
    return signature;
}

std::string signature_file(const Signature &signature) {
    std::string blob(signature.prehashed ? prehashed_algorithm : key_algorithm);
    blob.append(reinterpret_cast<const char *>(signature.key_id.data()), signature.key_id.size());
    blob.append(reinterpret_cast<const char *>(signature.signature.data()), signature.signature.size());
    const std::string global(reinterpret_cast<const char *>(signature.global_signature.data()),
                             signature.global_signature.size());
    // Writes the layout parse_signature reads back, with each line ended by "\n".
    return std::string(untrusted_prefix) + signature.untrusted_comment + "\n" + base64_encode(blob) + "\n" +
           trusted_prefix + signature.trusted_comment + "\n" + base64_encode(global) + "\n";
}

std::string global_message(const Signature &signature) {
    // The 64 signature bytes, then the comment text with nothing between them, so a change to
    // either one changes what the global signature must match.
    std::string message(reinterpret_cast<const char *>(signature.signature.data()), signature.signature.size());
    return message + signature.trusted_comment;
}

Verdict verify(const PublicKey &key, const Signature &signature, const SignedFile &file) {
    // Checks run in order and the first failure becomes the verdict: a key mismatch is reported
    // before any Ed25519 work is done.
    if (key.id != signature.key_id) return Verdict::other_key;
    bool signed_ok = false;
    if (signature.prehashed) {
        signed_ok = crypto::ed25519_verify(
            key.key, signature.signature,
            std::string_view(reinterpret_cast<const char *>(file.prehash.data()), file.prehash.size()));
    } else if (file.bytes) {
        signed_ok = crypto::ed25519_verify(key.key, signature.signature, *file.bytes);
    }
    if (!signed_ok) return Verdict::bad_signature;
    if (!crypto::ed25519_verify(key.key, signature.global_signature, global_message(signature)))
        return Verdict::bad_global;
    return Verdict::valid;
}

const char *describe(Verdict verdict) {
    switch (verdict) {
    case Verdict::valid: return "the signature is valid";
    case Verdict::other_key: return "the signature was made by another key";
    case Verdict::bad_signature: return "the signature does not match the file";
    case Verdict::bad_global: return "the signature's trusted comment was changed";
    }
    // Reached only for a value outside the enum's four.
    return "";
}

}  // namespace protocol::minisign
