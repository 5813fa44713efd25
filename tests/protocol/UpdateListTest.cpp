// The update list as packsmith writes it and every side reads it back.
#include "Protocol/ListParser.h"
#include "Protocol/UpdateList.h"

#include <gtest/gtest.h>

namespace {

// Sets only path, hash, size and timestamp. Every other field keeps its default-initialised value,
// so sha256, mode, once, critical, extra_objects and patches stay unset unless a test sets them.
protocol::ListEntry entry(std::string path, std::string hash, std::uint64_t size, std::uint64_t timestamp = 0) {
    protocol::ListEntry made;
    made.path = std::move(path);
    made.hash = std::move(hash);
    made.size = size;
    made.timestamp = timestamp;
    return made;
}

// Both are 32 lower-case hex digits, the only shape parse_patch_offers accepts as a hash.
const std::string md5_a = "00112233445566778899aabbccddeeff";
const std::string md5_b = "0123456789abcdef0123456789abcdef";

// Round trip: list_text writes the list, read_entries parses it back, and every field must match.
// The same text is then fed to ListParser to see what it reports for each element.
TEST(UpdateList, WhatIsWrittenReadsBackTheSame) {
    protocol::UpdateList list;
    list.self = entry("Launcher", md5_a, 5000);
    list.self->extra_objects.set(protocol::Codec::zstd, 4000);
    list.self->patches = {{md5_b, 120}};
    list.cli_self = entry("bin\\launcher-cli", md5_b, 300);
    list.cli_self->sha256 = std::string(64, 'c');
    list.cli_self->extra_objects.set(protocol::Codec::zstd, 250);
    list.cli_self->patches = {{md5_a, 20}};
    list.entries.push_back(entry("signed.pak", md5_a, 7, 1));
    list.entries.back().sha256 = std::string(64, 'a');
    list.entries.push_back(entry("Data\\a.pak", "ffeeddccbbaa99887766554433221100", 10, 0x40E5C25000000000));
    list.entries.back().critical = true;
    list.entries.back().extra_objects.set(protocol::Codec::zstd, 0);
    list.entries.push_back(entry("game", md5_b, 20, 0x40E5EFF800000000));
    list.entries.back().mode = 0755;
    // 18446744073709551615 is the largest uint64 value. It must survive writing and reading, even
    // though the signed accessor below cannot report it.
    list.entries.back().extra_objects.set(protocol::Codec::zstd, 18446744073709551615u);
    list.entries.back().patches = {{md5_a, 0}, {md5_b, 18446744073709551615u}};
    list.entries.push_back(entry("options.ini", "fedcba9876543210fedcba9876543210", 1, 1));
    list.entries.back().once = true;

    // Set to false explicitly, so the check after reading proves that a false value is carried
    // through the text.
    list.batches = false;
    const protocol::UpdateList back = protocol::read_entries(protocol::list_text(list));
    EXPECT_FALSE(back.batches);
    ASSERT_TRUE(back.self);
    EXPECT_EQ(back.self->path, "Launcher");
    EXPECT_EQ(back.self->size, 5000u);
    EXPECT_EQ(back.self->extra_objects, list.self->extra_objects);
    EXPECT_EQ(back.self->patches, list.self->patches);
    ASSERT_TRUE(back.cli_self);
    EXPECT_EQ(back.cli_self->path, list.cli_self->path);
    EXPECT_EQ(back.cli_self->hash, list.cli_self->hash);
    EXPECT_EQ(back.cli_self->size, 300u);
    EXPECT_EQ(back.cli_self->sha256, list.cli_self->sha256);
    EXPECT_EQ(back.cli_self->extra_objects, list.cli_self->extra_objects);
    EXPECT_EQ(back.cli_self->patches, list.cli_self->patches);
    ASSERT_EQ(back.entries.size(), list.entries.size());
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
        EXPECT_EQ(back.entries[i].path, list.entries[i].path);
        EXPECT_EQ(back.entries[i].hash, list.entries[i].hash);
        EXPECT_EQ(back.entries[i].size, list.entries[i].size);
        EXPECT_EQ(back.entries[i].timestamp, list.entries[i].timestamp);
        EXPECT_EQ(back.entries[i].critical, list.entries[i].critical);
        EXPECT_EQ(back.entries[i].once, list.entries[i].once);
        EXPECT_EQ(back.entries[i].mode, list.entries[i].mode);
        EXPECT_EQ(back.entries[i].sha256, list.entries[i].sha256);
        EXPECT_EQ(back.entries[i].extra_objects, list.entries[i].extra_objects);
        EXPECT_EQ(back.entries[i].patches, list.entries[i].patches);
    }
    // A data file's entry stays as lists always were: no mode attribute at all.
    const std::string text = protocol::list_text(list);
    // The mode is written in octal without a leading zero, so 0755 appears as 755. Only the game
    // entry sets a mode, so the first and last " mode=" occurrences must be the same position.
    EXPECT_NE(text.find(" mode=\"755\""), std::string::npos);
    EXPECT_EQ(text.find(" mode="), text.rfind(" mode="));
    // Patch offers go into one delta attribute as hash:size pairs, in their stored order,
    // separated by single spaces.
    EXPECT_NE(text.find(" delta=\"" + md5_a + ":0 " + md5_b + ":18446744073709551615\""), std::string::npos) << text;

    // What a launcher reads of the same elements.
    std::vector<std::int64_t> zst_sizes;
    std::vector<std::vector<protocol::PatchOffer>> offers;
    // The callback runs once per element the parser reports, and its second argument is ignored.
    // The expected rows below are, in order, self and the four file entries; cli_self adds no row
    // to this callback.
    protocol::ListParser parser(nullptr, [&](const protocol::ListElement &element, std::size_t) {
        zst_sizes.push_back(element.object_size(protocol::Codec::zstd, -1));
        offers.push_back(element.patch_offers());
    });
    parser.feed(text);
    parser.finish();
    // Beyond what the accessor's type holds: as good as absent.
    EXPECT_EQ(zst_sizes, (std::vector<std::int64_t>{4000, -1, 0, -1, -1}));
    EXPECT_EQ(offers, (std::vector<std::vector<protocol::PatchOffer>>{
                          {{md5_b, 120}}, {}, {}, {{md5_a, 0}, {md5_b, 18446744073709551615u}}, {}}));
}

// Pins the exact text of a list that uses only older facts. Attributes come in the order path,
// hash, size, sha256, timestamp, once, mode. A timestamp is 16 upper-case hex digits with leading
// zeros, so 1 is written 0000000000000001. No zst or delta attribute is written when those facts
// are unset.
TEST(UpdateList, ListWithoutNewFactsIsWrittenAsBefore) {
    protocol::UpdateList list;
    list.self = entry("Launcher", md5_a, 5000);
    list.entries.push_back(entry("Data\\a.pak", md5_b, 10, 0x40E5C25000000000));
    list.entries.back().sha256 = std::string(64, 'a');
    list.entries.push_back(entry("game", md5_b, 20, 1));
    list.entries.back().mode = 0755;
    list.entries.back().once = true;
    EXPECT_EQ(protocol::list_text(list),
              "<?xml version=\"1.0\"?>\n"
              "<files>\n"
              "  <self path=\"Launcher\" hash=\"" + md5_a + "\" size=\"5000\" />\n"
              "  <file path=\"Data\\a.pak\" hash=\"" + md5_b + "\" size=\"10\" sha256=\"" + std::string(64, 'a') +
                  "\" timestamp=\"40E5C25000000000\" />\n"
              "  <file path=\"game\" hash=\"" + md5_b +
                  "\" size=\"20\" timestamp=\"0000000000000001\" once=\"1\" mode=\"755\" />\n"
              "</files>\n");
}

// parse_patch_offers is all or nothing: one malformed pair empties the whole result, even after a
// valid first pair (see the double-space row). It accepts decimal sizes with leading zeros (007
// reads as 7), hashes of exactly 32 lower-case hex digits, and single spaces between pairs.
TEST(UpdateList, MalformedFactsOfNewerListsReadAsAbsent) {
    const std::string md5 = md5_a;
    struct Case {
        std::string delta;
        std::vector<protocol::PatchOffer> offers;
    } cases[] = {
        {"", {}},
        {(md5 + ":10"), {{md5, 10}}},
        {(md5 + ":10 " + md5_b + ":007"), {{md5, 10}, {md5_b, 7}}},
        {(md5 + ":18446744073709551616"), {}},  // 2^64
        {(md5 + ":10  " + md5_b + ":7"), {}},
        {(md5 + ":10 "), {}},
        {(" " + md5 + ":10"), {}},
        {(md5 + ":"), {}},
        {(md5 + ":-1"), {}},
        {(md5 + ":+1"), {}},
        {(md5 + ":1x"), {}},
        {(md5 + "10"), {}},
        {"00112233445566778899AABBCCDDEEFF:10", {}},  // upper case
        {"00112233445566778899aabbccddeef:10", {}},   // 31 digits
        {"00112233445566778899aabbccddeeff0:10", {}},
        {"0011223344556677889gaabbccddeeff:10", {}},
        {(md5 + ":10," + md5_b + ":7"), {}},
        {(md5 + ":10\t" + md5_b + ":7"), {}},
        {(md5 + ":1:2"), {}},
    };
    for (const Case &c : cases) EXPECT_EQ(protocol::parse_patch_offers(c.delta.c_str()), c.offers) << c.delta;
    // A null pointer, as for an element with no delta attribute, must give no offers.
    EXPECT_TRUE(protocol::parse_patch_offers(nullptr).empty());

    // Each bad zst size is paired with an unusable delta. The parser must still report no error,
    // the accessor must return its default, and read_entries must leave the zstd size unset and
    // patches empty.
    const char *sizes[] = {"", "x", "-1", "1.5", " 1", "18446744073709551616"};
    for (const char *size : sizes) {
        const std::string text = "<files><file path=\"a\" hash=\"" + md5 + "\" size=\"1\" zst=\"" + size +
                                 "\" delta=\"" + md5 + ":x\" /></files>";
        protocol::ListParser parser(nullptr, [&](const protocol::ListElement &element, std::size_t) {
            EXPECT_EQ(element.object_size(protocol::Codec::zstd, -1), -1) << size;
        });
        parser.feed(text);
        parser.finish();
        ASSERT_EQ(parser.error(), "");
        const protocol::UpdateList read = protocol::read_entries(text);
        ASSERT_EQ(read.entries.size(), 1u);
        EXPECT_EQ(read.entries[0].extra_objects.of(protocol::Codec::zstd), std::nullopt) << size;
        EXPECT_TRUE(read.entries[0].patches.empty());
    }
}

// Timestamps are hex in either case, and leading zeros are allowed: 18 digits with two leading
// zeros still read. 17 significant digits need more than 64 bits and give nullopt. Modes are
// octal: "8" is not an octal digit and gives nullopt, "0755" reads as 0755, and "777777" is
// refused.
TEST(UpdateList, TimestampsAndModesReadAsNumbersOrNotAtAll) {
    struct {
        const char *text;
        std::optional<std::uint64_t> bits;
    } timestamps[] = {{"40E5C25000000000", 0x40E5C25000000000}, {"0040e5c25000000000", 0x40E5C25000000000},
                      {"1", 1}, {"", std::nullopt}, {"x1", std::nullopt}, {"10000000000000000", std::nullopt}};
    for (const auto &t : timestamps) EXPECT_EQ(protocol::parse_timestamp(t.text), t.bits) << t.text;
    struct {
        const char *text;
        std::optional<unsigned> mode;
    } modes[] = {{"755", 0755}, {"644", 0644}, {"0755", 0755}, {"", std::nullopt}, {"8", std::nullopt},
                 {"rwx", std::nullopt}, {"777777", std::nullopt}};
    for (const auto &m : modes) EXPECT_EQ(protocol::parse_mode(m.text), m.mode) << m.text;
}

}  // namespace
