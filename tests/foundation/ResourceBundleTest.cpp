/*
 * Tests the resource bundle that platform::write_bundle appends after a file's payload, and that
 * read_bundle, has_bundle, payload_size and find_resource locate again from the file's end. Each
 * test works in its own temporary folder. sample_resources is a fixed map with numeric and text
 * ids under several types, including a negative id, an empty entry and a 70000-byte entry, and
 * make_bundled stamps it behind a 5000-byte payload. The tests then cut, damage or sign the
 * bundled file and require every damaged form to read as no bundle, with no read outside the file.
 * Signed executables are hand-built minimal PE32+ images whose certificate table must stay at the
 * end of the file.
 */
#include "Platform/ResourceBundle.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using platform::ResourceMap;

// Copies the chars one for one into bytes, so entry data can come from literals and from
// random_bytes strings.
std::vector<std::uint8_t> bytes(const std::string &text) { return {text.begin(), text.end()}; }

// Builds a fresh map on each call, so a read-back map can be compared with an equal expected one;
// the find_resource test relies on random_bytes giving the same bytes for the same length and
// seed.
ResourceMap sample_resources() {
    return {
        {{platform::rcdata_resource, 64832}, bytes(random_bytes(300, 1))},
        {{platform::rcdata_resource, 1}, bytes(random_bytes(70000, 2))},
        {{platform::rcdata_resource, -1}, bytes("negative id")},
        {{platform::string_resource, 0}, bytes("Candara|Candara")},
        {{platform::string_resource, 100}, {}},
        {{platform::font_resource, std::string("CANDARA")}, bytes(random_bytes(999, 3))},
        {{"TMAINFORM", std::string("Image1.Picture")}, bytes("pixels")},
    };
}

// The bundled sample, and how many of its bytes come before the bundle.
struct Bundled {
    // The whole file as read back after stamping.
    std::string content;
    // Length of the original payload, which is also the offset where the bundle begins.
    std::size_t payload;
};

// Stamps in place, with the output path equal to the input path; an empty string from write_bundle
// means success and a non-empty one is the error message.
Bundled make_bundled(const TempDir &dir) {
    const std::string payload = random_bytes(5000, 7);
    write_file(dir / "program", payload);
    EXPECT_EQ(platform::write_bundle((dir / "program").string(), (dir / "program").string(), sample_resources()), "");
    return {read_file(dir / "program"), payload.size()};
}

}  // namespace

TEST(ResourceBundle, RoundTripKeepsThePayloadAndEveryEntry) {
    TempDir dir;
    const std::string payload = random_bytes(5000, 7);
    write_file(dir / "program", payload);
    EXPECT_FALSE(platform::has_bundle((dir / "program").string()));
    EXPECT_TRUE(platform::read_bundle((dir / "program").string()).empty());
    // Without a bundle, the whole file (5000 bytes here) counts as payload.
    EXPECT_EQ(platform::payload_size((dir / "program").string()), payload.size());

    ASSERT_EQ(platform::write_bundle((dir / "program").string(), (dir / "bundled").string(), sample_resources()), "");
    EXPECT_EQ(read_file(dir / "program"), payload);  // the input is left alone
    EXPECT_TRUE(platform::has_bundle((dir / "bundled").string()));
    EXPECT_EQ(platform::read_bundle((dir / "bundled").string()), sample_resources());
    EXPECT_EQ(platform::payload_size((dir / "bundled").string()), payload.size());
    EXPECT_EQ(read_file(dir / "bundled").substr(0, payload.size()), payload);

    // Writing again replaces the bundle rather than stacking a second one behind it.
    ResourceMap fewer = {{{platform::rcdata_resource, 5}, bytes("five")}};
    ASSERT_EQ(platform::write_bundle((dir / "bundled").string(), (dir / "bundled").string(), fewer), "");
    EXPECT_EQ(platform::read_bundle((dir / "bundled").string()), fewer);
    // The payload is still 5000 bytes after the rewrite, so the old bundle was stripped before the
    // new one was appended.
    EXPECT_EQ(platform::payload_size((dir / "bundled").string()), payload.size());
    EXPECT_EQ(read_file(dir / "bundled").substr(0, payload.size()), payload);

    // An empty bundle is still a bundle.
    ASSERT_EQ(platform::write_bundle((dir / "bundled").string(), (dir / "bundled").string(), {}), "");
    EXPECT_TRUE(platform::has_bundle((dir / "bundled").string()));
    EXPECT_TRUE(platform::read_bundle((dir / "bundled").string()).empty());
    // An empty map still writes an index and a footer, so the file grows past the payload.
    EXPECT_GT(std::filesystem::file_size(dir / "bundled"), payload.size());
}

// find_resource searches the file set by set_resource_source by type and id, and returns a pointer
// to the entry's bytes on a hit or nullptr on a miss.
TEST(ResourceBundle, RunningProgramFindsItsResourcesByTypeAndId) {
    TempDir dir;
    make_bundled(dir);
    platform::set_resource_source((dir / "program").string());
    const auto *settings = platform::find_resource(platform::rcdata_resource, 64832);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(*settings, bytes(random_bytes(300, 1)));
    ASSERT_NE(platform::find_resource(platform::font_resource, std::string("CANDARA")), nullptr);
    EXPECT_EQ(platform::find_resource(platform::string_resource, 64832), nullptr);   // the id under another type
    // Text ids compare case-sensitively: "candara" does not find the upper-case entry.
    EXPECT_EQ(platform::find_resource(platform::font_resource, std::string("candara")), nullptr);
    EXPECT_EQ(platform::find_resource(platform::rcdata_resource, 2), nullptr);
    // Clears the lookup source so that later tests start with none.
    platform::set_resource_source("");
}

TEST(ResourceBundle, TruncatedFileReadsAsNoBundle) {
    TempDir dir;
    const Bundled bundled = make_bundled(dir);
    const std::size_t total = bundled.content.size();
    // Cuts all through the file, byte by byte where the bundle starts and in its index and footer.
    std::vector<std::size_t> cuts;
    // Every 101st length from zero, to cover the whole file coarsely.
    for (std::size_t keep = 0; keep < total; keep += 101) cuts.push_back(keep);
    // Every length from 30 before to 30 after the payload boundary, 4970 through 5029, so every
    // cut in the bundle's first bytes is tried.
    for (std::size_t keep = bundled.payload - 30; keep < bundled.payload + 30; ++keep) cuts.push_back(keep);
    // Every one of the last 300 lengths, covering the index and the 24-byte footer byte by byte.
    for (std::size_t keep = total - 300; keep < total; ++keep) cuts.push_back(keep);
    for (std::size_t keep : cuts) {
        write_file(dir / "cut", bundled.content.substr(0, keep));
        EXPECT_TRUE(platform::read_bundle((dir / "cut").string()).empty()) << "first " << keep << " bytes";
        EXPECT_FALSE(platform::has_bundle((dir / "cut").string())) << "first " << keep << " bytes";
        // A cut file has no valid bundle, so all of its kept bytes count as payload.
        EXPECT_EQ(platform::payload_size((dir / "cut").string()), keep) << "first " << keep << " bytes";
    }
    // Dropping leading bytes keeps the footer but leaves less in front of it than its bundle size
    // claims; for example, dropping total - 24 bytes leaves a bare footer that claims a bundle
    // longer than 24 bytes.
    for (std::size_t drop : {bundled.payload + 1, bundled.payload + 300, total - 30, total - 24, total - 1}) {
        write_file(dir / "cut", bundled.content.substr(drop));
        EXPECT_TRUE(platform::read_bundle((dir / "cut").string()).empty()) << "without first " << drop << " bytes";
        EXPECT_FALSE(platform::has_bundle((dir / "cut").string())) << "without first " << drop << " bytes";
    }
}

// Damages one field of the footer or the index at a time; read_bundle, has_bundle and
// find_resource must all then see no bundle.
TEST(ResourceBundle, DamagedFooterOrIndexReadsAsNoBundle) {
    TempDir dir;
    const Bundled bundled = make_bundled(dir);
    const std::size_t total = bundled.content.size();
    // The footer is the last 24 bytes: eight magic bytes, then the index offset, then the bundle
    // size, each stored as a 64-bit little-endian number, as put64 and get64 read and write them.
    const std::size_t footer = total - 24;
    auto put64 = [](std::string &s, std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    };
    auto get64 = [](const std::string &s, std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
        return v;
    };
    // The bundle size counts back from the end of the file, so the bundle starts at total minus
    // that size; the index offset counts forward from the bundle's start.
    const std::size_t bundle_start = total - get64(bundled.content, footer + 16);
    const std::size_t index = bundle_start + get64(bundled.content, footer + 8);
    // Checks the layout the damage cases rely on: the bundle begins right after the 5000 payload
    // bytes.
    ASSERT_EQ(bundle_start, bundled.payload);

    // The size cases use a value one past the file, all ones, and 23, one below the footer's
    // length. The entry-count case sets to 0x7F the high byte of a 4-byte little-endian count at
    // the index start. The last two cases take the final index record to end, just before the
    // footer, with an 8-byte data offset and an 8-byte data size: one pushes the data past the
    // start of the index, the other sets the offset's top byte to 0x40.
    const struct {
        const char *name;
        std::function<void(std::string &)> damage;
    } cases[] = {
        {"magic", [&](std::string &s) { s[footer] ^= 0x01; }},
        {"last byte of the magic", [&](std::string &s) { s[footer + 7] ^= 0x20; }},
        {"index offset past the footer", [&](std::string &s) { put64(s, footer + 8, total); }},
        {"index offset huge", [&](std::string &s) { put64(s, footer + 8, ~0ull); }},
        {"bundle size beyond the file", [&](std::string &s) { put64(s, footer + 16, total + 1); }},
        {"bundle size huge", [&](std::string &s) { put64(s, footer + 16, ~0ull); }},
        {"bundle size below a footer", [&](std::string &s) { put64(s, footer + 16, 23); }},
        {"entry count too high", [&](std::string &s) { s[index + 3] = 0x7F; }},
        {"first entry's type length garbled", [&](std::string &s) { s[index + 4] = char(0xFF); }},
        {"last entry's data size beyond the index",
         [&](std::string &s) { put64(s, footer - 8, get64(s, footer - 8) + (index - bundle_start)); }},
        {"last entry's data offset beyond the index", [&](std::string &s) { s[footer - 9] = 0x40; }},
    };
    for (const auto &c : cases) {
        std::string damaged = bundled.content;
        c.damage(damaged);
        // Makes sure the damage changed at least one byte, so that every case actually tests
        // something.
        ASSERT_NE(damaged, bundled.content) << c.name;
        write_file(dir / "damaged", damaged);
        EXPECT_TRUE(platform::read_bundle((dir / "damaged").string()).empty()) << c.name;
        EXPECT_FALSE(platform::has_bundle((dir / "damaged").string())) << c.name;
        // Points the lookup at the damaged file, so find_resource is checked against the same
        // damage.
        platform::set_resource_source((dir / "damaged").string());
        EXPECT_EQ(platform::find_resource(platform::rcdata_resource, 64832), nullptr) << c.name;
    }
    platform::set_resource_source("");
}

// Flips the low bit (0x01), the high bit (0x80) or the whole byte (0xFF) of each of the last 300
// bytes. The damage need not be detected, but has_bundle must agree with whether read_bundle found
// anything, and no entry may hold more bytes than the file.
TEST(ResourceBundle, AnySingleDamagedByteOfTheIndexStaysInBounds) {
    TempDir dir;
    const Bundled bundled = make_bundled(dir);
    // The index and footer are the last bytes; the sanitizer build catches any read beyond the file's data.
    for (std::size_t at = bundled.content.size() - 300; at < bundled.content.size(); ++at) {
        for (unsigned char mask : {0x01, 0x80, 0xFF}) {
            std::string damaged = bundled.content;
            damaged[at] = static_cast<char>(damaged[at] ^ mask);
            write_file(dir / "damaged", damaged);
            ResourceMap read = platform::read_bundle((dir / "damaged").string());
            EXPECT_EQ(platform::has_bundle((dir / "damaged").string()), !read.empty()) << "byte " << at;
            for (const auto &[key, data] : read) EXPECT_LE(data.size(), damaged.size()) << "byte " << at;
        }
    }
}

TEST(ResourceBundle, WriterKeepsTheModeAndReportsAnUnwritableOutput) {
    TempDir dir;
    write_file(dir / "program", "payload");
#ifdef _WIN32
    // Windows files have no mode bits to keep.
    const auto mode = std::filesystem::status(dir / "program").permissions();
#else
    // A writer that fell back to a common default mode such as 0755 or 0644 would fail the checks
    // below.
    const auto mode = std::filesystem::perms(0751);
    std::filesystem::permissions(dir / "program", mode);
#endif
    ASSERT_EQ(platform::write_bundle((dir / "program").string(), (dir / "program").string(), sample_resources()), "");
    EXPECT_EQ(std::filesystem::status(dir / "program").permissions(), mode);
    // Writing to a new output file also gives it the input's mode, not only a rewrite in place
    // does.
    ASSERT_EQ(platform::write_bundle((dir / "program").string(), (dir / "copy").string(), {}), "");
    EXPECT_EQ(std::filesystem::status(dir / "copy").permissions(), mode);

    const std::string before = read_file(dir / "program");
    // A missing output folder and a missing input each yield a non-empty error message.
    EXPECT_NE(platform::write_bundle((dir / "program").string(), (dir / "missing/out").string(), {}), "");
    EXPECT_NE(platform::write_bundle((dir / "absent").string(), (dir / "out").string(), {}), "");
    // The failed write must not create the output file.
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    EXPECT_EQ(read_file(dir / "program"), before);
    // Nothing half-written is left behind.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    // Only program and copy remain, so neither the successful writes nor the failed ones leave a
    // temporary or partial file behind.
    EXPECT_EQ(entries, 2u);
}

namespace {

// A PE32+ header as a linker writes one (the parts the signature table is found
// by): "MZ", the offset of "PE\0\0" at 0x3C, the COFF header, the optional
// header's magic, 16 data directories; then code. `signed_as` appends, as a
// signing tool does, zeros up to a multiple of 8 and a certificate table of
// that many bytes, named by directory entry 4.
constexpr std::size_t pe_at = 0x80, directories_at = pe_at + 4 + 20 + 112, certificate_entry_at = directories_at + 32;

// Produces 392 zero bytes (264 up to the data directories, plus 16 entries of 8 bytes each) with
// the header fields set below, followed by code_bytes random bytes.
std::string pe_image(std::size_t code_bytes) {
    std::string image(directories_at + 16 * 8, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    // The offset of the PE signature lives at 0x3C; setting its low byte is enough for 0x80.
    image[0x3C] = static_cast<char>(pe_at);
    image.replace(pe_at, 4, std::string("PE\0\0", 4));
    // 0x020B, stored little-endian, is the PE32+ optional header magic; it directly follows the
    // 4-byte signature and the 20-byte COFF header.
    image[pe_at + 24] = 0x0B;
    image[pe_at + 25] = 0x02;
    // NumberOfRvaAndSizes occupies the last 4 bytes of the 112-byte fixed part of the PE32+
    // optional header; it is set to 16 here.
    image[directories_at - 4] = 16;
    return image + random_bytes(code_bytes, 21);
}

// Stores a 32-bit value little-endian, the byte order PE fields use.
void put_u32(std::string &file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
}

// Points data directory entry 4, at byte 296 (264 + 4 × 8), at the table's file offset and size,
// then appends that many random bytes as the table.
std::string signed_as(std::string file, std::size_t table_bytes) {
    // For example, a 4493-byte file gets 3 zero bytes to reach 4496; the outer modulo gives an
    // already aligned file no padding.
    file.append((8 - file.size() % 8) % 8, '\0');
    put_u32(file, certificate_entry_at, static_cast<std::uint32_t>(file.size()));
    put_u32(file, certificate_entry_at + 4, static_cast<std::uint32_t>(table_bytes));
    return file + random_bytes(table_bytes, 22);
}

}  // namespace

// Settings stamped, then the file signed: the bundle is read before the
// certificate table, whatever padding came before it; restamping writes the
// file without the table and with its directory entry cleared, so nothing names
// bytes that are gone.
TEST(ResourceBundle, ASignedExecutableKeepsItsBundleBeforeTheCertificateTable) {
    // The bundle adds the same number of bytes in every round, so stepping the code length by one
    // byte gives stamped lengths at every remainder mod 8, and with them every amount of zero
    // padding before the table.
    for (std::size_t code_bytes = 4096; code_bytes < 4104; ++code_bytes) {  // each padding from 0 to 7 bytes
        SCOPED_TRACE(code_bytes);
        TempDir dir;
        const std::string program = (dir / "program.exe").string();
        write_file(program, pe_image(code_bytes));
        ASSERT_EQ(platform::write_bundle(program, program, sample_resources()), "");
        const std::string stamped = read_file(program);
        // The certificate entry is still zero, so the file does not count as signed.
        EXPECT_FALSE(platform::is_signed_executable(program));

        write_file(program, signed_as(stamped, 1536));
        EXPECT_TRUE(platform::is_signed_executable(program));
        EXPECT_EQ(platform::read_bundle(program), sample_resources());
        // The payload ends where the original image ends; the bundle, the padding and the table
        // are not part of it.
        EXPECT_EQ(platform::payload_size(program), pe_image(code_bytes).size());

        ResourceMap changed = sample_resources();
        changed[{platform::rcdata_resource, 1}] = bytes("new settings");
        ASSERT_EQ(platform::write_bundle(program, program, changed), "");
        EXPECT_FALSE(platform::is_signed_executable(program));
        EXPECT_EQ(platform::read_bundle(program), changed);
        const std::string restamped = read_file(program);
        // Both fields of directory entry 4, offset and size, are zero after the restamp.
        EXPECT_EQ(restamped.substr(certificate_entry_at, 8), std::string(8, '\0'));
        // The header before the entry and the bytes after it match the stamped file, so within the
        // header only the certificate entry changed.
        EXPECT_EQ(restamped.substr(0, certificate_entry_at), stamped.substr(0, certificate_entry_at));
        EXPECT_EQ(restamped.substr(certificate_entry_at + 8, code_bytes), stamped.substr(certificate_entry_at + 8, code_bytes));
    }
}

// Only a table that ends the file counts, and only zeros are taken for padding.
TEST(ResourceBundle, ATableThatDoesNotEndTheFileOrPaddingThatIsNotZeroFindsNoBundleBeforeIt) {
    TempDir dir;
    const std::string program = (dir / "program.exe").string();
    write_file(program, pe_image(4099));
    ASSERT_EQ(platform::write_bundle(program, program, sample_resources()), "");
    std::string file = signed_as(read_file(program), 1024);
    // With one byte after it, the table no longer ends the file, so the file is not signed and
    // nothing earlier in it is taken for a bundle.
    write_file(program, file + "x");
    EXPECT_FALSE(platform::is_signed_executable(program));
    EXPECT_TRUE(platform::read_bundle(program).empty());

    const std::size_t table_at = file.size() - 1024;
    ASSERT_EQ(file[table_at - 1], '\0');
    file[table_at - 1] = 'p';  // a padding byte that is not zero
    write_file(program, file);
    // The entry and the table are still in place, so the file counts as signed, yet the non-zero
    // byte before the table keeps the reader from reaching the bundle.
    EXPECT_TRUE(platform::is_signed_executable(program));
    EXPECT_TRUE(platform::read_bundle(program).empty());
}
