/*
 * Reads and writes minisign secret key files and signs with the key. The layout offsets below
 * define the decoded blob. read checks the tags, bounds the scrypt limits, unlocks the sealed part
 * in place by XOR with the passphrase's stream, then checks the checksum and that the seed derives
 * the stored public half; file_text builds the same layout in reverse. Copies of secret bytes are
 * wiped with sodium_memzero or held in Wiped.
 */
#include "SecretKey.h"

#include <sodium.h>

#include <cstring>
#include <stdexcept>

namespace packsmith {

namespace signing {

namespace {

namespace minisign = protocol::minisign;

// Each tag is two bytes, compared at offsets 0, 2 and 4; only their first two bytes are used, and
// no_kdf has no terminator, so it is always wrapped as a two-byte string_view.
constexpr char signature_algorithm[] = "Ed";
constexpr char scrypt_algorithm[] = "Sc";
constexpr char no_kdf[] = {0, 0};
constexpr char checksum_algorithm[] = "B2";

constexpr std::size_t salt_size = crypto_pwhash_scryptsalsa208sha256_SALTBYTES;
// After the three two-byte tags: 2 + 2 + 2 = 6.
constexpr std::size_t salt_at = 6;
constexpr std::size_t opslimit_at = salt_at + salt_size;
constexpr std::size_t memlimit_at = opslimit_at + 8;
// 6 + 32 salt + 8 opslimit + 8 memlimit = 54.
constexpr std::size_t sealed_at = memlimit_at + 8;
constexpr std::size_t id_size = sizeof(minisign::KeyId);
constexpr std::size_t secret_size = crypto_sign_SECRETKEYBYTES;
constexpr std::size_t checksum_size = crypto_generichash_BYTES;
// Key id, secret key and checksum: what the passphrase's stream covers.
constexpr std::size_t sealed_size = id_size + secret_size + checksum_size;
constexpr std::size_t blob_size = sealed_at + sealed_size;

// The layout and the 64-byte std::array used for the secret depend on these sizes.
static_assert(secret_size == 64 && checksum_size == 32 && salt_size == 32);

// A key file that asks scrypt for more than this is damaged or hostile: the
// limits that keys are written with are 1 GiB and 2^25 operations.
constexpr std::uint64_t most_memory = std::uint64_t{4} << 30;
constexpr std::uint64_t most_operations = std::uint64_t{1} << 30;

// Secret bytes in a string, wiped when it goes.
struct Wiped {
    std::string text;
    explicit Wiped(std::string bytes) : text(std::move(bytes)) {}
    ~Wiped() { sodium_memzero(text.data(), text.size()); }
    Wiped(const Wiped &) = delete;
    Wiped &operator=(const Wiped &) = delete;
};

void start_sodium() {
    // sodium_init returns 1 when already started, so calling this before every use is harmless;
    // only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
}

std::array<std::uint8_t, checksum_size> checksum(const minisign::KeyId &id, const std::array<std::uint8_t, 64> &secret) {
    // "Ed" + key id + 64-byte secret key, as the checksum covers.
    std::array<std::uint8_t, 2 + id_size + secret_size> input{};
    std::memcpy(input.data(), signature_algorithm, 2);
    std::memcpy(input.data() + 2, id.data(), id_size);
    std::memcpy(input.data() + 2 + id_size, secret.data(), secret_size);
    std::array<std::uint8_t, checksum_size> sum{};
    // Unkeyed BLAKE2b with a 32-byte output.
    crypto_generichash(sum.data(), sum.size(), input.data(), input.size(), nullptr, 0);
    sodium_memzero(input.data(), input.size());
    return sum;
}

void append_le64(std::string &out, std::uint64_t value) {
    // Little-endian: 0x0102 is written as 02 01 followed by six zero bytes.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t le64_at(const std::string &bytes, std::size_t at) {
    std::uint64_t value = 0;
    // Reading from the highest byte down turns 02 01 00… back into 0x0102; the caller has already
    // checked the blob's length, so offsets 38 and 46 plus 8 stay inside it.
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// XORs the sealed part of a key file with the passphrase's scrypt stream, which
// both locks and unlocks it.
void apply_passphrase(std::uint8_t *sealed, const std::string &passphrase, const std::uint8_t *salt,
                      std::uint64_t operations, std::uint64_t memory) {
    std::array<std::uint8_t, sealed_size> stream{};
    // The stream is exactly sealed_size long, and the same passphrase, salt and limits always give
    // the same stream, so XORing twice restores the original.
    if (crypto_pwhash_scryptsalsa208sha256(stream.data(), stream.size(), passphrase.data(), passphrase.size(), salt,
                                           operations, memory) != 0)
        throw std::runtime_error("scrypt could not run: it needs " + std::to_string(memory >> 20) + " MiB of memory");
    for (std::size_t i = 0; i < sealed_size; ++i) sealed[i] ^= stream[i];
    sodium_memzero(stream.data(), stream.size());
}

// The base64 line of a key file: the first line that is neither blank nor a comment.
std::string_view key_line(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.empty() && !line.starts_with("untrusted comment:")) return line;
        // A last line without '\n' ends the scan.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    // Only blank or comment lines: the empty line fails decoding or the size check in the callers.
    return {};
}

}  // namespace

// The source is wiped so the secret lives only in the new object.
SecretKey::SecretKey(SecretKey &&other) noexcept : public_(other.public_), secret_(other.secret_) {
    sodium_memzero(other.secret_.data(), other.secret_.size());
}

SecretKey::~SecretKey() { sodium_memzero(secret_.data(), secret_.size()); }

SecretKey SecretKey::generate() {
    start_sodium();
    SecretKey key;
    // Fills secret_ as seed followed by public key, matching what read later verifies.
    crypto_sign_keypair(key.public_.key.data(), key.secret_.data());
    // The key id is random and independent of the key pair.
    randombytes_buf(key.public_.id.data(), key.public_.id.size());
    return key;
}

bool looks_like_secret_key(std::string_view text) {
    std::optional<std::string> decoded = minisign::base64_decode(key_line(text));
    // The length is checked first, so the tag comparisons never read past the end.
    if (!decoded || decoded->size() != blob_size) return false;
    Wiped blob(std::move(*decoded));
    const std::string &bytes = blob.text;
    // Only the three tags are checked; no passphrase is asked and no checksum verified.
    return bytes.compare(0, 2, signature_algorithm) == 0 &&
           (bytes.compare(2, 2, scrypt_algorithm) == 0 || bytes.compare(2, 2, std::string_view(no_kdf, 2)) == 0) &&
           bytes.compare(4, 2, checksum_algorithm) == 0;
}

SecretKey SecretKey::read(std::string_view text, const std::function<std::string()> &ask_passphrase) {
    start_sodium();
    std::optional<std::string> decoded = minisign::base64_decode(key_line(text));
    if (!decoded || decoded->size() != blob_size) throw std::runtime_error("not a minisign secret key");
    Wiped blob(std::move(*decoded));
    std::string &bytes = blob.text;
    if (bytes.compare(0, 2, signature_algorithm) != 0) throw std::runtime_error("not an Ed25519 secret key");
    // "Sc" means locked; anything else must be the two zero bytes of an unlocked key.
    const bool encrypted = bytes.compare(2, 2, scrypt_algorithm) == 0;
    if (!encrypted && bytes.compare(2, 2, std::string_view(no_kdf, 2)) != 0)
        throw std::runtime_error("a secret key locked in a way other than minisign's scrypt");
    if (bytes.compare(4, 2, checksum_algorithm) != 0)
        throw std::runtime_error("a secret key with a checksum other than minisign's BLAKE2b");

    // The sealed part is unlocked in place inside blob, so it is wiped with blob.
    auto *sealed = reinterpret_cast<std::uint8_t *>(bytes.data() + sealed_at);
    if (encrypted) {
        const std::uint64_t operations = le64_at(bytes, opslimit_at), memory = le64_at(bytes, memlimit_at);
        // The limits are checked before asking for a passphrase, so a bad file neither prompts nor
        // makes scrypt allocate.
        if (operations > most_operations || memory > most_memory)
            throw std::runtime_error("a damaged secret key: it asks scrypt for " + std::to_string(memory >> 20) +
                                     " MiB and " + std::to_string(operations) + " operations");
        Wiped passphrase(ask_passphrase());
        apply_passphrase(sealed, passphrase.text, reinterpret_cast<const std::uint8_t *>(bytes.data() + salt_at),
                         operations, memory);
    }

    SecretKey key;
    // The unlocked sealed part is key id first, then secret key, then checksum.
    std::memcpy(key.public_.id.data(), sealed, id_size);
    std::memcpy(key.secret_.data(), sealed + id_size, secret_size);
    const std::uint8_t *stored_sum = sealed + id_size + secret_size;
    // A wrong passphrase unlocks to different bytes, so the checksum cannot match; sodium_memcmp
    // compares in constant time.
    if (sodium_memcmp(checksum(key.public_.id, key.secret_).data(), stored_sum, checksum_size) != 0) {
        if (encrypted) throw std::runtime_error("wrong passphrase, or a damaged secret key: its checksum does not match");
        // minisign -W leaves the checksum of a key without a passphrase zero.
        if (!sodium_is_zero(stored_sum, checksum_size))
            throw std::runtime_error("a damaged secret key: its checksum does not match");
    }
    // The secret key ends with its public key: the seed must give that very key,
    // which also catches damage that a zero checksum cannot.
    std::array<std::uint8_t, secret_size> derived{};
    // The first 32 bytes of secret_ are the seed; this rewrites public_.key from the seed, so the
    // public key never comes from the file unchecked.
    crypto_sign_seed_keypair(key.public_.key.data(), derived.data(), key.secret_.data());
    // The seed halves are equal by construction, so this compares the stored public half with the
    // derived one.
    const bool halves_match = sodium_memcmp(derived.data(), key.secret_.data(), secret_size) == 0;
    sodium_memzero(derived.data(), derived.size());
    if (!halves_match) throw std::runtime_error("a damaged secret key: its secret and public halves do not match");
    return key;
}

std::string SecretKey::file_text(const std::optional<std::string> &passphrase) const {
    // Six bytes of tags: "Ed", the KDF tag, "B2".
    std::string header(signature_algorithm);
    header.append(passphrase ? std::string_view(scrypt_algorithm) : std::string_view(no_kdf, 2));
    header.append(checksum_algorithm);
    std::array<std::uint8_t, salt_size> salt{};
    // Without a passphrase salt and limits stay zero, as minisign -W writes them.
    const std::uint64_t operations = passphrase ? crypto_pwhash_scryptsalsa208sha256_OPSLIMIT_SENSITIVE : 0;
    const std::uint64_t memory = passphrase ? crypto_pwhash_scryptsalsa208sha256_MEMLIMIT_SENSITIVE : 0;
    // A fresh salt on each call, so one key and passphrase give different files.
    if (passphrase) randombytes_buf(salt.data(), salt.size());
    header.append(reinterpret_cast<const char *>(salt.data()), salt.size());
    append_le64(header, operations);
    append_le64(header, memory);

    std::array<std::uint8_t, sealed_size> sealed{};
    std::memcpy(sealed.data(), public_.id.data(), id_size);
    std::memcpy(sealed.data() + id_size, secret_.data(), secret_size);
    // The checksum is over the unlocked values, which read recomputes after unlocking.
    const auto sum = checksum(public_.id, secret_);
    std::memcpy(sealed.data() + id_size + secret_size, sum.data(), checksum_size);
    if (passphrase) apply_passphrase(sealed.data(), *passphrase, salt.data(), operations, memory);

    Wiped blob(header + std::string(reinterpret_cast<const char *>(sealed.data()), sealed.size()));
    sodium_memzero(sealed.data(), sealed.size());
    // minisign's own comment for an unencrypted key says "encrypted" too; both
    // tools ignore the comment, so it may tell the truth.
    const char *comment = passphrase ? "untrusted comment: minisign encrypted secret key\n"
                                     : "untrusted comment: minisign secret key\n";
    // The comment line comes first; key_line skips it on reading.
    return comment + minisign::base64_encode(blob.text) + "\n";
}

minisign::SignatureBytes SecretKey::sign_bytes(std::string_view message) const {
    minisign::SignatureBytes signature{};
    // A 64-byte detached Ed25519 signature.
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char *>(message.data()),
                         message.size(), secret_.data());
    return signature;
}

minisign::Signature SecretKey::sign(std::string_view content, std::string untrusted_comment,
                                    std::string trusted_comment) const {
    minisign::Signature signature;
    // Prehashed marks the signature as covering the content's BLAKE2b-512 digest, not the content
    // itself.
    signature.prehashed = true;
    signature.key_id = public_.id;
    const auto digest = minisign::blake2b_512(content);
    signature.signature = sign_bytes(std::string_view(reinterpret_cast<const char *>(digest.data()), digest.size()));
    signature.untrusted_comment = std::move(untrusted_comment);
    signature.trusted_comment = std::move(trusted_comment);
    // Must come after signature and trusted_comment are set, since the global message is built
    // from the filled signature.
    signature.global_signature = sign_bytes(minisign::global_message(signature));
    return signature;
}

}  // namespace signing

}  // namespace packsmith
