#pragma once
// The digest a file is judged by: the strongest its list entry carries, SHA-256
// where the list gives one, MD5 otherwise, and only that one. MD5 alone would let
// a file with a forged MD5 twin pass; both would hash every byte twice for no
// more certainty than the stronger gives.
#include "File.h"

#include <cstddef>
#include <memory>

namespace engine {

class EntryDigest {
public:
    explicit EntryDigest(const File &entry);
    ~EntryDigest();
    EntryDigest(const EntryDigest &) = delete;
    EntryDigest &operator=(const EntryDigest &) = delete;

    void update(const void *data, std::size_t size);
    // Whether everything given so far is the entry's file; starts afresh.
    bool matches();

private:
    std::optional<protocol::Sha256> listed_sha256_;
    Md5 listed_md5_;
    std::unique_ptr<protocol::Sha256Hasher> sha256_;
    std::unique_ptr<protocol::Md5Hasher> md5_;
};

}  // namespace engine
