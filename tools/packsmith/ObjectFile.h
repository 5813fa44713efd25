#pragma once
// The bytes of one published file: its digest, and its object (the file
// compressed as one bzip2 stream). Files are streamed in blocks, never held whole,
// since a client folder may hold files of several gigabytes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

struct FileDigest {
    std::string md5;     // 32 lower-case hex digits
    std::string sha256;  // 64 lower-case hex digits, for launchers that check signed lists
    std::uint64_t size = 0;
};

// Told the size of each block as it is read, so that progress moves within big files.
using BytesRead = std::function<void(std::size_t)>;

FileDigest digest_file(const std::filesystem::path &source, const BytesRead &on_read = {});

// Compresses `source` into `object` (through a temporary file beside it, renamed
// at the end, so that a server never hands out half an object) and returns the
// digest of the bytes that went in.
FileDigest compress_to_object(const std::filesystem::path &source, const std::filesystem::path &object,
                              const BytesRead &on_read = {});
