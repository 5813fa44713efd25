#pragma once
// An open file, closed when its handle ends: how the engine reads and writes
// files without holding the system's own descriptors. Failures leave errno set
// (the Windows side maps its errors onto the same numbers), so that the player
// is told the cause as on every platform.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle &&other) noexcept;
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    // Whether a file is open.
    explicit operator bool() const { return native_ >= 0; }

    // Up to `size` bytes from the current place: 0 at the end, -1 on failure.
    std::int64_t read(void *data, std::size_t size);
    // Up to `size` bytes from `offset`, the current place unchanged.
    std::int64_t read_at(void *data, std::size_t size, std::uint64_t offset);
    // The whole buffer at the current place; false when fewer bytes were written
    // (`written` tells how many were).
    bool write_all(const void *data, std::size_t size, std::size_t *written = nullptr);
    // The size in bytes, or -1.
    std::int64_t size() const;
    // Moves the current place to the end; the size there, or -1.
    std::int64_t seek_end();
    // Gives the file the permission bits `mode` (07777). 0 or errno.
    int set_mode(unsigned mode);
    // Takes `size` bytes on the disk for the file now, so that a full disk is
    // told before anything is written. 0 or errno.
    int reserve(std::uint64_t size);
    // Waits until the file's bytes (and what reading them back needs) are on
    // the disk. 0 or errno. On Windows the system's cache is trusted as before:
    // a flush there costs a write-through of the whole volume's cache.
    int flush_data();
    // Closes the file now. 0 or errno (a write the system deferred may fail here).
    int close();

    // For the platform's own code only: the system's handle, taken over.
    static FileHandle adopt(std::intptr_t native) { return FileHandle(native); }
    std::intptr_t native() const { return native_; }

private:
    explicit FileHandle(std::intptr_t native) : native_(native) {}
    std::intptr_t native_ = -1;
};

// A file's first bytes seen in memory for as long as the view lives.
class MappedView {
public:
    // The first `size` bytes of `file`, for reading, or for writing through to
    // the file (open for reading and writing, and at least `size` long);
    // nullptr with errno set on failure. A size of 0 maps nothing.
    static std::unique_ptr<MappedView> of(const FileHandle &file, std::size_t size, bool writable);
    ~MappedView();
    MappedView(const MappedView &) = delete;
    MappedView &operator=(const MappedView &) = delete;

    char *data() const { return data_; }
    std::size_t size() const { return size_; }
    // Writes the first `length` bytes changed through the view to the disk. 0 or errno.
    int flush(std::size_t length);

private:
    MappedView(char *data, std::size_t size) : data_(data), size_(size) {}
    char *data_;
    std::size_t size_;
};

}  // namespace platform
