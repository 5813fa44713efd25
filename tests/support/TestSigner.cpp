/*
 * Makes a fresh Ed25519 key through OpenSSL and builds minisign signatures with it. signature()
 * signs the BLAKE2b-512 digest of the message and then the global message, sign() writes that as a
 * file, and sign_whole() redoes both signatures over the message itself.
 */
#include "TestSigner.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

struct TestSigner::Key {
    EVP_PKEY *pkey = nullptr;
    // EVP_PKEY_free does nothing on null, so a failed keygen needs no special case.
    ~Key() { EVP_PKEY_free(pkey); }
};

TestSigner::TestSigner() : key_(std::make_unique<Key>()) {
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    const bool made = context && EVP_PKEY_keygen_init(context) == 1 && EVP_PKEY_keygen(context, &key_->pkey) == 1;
    EVP_PKEY_CTX_free(context);
    // size goes in as the buffer's length and comes back as the key's length.
    std::size_t size = public_key_.key.size();
    if (!made || EVP_PKEY_get_raw_public_key(key_->pkey, public_key_.key.data(), &size) != 1 ||
        RAND_bytes(public_key_.id.data(), static_cast<int>(public_key_.id.size())) != 1)
        throw std::runtime_error("cannot make an Ed25519 key");
}

TestSigner::~TestSigner() = default;

protocol::minisign::SignatureBytes TestSigner::raw_sign(std::string_view message) const {
    protocol::minisign::SignatureBytes signature{};
    std::size_t size = signature.size();
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // Ed25519 signs in one pass, so no digest is given to init.
    const bool signed_ok = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_->pkey) == 1 &&
                           EVP_DigestSign(context, signature.data(), &size,
                                          reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
    EVP_MD_CTX_free(context);
    if (!signed_ok) throw std::runtime_error("cannot sign");
    return signature;
}

protocol::minisign::Signature TestSigner::signature(std::string_view message, const std::string &trusted_comment) const {
    protocol::minisign::Signature signature;
    signature.prehashed = true;
    signature.key_id = public_key_.id;
    const auto digest = protocol::minisign::blake2b_512(message);
    signature.signature = raw_sign(std::string_view(reinterpret_cast<const char *>(digest.data()), digest.size()));
    signature.untrusted_comment = "signature from a test key";
    signature.trusted_comment = trusted_comment;
    // Signed last because the global message is built from the signature and the trusted comment
    // set above.
    signature.global_signature = raw_sign(protocol::minisign::global_message(signature));
    return signature;
}

std::string TestSigner::sign(std::string_view message, const std::string &trusted_comment) const {
    return protocol::minisign::signature_file(signature(message, trusted_comment));
}

std::string TestSigner::sign_whole(std::string_view message, const std::string &trusted_comment) const {
    protocol::minisign::Signature older = signature(message, trusted_comment);
    older.prehashed = false;
    older.signature = raw_sign(message);
    // Signed again because the signature it covers was replaced.
    older.global_signature = raw_sign(protocol::minisign::global_message(older));
    return protocol::minisign::signature_file(older);
}
