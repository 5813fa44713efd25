// Writes a benchmark data set: the same bytes for the same arguments, on any machine.
//
//   gen FOLDER SEED GROUP...     GROUP = KIND:COUNT:SIZE   (SIZE in bytes, or with K, M or G)
//
// KIND text: lines of words drawn unevenly from a fixed vocabulary, which bzip2
//            shrinks about as much as it shrinks game text and scripts.
// KIND runs: random bytes, each repeated a random number of times; bzip2 packs and
//            unpacks it quickly, so sets that are only hashed cost little to publish.
// KIND noise: random bytes that no compressor shrinks.
// Group G's files go to FOLDER/gG/dNNN/fNNNNN.dat, at most 250 to a folder.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Random {
    std::uint64_t state;
    explicit Random(std::uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {
        for (int i = 0; i < 4; ++i) next();
    }
    std::uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state * 0x2545F4914F6CDD1Dull;
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((next() >> 32) % n); }
};

constexpr std::size_t block = 1 << 20;

std::vector<std::string> make_vocabulary(std::uint64_t seed) {
    Random r(seed ^ 0x766F636162ull);
    std::vector<std::string> words(8192);
    for (std::string &w : words) {
        std::size_t length = 2 + r.below(5) + r.below(6);
        for (std::size_t i = 0; i < length; ++i) w += static_cast<char>('a' + r.below(26));
    }
    return words;
}

void fill_text(std::string &out, std::size_t size, Random &r, const std::vector<std::string> &words) {
    out.clear();
    std::size_t line = 0;
    while (out.size() < size) {
        // The product of two uniform draws favours small indexes: a few words are common.
        std::uint32_t a = r.below(91), b = r.below(91);
        const std::string &w = words[(a * b) % words.size()];
        out += w;
        line += w.size() + 1;
        if (line > 72 || r.below(100) == 0) {
            out += '\n';
            line = 0;
        } else {
            out += r.below(12) == 0 ? ", " : " ";
        }
    }
    out.resize(size);
}

void fill_runs(std::string &out, std::size_t size, Random &r) {
    out.clear();
    while (out.size() < size) out.append(64 + r.below(192), static_cast<char>(r.next() >> 56));
    out.resize(size);
}

void fill_noise(std::string &out, std::size_t size, Random &r) {
    out.resize(size);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t bits = r.next();
        std::memcpy(out.data() + i, &bits, std::min<std::size_t>(8, size - i));
    }
}

std::uint64_t parse_size(const char *text) {
    char *end = nullptr;
    std::uint64_t n = std::strtoull(text, &end, 10);
    switch (*end) {
    case 'K': return n << 10;
    case 'M': return n << 20;
    case 'G': return n << 30;
    default: return n;
    }
}

void make_folder(const std::string &path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fputs("usage: gen FOLDER SEED KIND:COUNT:SIZE...\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const std::uint64_t seed = std::strtoull(argv[2], nullptr, 10);
    const std::vector<std::string> words = make_vocabulary(seed);
    make_folder(folder);
    std::string buffer;
    for (int g = 3; g < argc; ++g) {
        char kind[16] = {};
        char size_text[32] = {};
        unsigned long count = 0;
        if (std::sscanf(argv[g], "%15[a-z]:%lu:%31s", kind, &count, size_text) != 3 ||
            (std::strcmp(kind, "text") != 0 && std::strcmp(kind, "runs") != 0 && std::strcmp(kind, "noise") != 0)) {
            std::fprintf(stderr, "gen: bad group %s\n", argv[g]);
            return 2;
        }
        const char fill = kind[0];
        const std::uint64_t size = parse_size(size_text);
        const std::string group = folder + "/g" + std::to_string(g - 3);
        make_folder(group);
        for (unsigned long i = 0; i < count; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/d%03lu", i / 250);
            std::string path = group + name;
            if (i % 250 == 0) make_folder(path);
            std::snprintf(name, sizeof name, "/f%05lu.dat", i);
            path += name;
            std::FILE *f = std::fopen(path.c_str(), "wb");
            if (!f) {
                std::perror(path.c_str());
                return 1;
            }
            Random r(seed * 1000003u + static_cast<std::uint64_t>(g) * 7919u + i);
            for (std::uint64_t left = size; left > 0;) {
                std::size_t n = left < block ? static_cast<std::size_t>(left) : block;
                if (fill == 't')
                    fill_text(buffer, n, r, words);
                else if (fill == 'n')
                    fill_noise(buffer, n, r);
                else
                    fill_runs(buffer, n, r);
                if (std::fwrite(buffer.data(), 1, n, f) != n) {
                    std::perror(path.c_str());
                    return 1;
                }
                left -= n;
            }
            if (std::fclose(f) != 0) {
                std::perror(path.c_str());
                return 1;
            }
        }
    }
    return 0;
}
