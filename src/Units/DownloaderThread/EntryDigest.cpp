/*
 * Hashes a file's bytes with one hasher picked at construction (SHA-256 when the list entry
 * carries that digest, MD5 otherwise), then compares the finished digest with the entry's listed
 * value.
 */
#include "EntryDigest.h"

namespace engine {

EntryDigest::EntryDigest(const File &entry) : listed_sha256_(entry.sha256), listed_md5_(entry.hash) {
    if (listed_sha256_)
        sha256_ = std::make_unique<protocol::Sha256Hasher>();
    else
        md5_ = std::make_unique<protocol::Md5Hasher>();
}

EntryDigest::~EntryDigest() = default;

void EntryDigest::update(const void *data, std::size_t size) {
    if (sha256_)
        sha256_->update(data, size);
    else
        md5_->update(data, size);
}

bool EntryDigest::matches() { return sha256_ ? sha256_->finish() == *listed_sha256_ : md5_->finish() == listed_md5_; }

}  // namespace engine
