#pragma once
// The bytes of one published file: its digest, and its object (the file
// compressed as one bzip2 stream). Files are streamed in blocks, never held whole,
// since a client folder may hold files of several gigabytes.
#include <cstdint>
#include <filesystem>
#include <string>

struct FileDigest {
    std::string md5;  // 32 lower-case hex digits
    std::uint64_t size = 0;
};

FileDigest digest_file(const std::filesystem::path &source);

// Compresses `source` into `object` (through a temporary file beside it, renamed
// at the end, so that a server never hands out half an object) and returns the
// digest of the bytes that went in.
FileDigest compress_to_object(const std::filesystem::path &source, const std::filesystem::path &object);
