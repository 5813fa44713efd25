#pragma once
// Signed lists in minisign's formats, so that operators can use the keys and the
// tool they may know already: Ed25519 keys, and signature files whose "ED"
// signature covers the BLAKE2b-512 digest of the signed file ("Ed", the older
// kind, covers the file itself), plus a global signature over that signature
// and the trusted comment. The launcher verifies with libcrypto alone;
// packsmith writes keys and signatures through the same definitions.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol::minisign {

using KeyId = std::array<std::uint8_t, 8>;
using PublicKeyBytes = std::array<std::uint8_t, 32>;
using SignatureBytes = std::array<std::uint8_t, 64>;

struct PublicKey {
    KeyId id{};
    PublicKeyBytes key{};
};

struct Signature {
    bool prehashed = true;  // "ED": signs BLAKE2b-512(file); "Ed": signs the file
    KeyId key_id{};
    SignatureBytes signature{};
    std::string untrusted_comment;
    std::string trusted_comment;  // the text after "trusted comment: "
    SignatureBytes global_signature{};
};

// A key as its file holds it (an "untrusted comment:" line, then the base64
// line) or the base64 line alone, as an operator pastes it. nullopt with the
// reason in `why`.
std::optional<PublicKey> parse_public_key(std::string_view text, std::string &why);
// The file's text: the comment line (with the key id) and the base64 line.
std::string public_key_file(const PublicKey &key);
// The base64 line alone.
std::string public_key_base64(const PublicKey &key);

std::optional<Signature> parse_signature(std::string_view text, std::string &why);
std::string signature_file(const Signature &signature);

// The key id as minisign prints it: 16 upper-case hexadecimal digits of the
// little-endian number.
std::string key_id_text(const KeyId &id);

// What the signature's global part signs: the signature, then the trusted comment.
std::string global_message(const Signature &signature);

enum class Verdict {
    valid,
    other_key,         // made by a key with another id
    bad_signature,     // the file is not what was signed
    bad_global,        // the trusted comment is not what was signed
};
// A signed file as a check needs it: its BLAKE2b-512, which an "ED" signature
// covers and which can be taken as the bytes arrive, and the bytes themselves
// only for an "Ed" signature (without them such a signature does not match).
struct SignedFile {
    std::array<std::uint8_t, 64> prehash{};
    std::optional<std::string_view> bytes;
    static SignedFile whole(std::string_view bytes);
};
// Checks `signature` of the file with `key`.
Verdict verify(const PublicKey &key, const Signature &signature, const SignedFile &file);
inline Verdict verify(const PublicKey &key, const Signature &signature, std::string_view message) {
    return verify(key, signature, SignedFile::whole(message));
}
const char *describe(Verdict verdict);

// BLAKE2b-512 of `message`, what an "ED" signature covers.
std::array<std::uint8_t, 64> blake2b_512(std::string_view message);

// Base64 as minisign writes it (standard alphabet, padded); nullopt for
// anything else, including characters outside the alphabet.
std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace protocol::minisign
