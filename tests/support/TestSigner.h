#pragma once
// An Ed25519 key made for a test, signing files as minisign does ("ED": over the
// BLAKE2b-512 digest), with whatever trusted comment the test needs.
#include "Protocol/Minisign.h"

#include <memory>
#include <string>
#include <string_view>

class TestSigner {
public:
    TestSigner();
    ~TestSigner();
    TestSigner(const TestSigner &) = delete;
    TestSigner &operator=(const TestSigner &) = delete;

    const protocol::minisign::PublicKey &public_key() const { return public_key_; }
    // The text of a signature file for `message`.
    std::string sign(std::string_view message, const std::string &trusted_comment) const;
    // The same in the older form ("Ed", `minisign -l`): over the message itself.
    std::string sign_whole(std::string_view message, const std::string &trusted_comment) const;
    // Its parts, for a test that takes them apart.
    protocol::minisign::Signature signature(std::string_view message, const std::string &trusted_comment) const;
    protocol::minisign::SignatureBytes raw_sign(std::string_view message) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
    protocol::minisign::PublicKey public_key_;
};
