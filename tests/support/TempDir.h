#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

// Small file helpers for fixtures.
void write_file(const std::filesystem::path &path, const std::string &content);
std::string read_file(const std::filesystem::path &path);
// Deterministic pseudo-random bytes (same seed, same bytes).
std::string random_bytes(std::size_t size, std::uint32_t seed);
std::string md5_hex(const std::string &data);
std::string sha256_hex(const std::string &data);
// Compresses with libbz2 into one stream.
std::string bzip2_compress(const std::string &data);
