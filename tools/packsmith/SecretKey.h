#pragma once
// The operator's signing key in minisign's secret key format, so that a key made
// by `packsmith keygen` signs with `minisign -S` and a key made by `minisign -G`
// signs lists with `packsmith publish --sign`.
//
// The file holds, in base64 after its comment line: "Ed", the KDF ("Sc" for
// scrypt, two zero bytes for none), "B2", the KDF's salt, opslimit and memlimit,
// then key id, Ed25519 secret key and a BLAKE2b-256 checksum of "Ed" + id +
// secret key, those three XORed with the scrypt stream of the passphrase.
#include "Protocol/Minisign.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace packsmith {

namespace signing {

// Whether `text` is a minisign secret key file, locked or not (its base64 line
// holds "Ed", a key derivation minisign knows and "B2", at a secret key's length).
bool looks_like_secret_key(std::string_view text);

class SecretKey {
public:
    // A new key pair with a random key id.
    static SecretKey generate();
    // Reads a secret key file's text. `ask_passphrase` is called only for an
    // encrypted key. Throws std::runtime_error saying what is wrong: not a key,
    // a wrong passphrase (which shows as a checksum that does not match), or a
    // key whose parts do not belong together.
    static SecretKey read(std::string_view text, const std::function<std::string()> &ask_passphrase);

    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;
    SecretKey(SecretKey &&other) noexcept;
    SecretKey &operator=(SecretKey &&) = delete;
    ~SecretKey();  // wipes the secret

    const protocol::minisign::PublicKey &public_key() const { return public_; }

    // The secret key file's text: encrypted with the passphrase (scrypt with
    // libsodium's "sensitive" limits, about 1 GiB and a few seconds), or
    // unencrypted without one.
    std::string file_text(const std::optional<std::string> &passphrase) const;

    // A minisign signature of `content` ("ED": the signature covers its
    // BLAKE2b-512 digest) with its trusted comment signed as well.
    protocol::minisign::Signature sign(std::string_view content, std::string untrusted_comment,
                                       std::string trusted_comment) const;

private:
    SecretKey() = default;
    protocol::minisign::SignatureBytes sign_bytes(std::string_view message) const;

    protocol::minisign::PublicKey public_;
    std::array<std::uint8_t, 64> secret_{};  // libsodium's layout: seed, then public key
};

}  // namespace signing

}  // namespace packsmith
