#pragma once
// The bytes of one published file: its digest, and its objects (the file
// compressed in a codec of the protocol's table). Files are streamed in
// blocks, never held whole, since a client folder may hold files of several
// gigabytes; one reading feeds every object being written.
#include "Protocol/Codec.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace packsmith {

struct FileDigest {
    std::string md5;     // 32 lower-case hex digits
    std::string sha256;  // 64 lower-case hex digits, for launchers that check signed lists
    std::uint64_t size = 0;
};

// Told the size of each block as it is read, so that progress moves within big files.
using BytesRead = std::function<void(std::size_t)>;

FileDigest digest_file(const std::filesystem::path &source, const BytesRead &on_read = {});

// Where one reading of a file writes, by codec; an empty path: that object is not written.
struct ObjectTargets {
    std::array<std::filesystem::path, protocol::codec_count> paths;
    std::filesystem::path &operator[](protocol::Codec codec) { return paths[protocol::index_of(codec)]; }
    const std::filesystem::path &operator[](protocol::Codec codec) const { return paths[protocol::index_of(codec)]; }
    bool empty() const {
        for (const std::filesystem::path &path : paths)
            if (!path.empty()) return false;
        return true;
    }
};

struct WrittenObjects {
    FileDigest digest;             // of the bytes that went in
    protocol::ObjectSizes sizes;  // of the objects written
};

// Compresses `source` into the targets, each through a temporary file beside it
// that is renamed at the end, so that a server never hands out half an object.
WrittenObjects write_objects(const std::filesystem::path &source, const ObjectTargets &targets,
                             const BytesRead &on_read = {});

}  // namespace packsmith
