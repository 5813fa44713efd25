// Names compare by Unicode simple case folding, the same on every side.
#include "Protocol/CaseFold.h"

#include "Platform/Utf.h"

#include <gtest/gtest.h>

namespace {

std::u16string utf16(std::string_view utf8) { return platform::to_utf16(utf8); }

struct NamePair {
    const char *why;
    std::string_view a, b;
    bool same;
};

// Each pair is checked through every entry point. Simple folding maps one code point to one, which
// is why ß stays apart from ss and İ matches nothing.
const NamePair pairs[] = {
    {"ASCII", "Data\\Textures.PAK", "data\\textures.pak", true},
    {"ASCII differs", "Data\\A.dat", "Data\\B.dat", false},
    {"Latin-1", "ÀÉÎÕÜÆØÞ", "àéîõüæøþ", true},
    {"Greek final sigma", "ΣΊΣΥΦΟΣ", "σίσυφος", true},
    {"Greek final and medial sigma", "ς", "σ", true},
    {"Cyrillic", "ЖУРНАЛ Ёлка", "журнал ёлка", true},
    {"Deseret, beyond the BMP", "\U00010400\U00010426", "\U00010428\U0001044E", true},
    {"Kelvin sign", "\u212A", "k", true},
    {"Kelvin sign and capital K", "\u212A", "K", true},
    {"capital sharp s", "\u1E9E", "ß", true},
    {"sharp s is not ss (simple folding)", "ß", "ss", false},
    {"dotless i is its own letter", "ı", "I", false},
    {"dotted capital I has no simple folding", "İ", "i", false},
    {"length differs", "abc", "abcd", false},
};

TEST(CaseFoldTest, NamesFoldAlikeOnEveryForm) {
    for (const NamePair &pair : pairs) {
        SCOPED_TRACE(pair.why);
        EXPECT_EQ(protocol::equal_ignoring_case_utf8(pair.a, pair.b), pair.same);
        EXPECT_EQ(protocol::fold_case_utf8(pair.a) == protocol::fold_case_utf8(pair.b), pair.same);
        EXPECT_EQ(protocol::equal_ignoring_case(utf16(pair.a), utf16(pair.b)), pair.same);
        EXPECT_EQ(protocol::compare_ignoring_case(utf16(pair.a), utf16(pair.b)) == 0, pair.same);
        EXPECT_EQ(protocol::fold_case(utf16(pair.a)) == protocol::fold_case(utf16(pair.b)), pair.same);
        // Folding the same text as UTF-8 and as UTF-16 must give the same code points.
        EXPECT_EQ(utf16(protocol::fold_case_utf8(pair.a)), protocol::fold_case(utf16(pair.a)));
    }
}

TEST(CaseFoldTest, CodePointsFoldByTheTable) {
    EXPECT_EQ(protocol::fold_case(U'A'), U'a');
    EXPECT_EQ(protocol::fold_case(U'a'), U'a');
    EXPECT_EQ(protocol::fold_case(U'5'), U'5');
    EXPECT_EQ(protocol::fold_case(U'\u00C9'), U'\u00E9');
    EXPECT_EQ(protocol::fold_case(U'\u03A3'), U'\u03C3');
    EXPECT_EQ(protocol::fold_case(U'\u03C2'), U'\u03C3');
    EXPECT_EQ(protocol::fold_case(U'\u212A'), U'k');
    EXPECT_EQ(protocol::fold_case(U'\U00010400'), U'\U00010428');
    EXPECT_EQ(protocol::fold_case(U'\U0001E900'), U'\U0001E922');  // Adlam, the table's last block
    EXPECT_EQ(protocol::fold_case(U'\U0010FFFF'), U'\U0010FFFF');
    // The BMP table is indexed by UTF-16 unit, and a lone surrogate unit such as 0xD801 maps to
    // itself.
    EXPECT_EQ(protocol::fold_case_bmp_table()[u'\u0416'], u'\u0436');
    EXPECT_EQ(protocol::fold_case_bmp_table()[0xD801], 0xD801);
}

TEST(CaseFoldTest, FoldingTwiceChangesNothing) {
    // Covers all 0x110000 code points, surrogates included; folding a second time must change
    // nothing.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        char32_t once = protocol::fold_case(c);
        if (protocol::fold_case(once) != once) ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c);
    }
}

TEST(CaseFoldTest, SurrogatePairsOrderAsCodePoints) {
    // U+FFFD lies above the units of any surrogate pair but below its code point.
    EXPECT_LT(protocol::compare_ignoring_case(u"\uFFFD", u"\U00010428"), 0);
    EXPECT_GT(protocol::compare_ignoring_case(u"\U00010400", u"\uFFFD"), 0);
    // A string that is a prefix of another sorts first, and letters compare after folding, so "b"
    // sorts above "A".
    EXPECT_LT(protocol::compare_ignoring_case(u"ab", u"ABC"), 0);
    EXPECT_GT(protocol::compare_ignoring_case(u"b", u"A"), 0);
}

TEST(CaseFoldTest, IllFormedTextPassesUnchanged) {
    // Ill-formed sequences are copied through unchanged: a cut two-byte lead, an overlong
    // three-byte form, an encoded surrogate and lone UTF-16 surrogates. The letters around them
    // still fold.
    EXPECT_EQ(protocol::fold_case_utf8("A\xC3(B\xE0\x80\x80" "C\xED\xA0\x80"), "a\xC3(b\xE0\x80\x80" "c\xED\xA0\x80");
    EXPECT_EQ(protocol::fold_case(std::u16string_view(u"A\xD800" u"B\xDC00", 4)), std::u16string(u"a\xD800" u"b\xDC00", 4));
    // An overlong form of "A" is no letter A.
    EXPECT_FALSE(protocol::equal_ignoring_case_utf8("\xC1\x81", "a"));
    // Invalid bytes must match byte for byte while the letters around them fold, so two different
    // invalid bytes differ.
    EXPECT_TRUE(protocol::equal_ignoring_case_utf8("x\xFFY", "X\xFFy"));
    EXPECT_FALSE(protocol::equal_ignoring_case_utf8("\xFF", "\xFE"));
}

TEST(CaseFoldTest, FileLayerFoldsByTheSameTable) {
    // The file layer must use the protocol's BMP table, so both layers fold names alike.
    EXPECT_EQ(platform::fold_case_table(), protocol::fold_case_bmp_table());
    EXPECT_EQ(platform::fold_case(u'\u212A'), u'k');
    EXPECT_EQ(platform::fold_case(u'\u03C2'), u'\u03C3');
}

}  // namespace
