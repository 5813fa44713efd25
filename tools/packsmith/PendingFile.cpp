/*
 * Holds a temporary path and the name it becomes on commit; until then the destructor removes the
 * temporary.
 */
#include "PendingFile.h"

#include <utility>

namespace packsmith {

PendingFile::PendingFile(std::filesystem::path temporary, std::filesystem::path target)
    : temporary_(std::move(temporary)), target_(std::move(target)) {}

PendingFile::PendingFile(PendingFile &&other) noexcept
    : temporary_(std::exchange(other.temporary_, {})), target_(std::move(other.target_)) {}

PendingFile::~PendingFile() {
    // An empty path means committed or moved from: nothing to remove.
    if (temporary_.empty()) return;
    std::error_code ignored;
    // Errors are ignored because a destructor must not throw.
    std::filesystem::remove(temporary_, ignored);
}

void PendingFile::commit() {
    // Throws on failure with temporary_ still set, so the destructor then removes the temporary.
    std::filesystem::rename(temporary_, target_);
    temporary_.clear();
}

void PendingFile::take_time_of(const PendingFile &other) {
    // Throws when either temporary is already gone.
    std::filesystem::last_write_time(temporary_, std::filesystem::last_write_time(other.temporary_));
}

}  // namespace packsmith
