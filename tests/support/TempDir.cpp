#include "TempDir.h"

#include "Protocol/Digest.h"

#include <bzlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    // Always an absolute name under the system's temporary folder: the
    // destructor removes whatever this names, so it must never be a relative
    // one that a changed working folder could turn into the checkout. A new
    // name each time, made by create_directory, which fails on one that exists
    // (mkdtemp is not in every C runtime the tests are built for).
    const std::filesystem::path parent = std::filesystem::absolute(std::filesystem::temp_directory_path());
    std::random_device seed;
    std::mt19937_64 draw((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "launcher-test-%012llx",
                      static_cast<unsigned long long>(draw() & 0xffffffffffffULL));
        if (std::filesystem::create_directory(parent / name)) {
            path_ = parent / name;
            return;
        }
    }
    throw std::runtime_error("no new temporary folder could be made under " + parent.string());
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests make folders unwritable on purpose; give the rights back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path &path, const std::string &content) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto &c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

std::string md5_hex(const std::string &data) {
    protocol::Md5Hasher md5;
    md5.update(data.data(), data.size());
    return protocol::to_hex(md5.finish());
}

std::string sha256_hex(const std::string &data) {
    protocol::Sha256Hasher sha256;
    sha256.update(data.data(), data.size());
    return protocol::to_hex(sha256.finish());
}

std::string bzip2_compress(const std::string &data) {
    unsigned int out_len = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
    std::string out(out_len, '\0');
    int rc = BZ2_bzBuffToBuffCompress(out.data(), &out_len, const_cast<char *>(data.data()),
                                      static_cast<unsigned int>(data.size()), 9, 0, 0);
    if (rc != BZ_OK) throw std::runtime_error("bzip2 compression failed");
    out.resize(out_len);
    return out;
}
