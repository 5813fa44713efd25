/*
 * Tests how the launcher reads its settings: six length-prefixed UTF-16LE fields, scrambled and
 * stored as one RCDATA-type resource in the executable's bundle, plus a stored timestamp taken
 * from the bytes of a data.dat file. The helpers build the unscrambled bytes by hand, so the
 * decoder is checked against an encoding of its own. The fixture writes a launcher file into a
 * temporary folder, points both the executable path and the resource lookup at it, and resets the
 * shared settings object before and after each test. The tests cover field order, flag parsing,
 * short and over-long data, the error box shown when the settings are missing, and where data.dat
 * is looked for.
 */
#include "Settings.h"
#include "StartupSettings.h"
#include "SettingsScramble.h"
#include "File.h"

#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/ResourceBundle.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

using namespace stamped;

namespace {

using Bytes = std::vector<std::uint8_t>;

// One field as the resource holds it before scrambling: a little-endian count, then UTF-16LE units.
Bytes field(const std::u16string &text) {
    // The count is the number of UTF-16 units, low byte first; only bits 0–15 of the size are
    // stored.
    Bytes out{static_cast<std::uint8_t>(text.size() & 0xFF), static_cast<std::uint8_t>(text.size() >> 8)};
    // Each unit is written low byte first, so a surrogate pair stays two counted units.
    for (char16_t unit : text) {
        out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        out.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return out;
}

// Concatenates the fields in order with no separator and no overall count; the reader finds the
// field boundaries from the counts alone.
Bytes fields(std::initializer_list<std::u16string> texts) {
    Bytes out;
    for (const auto &text : texts) {
        Bytes one = field(text);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// Takes its argument by value and scrambles that copy in place, so the caller keeps the plain
// bytes for comparison.
Bytes scrambled(Bytes plain) {
    stamped::scramble_settings(plain);
    return plain;
}

// A launcher in a temporary folder: the resource lookup and the executable's own
// path both point at it, so data.dat is looked for beside it.
class SettingsTest : public ::testing::Test {
protected:
    // Each test starts with a launcher whose bytes form the payload, the executable path set to
    // it, cached listings cleared and default settings.
    void SetUp() override {
        write_file(launcher(), "not really a program, only its bytes before the bundle");
        platform::set_executable_path_for_tests(launcher().string());
        platform::forget_cached_listings();
        settings = stamped::Settings();
    }

    // Clears both paths, so that later tests see neither the launcher nor its bundle.
    void TearDown() override {
        platform::set_resource_source("");
        platform::set_executable_path_for_tests("");
        settings = stamped::Settings();
    }

    std::filesystem::path launcher() const { return dir / "Launcher.exe"; }

    // Gives the launcher a bundle holding `resources` and makes the lookup read it afresh.
    void give_bundle(const platform::ResourceMap &resources) {
        // Writes in place: the launcher's plain bytes stay as payload, and any earlier bundle is
        // replaced.
        ASSERT_EQ(platform::write_bundle(launcher().string(), launcher().string(), resources), "");
        platform::set_resource_source(launcher().string());
    }

    // Makes the scrambled bytes the only resource, under the RCDATA type at the settings id.
    void give_settings(const Bytes &plain) { give_bundle({{{platform::rcdata_resource, stamped::settings_resource_id}, scrambled(plain)}}); }

    // Compares the timestamp by its bits, so values taken from data.dat bytes are checked exactly.
    static std::uint64_t stored_bits() { return std::bit_cast<std::uint64_t>(settings.stored_timestamp); }

    TempDir dir;
};

}  // namespace

TEST_F(SettingsTest, FieldsGoToTheirTextsWithRunCustomFromTheLastField) {
    // Stored order: spare text, base address, shortcut name, skip-shortcut text, auto-run text,
    // run-custom; the shortcut name ends with a surrogate pair, which must come back as the same
    // two units.
    give_settings(fields({u"spare", u"https://example.org/patch/", u"Brindlefen Ünïcode \xD83D\xDE00", u"0", u"1",
                          u"Bin\\Game.exe"}));
    platform::RecordingMessageBoxes boxes;
    // load_settings returns true, and no message box is shown.
    EXPECT_TRUE(stamped::load_settings());
    EXPECT_TRUE(settings.spare_text == u"spare");
    EXPECT_TRUE(settings.base_address == u"https://example.org/patch/");
    EXPECT_TRUE(settings.shortcut_name == u"Brindlefen Ünïcode \xD83D\xDE00");
    EXPECT_FALSE(settings.skip_shortcut);
    EXPECT_TRUE(settings.auto_run_flag);
    EXPECT_TRUE(settings.run_custom == u"Bin\\Game.exe");
    // With no data.dat found, the stored timestamp stays 0.0.
    EXPECT_EQ(settings.stored_timestamp, 0.0);
    EXPECT_TRUE(boxes.boxes().empty());

    // The other way round, so that fields 3 and 4 cannot be swapped unnoticed.
    give_settings(fields({u"", u"", u"", u"1", u"0", u""}));
    stamped::load_settings();
    EXPECT_TRUE(settings.skip_shortcut);
    EXPECT_FALSE(settings.auto_run_flag);
}

// Only the one-unit text "0" reads as false; an empty, doubled or padded text, or one holding a
// NUL unit, reads as true.
TEST_F(SettingsTest, OnlyExactlyZeroIsFalse) {
    const struct {
        std::u16string text;
        bool flag;
    } cases[] = {{u"0", false}, {u"00", true}, {u" 0", true}, {u"0 ", true}, {u"", true}, {u"1", true},
                 {std::u16string(u"0\0", 2), true}};
    for (const auto &c : cases) {
        // Both flags get the same text, while the other fields stay fixed, so that only the flag
        // text varies between cases.
        give_settings(fields({u"", u"x/", u"", c.text, c.text, u"Game.exe"}));
        face::read_settings();
        // The message prints the text's length because a u16string cannot be streamed.
        EXPECT_EQ(settings.skip_shortcut, c.flag) << "text of " << c.text.size() << " units";
        EXPECT_EQ(settings.auto_run_flag, c.flag) << "text of " << c.text.size() << " units";
    }
}

// Six zero counts of 2 bytes each make six empty fields; an empty flag text is not "0", so both
// flags come out true.
TEST_F(SettingsTest, TwelveZeroBytesGiveEmptyTextsAndBothFlagsTrue) {
    give_settings(Bytes(12, 0));
    stamped::load_settings();
    EXPECT_TRUE(settings.spare_text.empty());
    EXPECT_TRUE(settings.base_address.empty());
    EXPECT_TRUE(settings.shortcut_name.empty());
    EXPECT_TRUE(settings.run_custom.empty());
    EXPECT_TRUE(settings.skip_shortcut);
    EXPECT_TRUE(settings.auto_run_flag);
}

TEST_F(SettingsTest, TheWriterStoresWhatTheReaderExpects) {
    stamped::SettingsFields texts = {u"s", u"http://h/", u"Name", u"1", u"0", u"Game.exe"};
    // The writer's output must equal the hand-built plain bytes put through the same scramble, so
    // the writer and the reader share one format.
    EXPECT_EQ(stamped::encode_settings_fields(texts), scrambled(fields({u"s", u"http://h/", u"Name", u"1", u"0", u"Game.exe"})));
    // A resource longer than the table repeats it: byte 512 is scrambled like byte 0.
    std::u16string long_text(300, u'x');
    // The 300 units take 2 + 600 bytes and the five empty fields 2 bytes each, 612 bytes in all,
    // which runs past byte 512.
    Bytes plain = fields({long_text, u"", u"", u"", u"", u""});
    Bytes stored = stamped::encode_settings_fields({long_text, u"", u"", u"", u"", u""});
    ASSERT_EQ(stored.size(), plain.size());
    ASSERT_GT(stored.size(), 512u);
    // XOR of the stored byte with the plain byte gives the table byte applied at that position.
    EXPECT_EQ(stored[512] ^ plain[512], settings_scramble_table[0]);
    EXPECT_EQ(stored[0] ^ plain[0], settings_scramble_table[0]);
    // Decoding undoes the scramble and returns the long text as field 0.
    EXPECT_EQ(stamped::decode_settings_fields(stored)[0], long_text);
}

TEST_F(SettingsTest, CountsRunningPastTheEndStopTheReading) {
    const Bytes whole = fields({u"spare", u"http://h/", u"Name", u"0", u"0", u"Game.exe"});
    const std::size_t after_field_1 = field(u"spare").size() + field(u"http://h/").size();
    // A count larger than the units that follow yields the units that are there: 0xFFFF followed
    // by two units gives "ab". A lone trailing byte is dropped, and a cut inside a count ends the
    // reading. The last case removes 3 of the 16 bytes of "Game.exe", leaving six whole units,
    // "Game.e", and one odd byte.
    const struct {
        const char *name;
        Bytes plain;
        stamped::SettingsFields expected;
    } cases[] = {
        {"nothing at all", {}, {}},
        {"half a count", {5}, {}},
        {"count larger than the data", Bytes{0xFF, 0xFF, 'a', 0, 'b', 0}, {u"ab", u"", u"", u"", u"", u""}},
        {"odd byte after the units", Bytes{3, 0, 'a', 0, 'b', 0, 'c'}, {u"ab", u"", u"", u"", u"", u""}},
        {"ends after field 1", Bytes(whole.begin(), whole.begin() + after_field_1), {u"spare", u"http://h/"}},
        {"ends inside count of field 2", Bytes(whole.begin(), whole.begin() + after_field_1 + 1), {u"spare", u"http://h/"}},
        {"ends inside field 5", Bytes(whole.begin(), whole.end() - 3), {u"spare", u"http://h/", u"Name", u"0", u"0", u"Game.e"}},
    };
    for (const auto &c : cases) {
        // The data alone, in a buffer of exactly its size: a read beyond it is an
        // error under the address sanitizer.
        stamped::SettingsFields got = stamped::decode_settings_fields(scrambled(c.plain));
        // Compares as many fields as the decoder returned.
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i] == c.expected[i]) << c.name << ", field " << i;
    }

    // Through the launcher's own resource: the fields that are missing count as empty texts.
    give_settings(Bytes(whole.begin(), whole.begin() + after_field_1));
    stamped::load_settings();
    EXPECT_TRUE(settings.base_address == u"http://h/");
    EXPECT_TRUE(settings.shortcut_name.empty());
    EXPECT_TRUE(settings.skip_shortcut);
    EXPECT_TRUE(settings.auto_run_flag);
    EXPECT_TRUE(settings.run_custom.empty());
}

// A seventh field after run-custom is never read, and run-custom keeps the sixth field's value.
TEST_F(SettingsTest, BytesAfterTheSixthFieldAreIgnored) {
    Bytes plain = fields({u"", u"http://h/", u"", u"0", u"0", u"Game.exe"});
    Bytes tail = field(u"more");
    plain.insert(plain.end(), tail.begin(), tail.end());
    give_settings(plain);
    stamped::load_settings();
    EXPECT_TRUE(settings.run_custom == u"Game.exe");
    EXPECT_FALSE(settings.skip_shortcut);
}

// A missing bundle and a bundle without the settings resource must each show exactly one error box
// and then throw EngineError with "No resource!".
TEST_F(SettingsTest, MissingResourceShowsTheBoxThenRaises) {
    const struct {
        const char *name;
        bool bundle;
    } cases[] = {{"no bundle at all", false}, {"bundle without settings", true}};
    for (const auto &c : cases) {
        if (c.bundle) {
            // Other resources, and the settings' identifier under another type, are not the settings.
            give_bundle({{{platform::string_resource, 1}, {'h', 'i'}},
                         {{platform::string_resource, stamped::settings_resource_id}, scrambled(fields({u"", u"", u"", u"", u"", u""}))}});
        } else {
            // Points the lookup at the launcher as written in SetUp, which has no bundle.
            platform::set_resource_source(launcher().string());
        }
        // Captures the boxes shown during read_settings for the checks below.
        platform::RecordingMessageBoxes boxes;
        try {
            face::read_settings();
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EngineError &error) {
            EXPECT_STREQ(error.what(), "No resource!") << c.name;
        }
        auto recorded = boxes.boxes();
        ASSERT_EQ(recorded.size(), 1u) << c.name;
        EXPECT_TRUE(recorded[0].text == u"No settings. Please use Packsmith.exe") << c.name;
        EXPECT_TRUE(recorded[0].caption == u"Error") << c.name;
        EXPECT_EQ(recorded[0].icon, platform::MsgIcon::Error) << c.name;
    }
}

// The first 8 bytes of data.dat give the timestamp's bits, little-endian; a shorter file fills
// only the low bytes, extra bytes are ignored, and a missing or empty file gives zero. The folder
// part of run-custom, with backslashes, chooses the folder, and its case need not match the folder
// on disk.
TEST_F(SettingsTest, DataDatBesideTheGameGivesTheStoredTimestamp) {
    const std::string eight = "\x01\x02\x03\x04\x05\x06\x07\x08";
    const struct {
        const char *name;
        std::u16string run_custom;
        const char *data_dat;  // relative to the launcher's folder; nullptr: none
        std::string content;
        std::uint64_t bits;
    } cases[] = {
        {"no data.dat", u"Game.exe", nullptr, "", 0},
        {"empty", u"Game.exe", "data.dat", "", 0},
        {"4 bytes are the low half", u"Game.exe", "data.dat", eight.substr(0, 4), 0x0000000004030201ull},
        {"8 bytes", u"Game.exe", "data.dat", eight, 0x0807060504030201ull},
        {"12 bytes, the first 8 count", u"Game.exe", "data.dat", eight + "\xFF\xFF\xFF\xFF", 0x0807060504030201ull},
        {"in the folder of run_custom", u"Bin\\Game.exe", "Bin/data.dat", eight, 0x0807060504030201ull},
        {"two folders deep", u"Bin\\x64\\Game.exe", "Bin/x64/data.dat", eight, 0x0807060504030201ull},
        {"folder named in another case", u"BIN\\Game.exe", "bin/data.dat", eight, 0x0807060504030201ull},
    };
    // The working folder is saved and restored after each case, because data.dat is looked up
    // relative to it.
    const std::filesystem::path previous = std::filesystem::current_path();
    for (const auto &c : cases) {
        // Each case gets its own folder, so no case can find files written by an earlier one.
        TempDir folder;
        // data.dat is found in the client folder, the working folder.
        platform::enter_folder(folder.path().string());
        write_file(folder / "Launcher.exe", "payload");
        platform::set_executable_path_for_tests((folder / "Launcher.exe").string());
        ASSERT_EQ(platform::write_bundle((folder / "Launcher.exe").string(), (folder / "Launcher.exe").string(),
                                         {{{platform::rcdata_resource, stamped::settings_resource_id},
                                           scrambled(fields({u"", u"http://h/", u"", u"0", u"0", c.run_custom}))}}),
                  "");
        platform::set_resource_source((folder / "Launcher.exe").string());
        // A decoy where a wrong rule would look: beside the launcher when the game
        // lives in a folder, in a folder when it does not.
        write_file(folder / (c.run_custom.find_first_of(u"\\/") == std::u16string::npos ? "Bin/data.dat" : "data.dat"),
                   "\xEE\xEE\xEE\xEE\xEE\xEE\xEE\xEE");
        if (c.data_dat) write_file(folder / c.data_dat, c.content);

        EXPECT_TRUE(stamped::load_settings()) << c.name;
        // For example, the 4-byte case puts 01 02 03 04 into the low four bytes, giving
        // 0x04030201.
        EXPECT_EQ(stored_bits(), c.bits) << c.name;
        platform::enter_folder(previous.string());
    }
}

// In the client folder (the working folder), wherever the launcher lives.
TEST_F(SettingsTest, DataDatPathIsTheGameFolderInTheClientFolder) {
    // The path keeps run-custom's folder part, turns backslashes into slashes and appends
    // data.dat; with no folder, or an empty text, the result is data.dat in the working folder,
    // and a trailing backslash leaves just the folder.
    EXPECT_EQ(stamped::data_dat_path(u"Game.exe"), "data.dat");
    EXPECT_EQ(stamped::data_dat_path(u""), "data.dat");
    EXPECT_EQ(stamped::data_dat_path(u"Bin\\Game.exe"), "Bin/data.dat");
    EXPECT_EQ(stamped::data_dat_path(u"Bin\\"), "Bin/data.dat");
}
