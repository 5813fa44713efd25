/*
 * Gives FileHandle single ownership: the destructor closes it, and a move takes the handle and
 * leaves -1 in the source, which then reads as closed.
 */
#include "FileHandle.h"

#include <utility>

namespace platform {

FileHandle::~FileHandle() { close(); }

FileHandle::FileHandle(FileHandle &&other) noexcept : native_(std::exchange(other.native_, -1)) {}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept {
    if (this != &other) {
        close();
        native_ = std::exchange(other.native_, -1);
    }
    return *this;
}

}  // namespace platform
