/*
 * Tests the file record. parse_hash turns 32 hex digits into the 16-byte hash, or throws an
 * EngineError naming the text. The full and default constructors are checked field by field. A
 * FileSet from make_file_set orders paths ignoring case, folding non-ASCII letters too, and
 * refuses a second path equal up to case, keeping the first. order_by_path must leave a vector
 * with the same entries the set keeps, in the same order.
 */
#include "File.h"
#include "Platform/GeneralError.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

// The engine's own parts, tested from inside.
using namespace engine;

namespace {

// Expected bytes for the hex text used throughout these tests, read two digits per byte from left
// to right.
const std::array<std::uint8_t, 16> counting_bytes = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};

// Collects paths in the set's own iteration order, so a whole ordering can be compared in one
// expectation.
std::vector<std::u16string> paths_in_order(const FileSet &set) {
    std::vector<std::u16string> paths;
    for (const File &f : set) paths.push_back(f.path);
    return paths;
}

}  // namespace

// Mixed case within one text shows that each digit is folded on its own.
TEST(ParseHash, AcceptsHexDigitsInEitherCase) {
    for (const char *text : {"00112233445566778899aabbccddeeff", "00112233445566778899AABBCCDDEEFF",
                             "00112233445566778899aAbBcCdDeEfF"}) {
        File file;
        parse_hash(file, text);
        EXPECT_EQ(file.hash, counting_bytes) << text;
    }
    File high;
    // Every byte has distinct high and low digits, which shows the first digit of each pair
    // becomes the high half.
    parse_hash(high, "f0e1d2c3b4a5968778695a4b3c2d1e0f");
    EXPECT_EQ(high.hash, (std::array<std::uint8_t, 16>{0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5, 0x96, 0x87, 0x78, 0x69,
                                                       0x5a, 0x4b, 0x3c, 0x2d, 0x1e, 0x0f}));
}

// Each text is the wrong length or holds one non-hex character at the start, middle or end; the
// empty text is refused too. The thrown message repeats the text as given.
TEST(ParseHash, RejectsMalformedTextNamingIt) {
    const std::string good = "00112233445566778899aabbccddeeff";
    const std::vector<std::string> bad = {
        good.substr(0, 31),                   // one digit short
        good + "0",                           // one digit too many
        "g0112233445566778899aabbccddeeff",   // first position
        "00112233445566778g99aabbccddeeff",   // middle, low half of a byte
        "00112233445566778899aabbccddeefg",   // last position
        "0011223344556677889 aabbccddeeff",   // a space
        "",
    };
    for (const std::string &text : bad) {
        File file;
        try {
            parse_hash(file, text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const EngineError &error) {
            EXPECT_EQ(std::string(error.what()), "Invalid hash: " + text);
        }
    }
}

TEST(FileRecord, FullConstructionKeepsEveryField) {
    const std::uint64_t bits = 0x41D8A5C3B7000000ull;
    // The arguments are critical, once, path, hash text, size and timestamp bits; the upper-case
    // hash text still parses to counting_bytes.
    File file(true, false, u"Data\\Ümlaut.pak", "00112233445566778899AABBCCDDEEFF", 123456789012345, bits);
    EXPECT_TRUE(file.critical);
    EXPECT_FALSE(file.once);
    EXPECT_EQ(file.path, u"Data\\Ümlaut.pak");
    EXPECT_EQ(file.hash, counting_bytes);
    EXPECT_EQ(file.size, 123456789012345);
    EXPECT_EQ(file.timestamp, bits);
}

TEST(FileRecord, DefaultIsTheEndMarker) {
    // Two default records are equivalent under file_less, with neither ordered before the other.
    File a, b;
    EXPECT_FALSE(a.critical);
    EXPECT_FALSE(a.once);
    EXPECT_TRUE(a.path.empty());
    EXPECT_EQ(a.hash, (std::array<std::uint8_t, 16>{}));
    EXPECT_EQ(a.size, 0);
    EXPECT_EQ(a.timestamp, 0u);
    EXPECT_EQ(a.timestamp_value(), 0.0);
    EXPECT_FALSE(file_less(a, b));
    EXPECT_FALSE(file_less(b, a));
}

TEST(FileSet, OrdersByPathIgnoringCaseWithEmptyPathFirst) {
    FileSet set = make_file_set();
    for (const char16_t *path : {u"charlie", u"DELTA", u"alpha", u"", u"Beta", u"beta2", u"ALPHA1"})
        set.insert(File(false, false, path, "00112233445566778899aabbccddeeff", 1, 0));
    // After case folding, a prefix sorts before its longer form: alpha precedes ALPHA1 and Beta
    // precedes beta2. The empty path comes before all.
    EXPECT_EQ(paths_in_order(set),
              (std::vector<std::u16string>{u"", u"alpha", u"ALPHA1", u"Beta", u"beta2", u"charlie", u"DELTA"}));
}

TEST(FileSet, RefusesAPathThatDiffersOnlyInCase) {
    FileSet set = make_file_set();
    File first(false, false, u"Data\\Sound.dat", "00112233445566778899aabbccddeeff", 10, 0);
    // Differs from first in every field, so the checks below can tell which record survived the
    // refused insert.
    File second(true, true, u"data\\sound.DAT", "ffeeddccbbaa99887766554433221100", 20, 1);
    EXPECT_TRUE(set.insert(first).second);
    EXPECT_FALSE(set.insert(second).second);
    ASSERT_EQ(set.size(), 1u);
    const File &kept = *set.begin();
    EXPECT_EQ(kept.path, u"Data\\Sound.dat");
    EXPECT_EQ(kept.size, 10);
    EXPECT_FALSE(kept.critical);
    EXPECT_EQ(kept.hash, counting_bytes);

    // Non-ASCII letters fold too, as a Windows file system folds them.
    EXPECT_TRUE(set.insert(File(false, false, u"Données\\Énigme.txt", "00112233445566778899aabbccddeeff", 1, 0)).second);
    // Equal to the previous path only once É, é and the other letters are folded to one case, so
    // the set stays at two entries.
    EXPECT_FALSE(set.insert(File(false, false, u"DONNÉES\\énigme.TXT", "00112233445566778899aabbccddeeff", 2, 0)).second);
    EXPECT_EQ(set.size(), 2u);
}

// A list's entries are ordered in place as a FileSet orders them, the first of
// paths differing only in case kept: whatever order they came in.
TEST(FileSet, OrderingAListInPlaceKeepsWhatTheSetKeeps) {
    // Several of these names differ only in case, so the random lists are full of such duplicates.
    const char16_t *const names[] = {u"a", u"A", u"b\\c", u"B\\C", u"b\\C", u"Données", u"DONNÉES", u"", u"z", u"y"};
    // A fixed seed makes the 50 rounds the same on every run.
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        std::vector<File> list;
        const std::size_t count = 1 + random() % 40;
        for (std::size_t i = 0; i < count; ++i)
            list.emplace_back(false, false, names[random() % std::size(names)], "00112233445566778899aabbccddeeff",
                              static_cast<std::int64_t>(i), 0);
        FileSet set = make_file_set();
        for (const File &f : list) set.insert(f);
        // The list must shrink to the set's size and keep the same sizes. So order_by_path removes
        // later case duplicates, keeping the first in list order, as the set does when filled in
        // that order.
        order_by_path(list);
        ASSERT_EQ(list.size(), set.size());
        std::size_t i = 0;
        for (const File &kept : set) {
            EXPECT_EQ(list[i].path, kept.path) << round;
            EXPECT_EQ(list[i].size, kept.size) << round << ": another of the same path was kept";
            ++i;
        }
    }
}
