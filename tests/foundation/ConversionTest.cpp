/*
 * Checks the engine's UTF-8 and UTF-16 converters against texts whose two encodings are built by
 * hand with repeat and +. The converters are never used to make the expected values. Each
 * conversion caps its result at 4095 units and drops any character that would not fit whole. It
 * reports a cut through an optional flag, and each cut text is checked against the warning
 * too_long_warning builds from it. Other cases cover empty input after an oversized one, and a
 * round trip through every character width that records no message box.
 */
#include "File.h"
#include "TextConversion.h"

#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The engine's own parts, tested from inside.
using namespace engine;

namespace {

// One text in both encodings, built from pieces whose encodings are written out
// by hand, so the expectations do not lean on the converter under test.
struct Text {
    std::string utf8;
    std::u16string utf16;
};

// Appends piece to itself times times in both encodings at once, so the pair stays matched; zero
// times gives an empty Text.
Text repeat(const Text &piece, std::size_t times) {
    Text out;
    for (std::size_t i = 0; i < times; ++i) {
        out.utf8 += piece.utf8;
        out.utf16 += piece.utf16;
    }
    return out;
}

// Takes a by value so that copy can be extended and returned while both operands stay unchanged.
Text operator+(Text a, const Text &b) {
    a.utf8 += b.utf8;
    a.utf16 += b.utf16;
    return a;
}

const Text a{"a", u"a"};
const Text e_acute{"\xC3\xA9", u"\u00E9"};              // 2 bytes, 1 unit
const Text euro{"\xE2\x82\xAC", u"\u20AC"};             // 3 bytes, 1 unit
const Text grin{"\xF0\x9F\x98\x80", u"\xD83D\xDE00"};  // 4 bytes, a surrogate pair

// One table row: the input, whether the cut flag and warning are expected, and how many units
// survive. The expectation is a prefix of the target encoding, so kept must fall on a character
// boundary there.
struct Case {
    const char *name;
    Text input;
    bool warns;
    std::size_t kept;  // units of the result: UTF-16 units or UTF-8 bytes
};

// A cut text is told to the player as a warning that shows it whole.
void expect_too_long_warning(const std::u16string &shown, const char *name) {
    // The warning is built from the text it is given, and both callers pass the whole input rather
    // than the cut result.
    const engine::Notice warning = too_long_warning(shown);
    EXPECT_TRUE(warning.text == u"Too long: \"" + shown + u"\"") << name;
    EXPECT_TRUE(warning.caption == u"Warning") << name;
    EXPECT_EQ(warning.icon, engine::NoticeIcon::Warning) << name;
}

}  // namespace

// Exactly 4095 units already counts as cut, while 4094 does not. A pair after 4094 units would
// take units 4095 and 4096, so it is dropped whole and 4094 remain. After 4093 units the pair ends
// at 4095 and is kept. The limit counts result units, so 8188 input bytes still pass uncut.
TEST(Conversion, Utf8ToUtf16KeepsAtMost4095WholeUnits) {
    const std::vector<Case> cases = {
        {"4094 units", repeat(a, 4094), false, 4094},
        {"4095 units", repeat(a, 4095), true, 4095},
        {"5000 units", repeat(a, 5000), true, 4095},
        {"pair would be split at the cut", repeat(a, 4094) + grin + repeat(a, 10), true, 4094},
        {"pair ends exactly at the cut", repeat(a, 4093) + grin + repeat(a, 10), true, 4095},
        {"4094 units from 8188 bytes", repeat(e_acute, 4094), false, 4094},
        {"4095 units from three-byte characters", repeat(euro, 4095), true, 4095},
    };
    for (const Case &c : cases) {
        bool cut = false;
        std::u16string result = utf8_to_utf16(c.input.utf8, &cut);
        EXPECT_TRUE(result == c.input.utf16.substr(0, c.kept))
            << c.name << ": " << result.size() << " units instead of " << c.kept;
        EXPECT_EQ(cut, c.warns) << c.name;
        if (c.warns) expect_too_long_warning(c.input.utf16, c.name);
    }
}

// The same limit counted in bytes. A three-byte character after 4093 bytes would end at 4096, so
// 4093 remain, while four pair bytes after 4091 end exactly at 4095. 2048 two-byte characters make
// 4096 bytes, so the last is dropped and 4094 remain.
TEST(Conversion, Utf16ToUtf8KeepsAtMost4095WholeBytes) {
    const std::vector<Case> cases = {
        {"4094 bytes", repeat(a, 4094), false, 4094},
        {"4095 bytes", repeat(a, 4095), true, 4095},
        {"5000 bytes", repeat(a, 5000), true, 4095},
        {"two-byte character would be split", repeat(a, 4094) + e_acute + repeat(a, 10), true, 4094},
        {"two-byte character ends at the cut", repeat(a, 4093) + e_acute + repeat(a, 10), true, 4095},
        {"three-byte character would be split", repeat(a, 4093) + euro + repeat(a, 10), true, 4093},
        {"four bytes of a pair would be split", repeat(a, 4092) + grin + repeat(a, 10), true, 4092},
        {"four bytes of a pair end at the cut", repeat(a, 4091) + grin + repeat(a, 10), true, 4095},
        {"2047 units as 4094 bytes", repeat(e_acute, 2047), false, 4094},
        {"2048 units as 4096 bytes", repeat(e_acute, 2048), true, 4094},
    };
    for (const Case &c : cases) {
        bool cut = false;
        std::string result = utf16_to_utf8(c.input.utf16, &cut);
        EXPECT_TRUE(result == c.input.utf8.substr(0, c.kept))
            << c.name << ": " << result.size() << " bytes instead of " << c.kept;
        EXPECT_EQ(cut, c.warns) << c.name;
        if (c.warns) expect_too_long_warning(c.input.utf16, c.name);
    }
}

TEST(Conversion, EmptyTextStaysEmptyAfterAnyEarlierConversion) {
    platform::RecordingMessageBoxes boxes;
    // These oversized conversions use the one-argument form and run first, so the empty
    // conversions below follow a cut.
    EXPECT_EQ(utf8_to_utf16(repeat(a, 5000).utf8).size(), 4095u);
    EXPECT_EQ(utf16_to_utf8(repeat(a, 5000).utf16).size(), 4095u);
    // Forgets the boxes recorded so far, so only the empty conversions could add one.
    boxes.clear();
    EXPECT_TRUE(utf8_to_utf16("").empty());
    EXPECT_TRUE(utf16_to_utf8(u"").empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST(Conversion, ShortTextsRoundTripWithEveryCharacterWidth) {
    platform::RecordingMessageBoxes boxes;
    // One character of each UTF-8 width from one to four bytes, framed by plain letters so
    // boundaries on both sides are exercised.
    const Text mixed = a + e_acute + euro + grin + a;
    EXPECT_TRUE(utf8_to_utf16(mixed.utf8) == mixed.utf16);
    EXPECT_EQ(utf16_to_utf8(mixed.utf16), mixed.utf8);
    EXPECT_TRUE(boxes.boxes().empty());
}
