/*
 * Finds, reads and writes the resource bundle appended to an executable. locate finds the footer
 * at the end of the file, or just before a certificate table and its zero padding, and copies the
 * whole bundle into memory. parse checks the index against the bundle's bounds and builds a
 * ResourceMap, and serialise lays one out the other way. Each public query calls locate afresh,
 * while own_resources keeps one map for the running executable under a mutex, reset by
 * set_resource_source. write_bundle copies the payload to a temporary file, appends a new bundle
 * and renames that file over the output.
 */
#include "ResourceBundle.h"

#include "Process.h"
#include "SignatureTable.h"
#include "Utf.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

// Layout of a bundle, appended after the executable's own bytes:
//   data blocks | index | footer
// index:  u32 count, then per entry: u8 type length, type, u8 id kind (0 number, 1 name),
//         i32 number or u16 name length + name, u64 data offset, u64 data size
// footer: "BFRSRC01", u64 index offset, u64 bundle size (offsets from the bundle's start)
// All integers little-endian. In a signed Windows executable the bundle ends
// where its certificate table starts, give or take the zeros a signing tool pads
// the content with to a multiple of 8 (see SignatureTable.h).

namespace platform {

namespace {

constexpr char magic[8] = {'B', 'F', 'R', 'S', 'R', 'C', '0', '1'};
// 8 bytes of magic, a u64 index offset and a u64 bundle size.
constexpr std::size_t footer_size = 24;

// Bounds-checked little-endian cursor over a byte vector. The first read that would run past the
// end clears ok_ for good; that read and every later one yield zero or an empty string, so a
// caller can read a whole entry and check ok() once.
class Reader {
public:
    Reader(const std::vector<std::uint8_t> &data, std::size_t pos) : data_(data), pos_(pos) {}
    bool ok() const { return ok_; }
    template <typename T> T get() {
        T value{};
        if (!take(sizeof(T))) return value;
        // Byte i goes to bit 8*i: the bytes 01 02 00 00 give 0x201 as a u32.
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<T>(static_cast<std::uint64_t>(data_[pos_ - sizeof(T) + i]) << (8 * i));
        return value;
    }
    std::string text(std::size_t length) {
        if (!take(length)) return {};
        return std::string(data_.begin() + static_cast<std::ptrdiff_t>(pos_ - length),
                           data_.begin() + static_cast<std::ptrdiff_t>(pos_));
    }

private:
    // Written as n > size - pos so that a huge n from a damaged length field cannot wrap pos_ + n;
    // it requires pos_ <= size.
    bool take(std::size_t n) {
        if (!ok_ || n > data_.size() - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    const std::vector<std::uint8_t> &data_;
    std::size_t pos_;
    bool ok_ = true;
};

// Counterpart of Reader::get: lowest byte first.
template <typename T> void put(std::vector<std::uint8_t> &out, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

struct Located {
    // Where the file's own content ends: before the bundle when there is one, otherwise at the
    // certificate table or at the end of the file.
    std::uint64_t payload = 0;
    std::vector<std::uint8_t> bundle;  // empty when the file has none
    std::optional<SignatureTable> signature;
};

constexpr std::uint64_t signing_alignment = 8;

// Gives nullopt only when the file cannot be opened; a file without a usable footer gives a
// Located with an empty bundle.
std::optional<Located> locate(const std::string &path) {
    std::ifstream in(file_path(path), std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::uint64_t file_size = static_cast<std::uint64_t>(in.tellg());
    Located located{file_size, {}, signature_table(in, file_size)};
    // The content before the signature (the payload of a signed file without a bundle).
    std::uint64_t end = located.signature ? located.signature->offset : file_size;
    located.payload = end;
    std::vector<std::uint8_t> footer(footer_size);
    // Only a signed file may have padding between the footer and the certificate table. Each step
    // back drops a last byte that must be zero, and the footer is tried at end, end-1, up to
    // end-7, so at most 7 bytes are skipped.
    for (std::uint64_t padding = 0;; ++padding) {
        if (end < footer_size) return located;
        in.seekg(static_cast<std::streamoff>(end - footer_size));
        in.read(reinterpret_cast<char *>(footer.data()), footer_size);
        if (!in) return located;
        if (std::memcmp(footer.data(), magic, sizeof magic) == 0) break;
        if (!located.signature || padding + 1 == signing_alignment || footer.back() != 0) return located;
        --end;
    }
    // Skips the index offset: only the bundle size is needed to find where the bundle starts.
    Reader r(footer, 8);
    r.get<std::uint64_t>();
    std::uint64_t bundle_size = r.get<std::uint64_t>();
    // A bundle must hold its own footer, fit before end and stay within 2 GiB, so a damaged size
    // cannot ask for a huge allocation.
    if (bundle_size < footer_size || bundle_size > end || bundle_size > (1ull << 31)) return located;
    located.bundle.resize(bundle_size);
    in.seekg(static_cast<std::streamoff>(end - bundle_size));
    in.read(reinterpret_cast<char *>(located.bundle.data()), static_cast<std::streamsize>(bundle_size));
    if (!in) {
        located.bundle.clear();
        return located;
    }
    // Any padding skipped above lies past end, so it belongs to neither the payload nor the
    // bundle.
    located.payload = end - bundle_size;
    return located;
}

// A broken bound, a short read or a repeated key rejects the whole bundle rather than keeping the
// entries read so far.
std::optional<ResourceMap> parse(const std::vector<std::uint8_t> &bundle) {
    if (bundle.size() < footer_size) return std::nullopt;
    const std::uint64_t footer_at = bundle.size() - footer_size;
    Reader footer(bundle, footer_at + 8);
    std::uint64_t index_at = footer.get<std::uint64_t>();
    // The index must start inside the bundle, before the footer; all offsets count from the
    // bundle's start.
    if (index_at > footer_at) return std::nullopt;
    Reader r(bundle, index_at);
    std::uint32_t count = r.get<std::uint32_t>();
    ResourceMap map;
    // The writer lays the blocks one after another, so their sizes add up to at
    // most the data area. An index that names one block many times (or the same
    // key twice) would make every reader copy far more than the file holds.
    std::uint64_t claimed = 0;
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        ResourceKey key;
        key.type = r.text(r.get<std::uint8_t>());
        if (r.get<std::uint8_t>() == 0)
            key.id = r.get<std::int32_t>();
        else
            key.id = r.text(r.get<std::uint16_t>());
        std::uint64_t offset = r.get<std::uint64_t>();
        std::uint64_t size = r.get<std::uint64_t>();
        // Each block must lie wholly before the index, and the running total must still fit: with
        // index_at 15, two blocks of size 10 fail on the second, as 10 > 15 - 10.
        if (!r.ok() || offset > index_at || size > index_at - offset || size > index_at - claimed) return std::nullopt;
        claimed += size;
        if (map.contains(key)) return std::nullopt;
        map.emplace(std::move(key), std::vector<std::uint8_t>(bundle.begin() + static_cast<std::ptrdiff_t>(offset),
                                                             bundle.begin() + static_cast<std::ptrdiff_t>(offset + size)));
    }
    if (!r.ok()) return std::nullopt;
    return map;
}

// The blocks come first, in the map's key order, each offset counted from the bundle's start, then
// the index in that same order, then the footer.
std::vector<std::uint8_t> serialise(const ResourceMap &resources) {
    std::vector<std::uint8_t> out;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> places;
    for (const auto &[key, data] : resources) {
        places.emplace_back(out.size(), data.size());
        out.insert(out.end(), data.begin(), data.end());
    }
    std::uint64_t index_at = out.size();
    put<std::uint32_t>(out, static_cast<std::uint32_t>(resources.size()));
    std::size_t i = 0;
    for (const auto &[key, data] : resources) {
        put<std::uint8_t>(out, static_cast<std::uint8_t>(key.type.size()));
        out.insert(out.end(), key.type.begin(), key.type.end());
        if (const auto *number = std::get_if<std::int32_t>(&key.id)) {
            put<std::uint8_t>(out, 0);
            put<std::int32_t>(out, *number);
        } else {
            const auto &name = std::get<std::string>(key.id);
            put<std::uint8_t>(out, 1);
            put<std::uint16_t>(out, static_cast<std::uint16_t>(name.size()));
            out.insert(out.end(), name.begin(), name.end());
        }
        put<std::uint64_t>(out, places[i].first);
        put<std::uint64_t>(out, places[i].second);
        ++i;
    }
    out.insert(out.end(), magic, magic + sizeof magic);
    put<std::uint64_t>(out, index_at);
    // The bundle size counts this last field too: an empty map gives 4 + 8 + 8 + 8 = 28 bytes,
    // with index offset 0.
    put<std::uint64_t>(out, out.size() + 8);
    return out;
}

// Guards both source_path and cached.
std::mutex source_mutex;
std::string source_path;
std::optional<ResourceMap> cached;

}  // namespace

// Damage and absence look the same here: both give an empty map.
ResourceMap read_bundle(const std::string &path) {
    auto located = locate(path);
    if (!located || located->bundle.empty()) return {};
    return parse(located->bundle).value_or(ResourceMap{});
}

std::optional<std::uint64_t> payload_size(const std::string &path) {
    auto located = locate(path);
    if (!located) return std::nullopt;
    // A footer that reads but whose index does not parse is kept as content, so the payload then
    // runs up to where that footer ends.
    if (!located->bundle.empty() && !parse(located->bundle)) return located->payload + located->bundle.size();
    return located->payload;
}

bool is_signed_executable(const std::string &path) {
    auto located = locate(path);
    return located && located->signature.has_value();
}

bool has_bundle(const std::string &path) {
    auto located = locate(path);
    return located && !located->bundle.empty() && parse(located->bundle).has_value();
}

std::string write_bundle(const std::string &in, const std::string &out, const ResourceMap &resources) {
    // Lengths must fit the u8 and u16 fields that serialise casts them into.
    for (const auto &[key, data] : resources)
        if (key.type.size() > 255 || (std::holds_alternative<std::string>(key.id) && std::get<std::string>(key.id).size() > 65535))
            return "resource name too long";
    auto payload = payload_size(in);
    if (!payload) return "cannot read " + in;
    // New settings void a signature: the copy goes without its certificate table.
    const std::optional<SignatureTable> signature = locate(in)->signature;
    std::error_code error;
    const std::filesystem::perms permissions = std::filesystem::status(file_path(in), error).permissions();
    if (error) return "cannot read " + in;

    // The process id keeps this temporary name apart from other processes writing the same output.
    std::string temp = out + ".tmp-" + std::to_string(process_id());
    {
        std::ifstream src(file_path(in), std::ios::binary);
        std::ofstream dst(file_path(temp), std::ios::binary | std::ios::trunc);
        if (!dst) return "cannot write " + out;
        std::vector<char> block(1 << 16);
        std::uint64_t left = *payload;
        while (left > 0 && src) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            const std::uint64_t at = *payload - left;
            src.read(block.data(), static_cast<std::streamsize>(n));
            const auto got = static_cast<std::uint64_t>(src.gcount());
            // The copy has no certificate table, so its directory entry is zeroed on the way
            // through when the block just read holds all 8 of its bytes.
            if (signature && signature->entry_at >= at && signature->entry_at + 8 <= at + got)
                std::memset(block.data() + (signature->entry_at - at), 0, 8);
            dst.write(block.data(), src.gcount());
            left -= got;
        }
        auto bundle = serialise(resources);
        dst.write(reinterpret_cast<const char *>(bundle.data()), static_cast<std::streamsize>(bundle.size()));
        dst.flush();
        // left stays nonzero when the source ended or failed before the whole payload was copied.
        if (left != 0 || !dst) {
            std::filesystem::remove(file_path(temp), error);
            return "cannot write " + out;
        }
    }
    std::filesystem::permissions(file_path(temp), permissions, error);
    // Replacing out in one rename is also what lets out be the same file as in.
    std::filesystem::rename(file_path(temp), file_path(out), error);
    if (error) {
        std::filesystem::remove(file_path(temp), error);
        return "cannot write " + out;
    }
    return {};
}

const ResourceMap &own_resources() {
    std::lock_guard lock(source_mutex);
    // An empty source_path means the running executable; the map is read on the first call after
    // start-up or after set_resource_source.
    if (!cached) cached = read_bundle(source_path.empty() ? executable_path() : source_path);
    return *cached;
}

const std::vector<std::uint8_t> *find_resource(const std::string &type, std::variant<std::int32_t, std::string> id) {
    const ResourceMap &map = own_resources();
    auto it = map.find(ResourceKey{type, std::move(id)});
    // The pointer points into the cached map.
    return it == map.end() ? nullptr : &it->second;
}

void set_resource_source(const std::string &path) {
    std::lock_guard lock(source_mutex);
    source_path = path;
    // The next own_resources call reads the new source again.
    cached.reset();
}

}  // namespace platform
