/*
 * Checks the reader that turns an XML file list into `File` entries and a self entry, refusing
 * anything malformed or unsafe. Two helpers drive it: `parse` runs `parse_file_list` once and
 * keeps the message boxes shown while it ran. `reading_of` feeds a `ListReader` in pieces cut at
 * chosen offsets, calls `finish`, and writes everything that came out as one text, so two readings
 * can be compared as strings. Notices go through `face::show_notice` with the English strings, so
 * the tests compare the English wording of each box. The cases cover parser errors, lists cut into
 * pieces, self entries, signed lists, duplicate paths, line ends, timestamps and unsafe paths.
 */
#include "DownloaderThread/ListReader.h"
#include "DownloaderThread/RunContext.h"
#include "EngineHarness.h"
#include "RunTexts.h"
#include "TextConversion.h"
#include "PathCases.h"

#include "Platform/MessageBox.h"
#include "Platform/Utf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string_view>

// The engine's own parts, tested from inside.
using namespace engine;

namespace {

// 32 hex digits, a well-formed MD5 used as the hash of most entries; its first byte is 0x00 and
// its second 0x11, which some tests check.
const char *const hash_a = "00112233445566778899aabbccddeeff";

// What one parse left behind: the verdict, the ordinary entries, the self entry and every box
// shown during the call.
struct Parsed {
    bool ok = false;
    std::vector<File> files;
    File self;
    std::vector<platform::RecordedBox> boxes;
};

// `boxes` lives for the whole call, so every box shown while parsing is recorded, and it is copied
// out before it goes out of scope. With the default `reading` the list is treated as unsigned.
Parsed parse(const std::string &document, const ListReading &reading = {}) {
    platform::RecordingMessageBoxes boxes;
    Parsed p;
    const std::vector<std::u16string> strings = english_strings();
    // Each notice becomes a box with English text, so the texts the tests expect are the English
    // ones.
    p.ok = parse_file_list(document, p.files, p.self, reading, nullptr,
                           [&](const engine::Notice &notice) { face::show_notice(notice, strings); });
    p.boxes = boxes.boxes();
    return p;
}

// Everything a reading gives, as text: the verdict, what was raised, the boxes,
// the facts, the self entry and every entry.
std::string reading_of(const std::string &document, const std::vector<std::size_t> &cuts) {
    platform::RecordingMessageBoxes boxes;
    const std::vector<std::u16string> strings = english_strings();
    std::vector<File> files;
    File self;
    ListFacts facts;
    // Read as the window launcher with the second field true, the setting the signed-list test
    // uses; every entry in the chunking documents carries a sha256 for this reason.
    ListReader reader({stamped::LauncherKind::Window, true});
    std::string out;
    std::size_t from = 0;
    // `cuts` must rise and stay within the document. Each piece runs from the previous cut to this
    // one, so cuts {3, 7} on 10 bytes feed [0,3), [3,7) and then [7,10). A cut of 0 feeds an empty
    // piece first.
    for (std::size_t cut : cuts) {
        reader.feed(std::string_view(document).substr(from, cut - from));
        from = cut;
    }
    // The rest is fed even when it is empty, as happens when the last cut equals the size.
    reader.feed(std::string_view(document).substr(from));
    // `finish` either gives a verdict or raises `EngineError`. Both are written down, so a refusal
    // and a raised error give different texts.
    try {
        const bool ok = reader.finish(files, self, &facts,
                                      [&](const engine::Notice &notice) { face::show_notice(notice, strings); });
        out += ok ? "read" : "refused";
    } catch (const EngineError &error) {
        out += std::string("raised ") + error.what();
    }
    // Boxes come after the verdict in the order they were shown, with caption and text, so a
    // change in either shows up.
    for (const platform::RecordedBox &box : boxes.boxes())
        out += "\nbox " + platform::to_utf8(box.caption) + ": " + platform::to_utf8(box.text);
    out += facts.batches ? "\nbatches" : "\nno batches";
    // One line per entry: path, MD5 in hex, size, timestamp, flags and execute bits. The sha256
    // and the patch count are added only when present, so a missing one also changes the text.
    auto entry = [&](const File &f) {
        out += "\n" + platform::to_utf8(f.path) + " " + protocol::to_hex(f.hash) + " " + std::to_string(f.size) +
               " " + std::to_string(f.timestamp) + (f.critical ? " critical" : "") + (f.once ? " once" : "") +
               " x" + std::to_string(f.execute_bits) + (f.sha256 ? " " + protocol::to_hex(*f.sha256) : "") +
               (f.patches ? " patches " + std::to_string(f.patches->size()) : "");
    };
    // The self entry is always written, even with an empty path, so a list without one still gives
    // a line.
    entry(self);
    for (const File &f : files) entry(f);
    return out;
}

// Each malformed document must give a false verdict and exactly one box: the parser's own message
// under the error caption with the error icon.
TEST(ListReader, RejectsDocumentsWithTheParsersMessage) {
    struct Case {
        std::string document;
        std::u16string message;
    } cases[] = {
        {"", u"No document element found"},
        {"<files><file path=\"a\"></files>", u"Start-end tags mismatch"},
        {"<files><file path=\"a\" hash/></files>", u"Error parsing element attribute"},
        {"<files><file path=\"a\"><x><timestamp/></x></file></files>", u"Invalid XML (contains <timestamp />)!"},
        {"<timestamp/>", u"Invalid XML (contains <timestamp />)!"},
        // The root never closed, or nothing but blanks and a declaration.
        {"<files><file path=\"a\"/>", u"Start-end tags mismatch"},
        {"<?xml version=\"1.0\"?>\n  ", u"No document element found"},
        {"<files><file path=\"a\" hash=x/></files>", u"Error parsing element attribute"},
        {"<files><file path=\"a\" path=\"b\"/></files>", u"Error parsing element attribute"},
        {"<files><file path=\"a\xff\"/></files>", u"Error parsing element attribute"},
        {"<files><file path=\"a&nbsp;\"/></files>", u"Error parsing element attribute"},
        // XML has no place for a C0 control, even written as a reference.
        {"<files><file path=\"a&#27;\"/></files>", u"Error parsing element attribute"},
        {"<files><file path=\"a\"/></file></files>", u"Start-end tags mismatch"},
        {"<files></files x>", u"Error parsing end element tag"},
        {"<files><file\x01/></files>", u"Error parsing start element tag"},
        {"<files><1file/></files>", u"Could not determine tag type"},
        {"<files>&nbsp;</files>", u"Error parsing PCDATA section"},
        {"<files><!-- a -- b --></files>", u"Error parsing comment"},
        {"<files><![CDATA[ never closed </files>", u"Error parsing CDATA section"},
        {"<?xml version=\"1.0\" standalone=\"maybe\"?><files/>",
         u"Error parsing document declaration/processing instruction"},
        // A list never declares entities; one that does could expand without end.
        {"<!DOCTYPE files [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><files/>",
         u"Error parsing document type declaration"},
        // One document: a second root after it is markup out of place.
        {"<files/><files/>", u"Error parsing start element tag"},
        {"<files/>text", u"Error parsing PCDATA section"},
        // Markup that never ends is not held without bound: an honest list has
        // none beyond some kilobytes.
        {"<files><file path=\"" + std::string(17 << 20, 'a') + "\"/></files>", u"Could not allocate memory"},
        {"<files><!--" + std::string(17 << 20, 'a') + "--></files>", u"Could not allocate memory"},
    };
    for (const auto &c : cases) {
        Parsed p = parse(c.document);
        // Only the first 100 bytes are printed, because two documents are over 17 MiB.
        EXPECT_FALSE(p.ok) << c.document.substr(0, 100);
        ASSERT_EQ(p.boxes.size(), 1u) << c.document.substr(0, 100);
        EXPECT_EQ(p.boxes[0].text, c.message) << c.document.substr(0, 100);
        EXPECT_EQ(p.boxes[0].caption, u"Error in XML file!");
        EXPECT_EQ(p.boxes[0].icon, platform::MsgIcon::Error);
    }
}

// The list is read as it arrives, in pieces of whatever size the network gives:
// cut anywhere, every list reads as it does whole, faults and their words included.
TEST(ListReader, AListCutAtEveryByteReadsAsItDoesWhole) {
    // 64 hex digits, a well-formed SHA-256. The signed reading in `reading_of` needs it on every
    // entry.
    const std::string sha(64, 'c');
    // The attributes every entry in these documents shares, so that a difference comes only from
    // what each case adds.
    const std::string entry = std::string(" hash=\"") + hash_a + "\" size=\"12\" sha256=\"" + sha + "\"";
    const std::string documents[] = {
        // A list as packsmith writes it, with everything an entry may say.
        "<?xml version=\"1.0\"?>\r\n<files batches=\"none\">\r\n  <self path=\"Launcher\"" + entry +
            " cli-path=\"cli\"/>\r\n  <critical path=\"Data\\\xc3\xa9t\xc3\xa9.pak\"" + entry +
            " timestamp=\"40E5C25000000000\" mode=\"755\" zst=\"9\" delta=\"" + hash_a +
            ":3\"/>\r\n  <!-- a comment -->\r\n  <file path=\"a &amp; b\"" + entry +
            " once=\"\"><![CDATA[<ignored/>]]></file>\r\n  <file path=\"data\\\xc3\x89T\xc3\x89.PAK\"" + entry +
            "/>\r\n</files>\r\n",
        // A warning for a path cut short, then the entries go on.
        "<files><file path=\"" + std::string(5000, 'p') + "\"" + entry + "/><file path=\"b\"" + entry + "/></files>",
        // Refusals and errors raised, each after some entries.
        "<files><file path=\"a\"" + entry + "/><file path=\"..\\up\"" + entry + "/></files>",
        "<files><file path=\"a\"" + entry + "/><file path=\"b\" hash=\"" + hash_a + "\"/></files>",
        "<files><file path=\"a\"" + entry + "/><file path=\"b\"" + entry + " timestamp=\"x\"/></files>",
        "<files><self path=\"L\" hash=\"abc\"/><file path=\"a\"" + entry + "/></files>",
        "<files><file path=\"a\"" + entry + "/><deep><timestamp/></deep></files>",
        // Malformed, at the start, inside an attribute, at the very end.
        "\xef\xbb\xbf<files><file path=\"a\"" + entry + "/><file path=\"b\" hash/></files>",
        "<files><file path=\"a\"" + entry + "/><file path=\"b\xc3\"" + entry + "/></files>",
        "<files><file path=\"a\"" + entry + "/></files",
        "<files><file path=\"a\"" + entry + "/></filez>",
        "",
    };
    // The document read in one piece is the reference every cut reading must equal.
    for (const std::string &document : documents) {
        const std::string whole = reading_of(document, {});
        SCOPED_TRACE(whole);
        // Each single cut from 0 to the size splits the document in two. `ASSERT` stops at the
        // first cut that differs and reports its offset.
        for (std::size_t cut = 0; cut <= document.size(); ++cut) ASSERT_EQ(reading_of(document, {cut}), whole) << cut;
        std::vector<std::size_t> every_byte;
        // Cuts 1 to size-1 make every piece one byte long. For the empty document there are no
        // cuts, and one empty piece is fed.
        for (std::size_t at = 1; at < document.size(); ++at) every_byte.push_back(at);
        EXPECT_EQ(reading_of(document, every_byte), whole);
    }
    // The readings differ where the lists do: the comparison sees what it must.
    EXPECT_NE(reading_of(documents[0], {}), reading_of(documents[1], {}));
    // Also checks that the self entry's line with its hash and size 12 appears, so an empty
    // reading could not pass as equal.
    EXPECT_NE(reading_of(documents[0], {}).find("\nLauncher " + std::string(hash_a) + " 12"), std::string::npos)
        << reading_of(documents[0], {});
}

// Elements other than `self` and `critical` are ordinary entries. The match is case-sensitive, so
// `Critical` is not critical. An `once` attribute sets the flag whatever its value, even "0" or
// empty.
TEST(ListReader, ReadsSelfCriticalOnceSizesAndTimestamps) {
    Parsed p = parse(std::string("<files>\n") + "<self path=\"Launcher\" hash=\"" + hash_a + "\"/>\n" +
                     "<critical path=\"Data\\Engine.dll\" hash=\"" + hash_a +
                     "\" size=\"1048576\" timestamp=\"40E5C25000000000\"/>\n" +
                     "<Critical path=\"Data\\Capital.dat\" hash=\"" + hash_a + "\" size=\"5\"/>\n" +
                     "<file path=\"Data\\Options.ini\" hash=\"" + hash_a + "\" size=\"2048\" once=\"0\"/>\n" +
                     "<file path=\"Data\\Empty.ini\" hash=\"" + hash_a + "\" once=\"\"/>\n" +
                     "<self path=\"Second\" hash=\"" + hash_a + "\" size=\"7\"/>\n" + "</files>\n");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.self.path, u"Launcher");
    // The self entry gives no size attribute and reads as -1.
    EXPECT_EQ(p.self.size, -1);
    EXPECT_EQ(p.self.hash[1], 0x11);
    ASSERT_EQ(p.files.size(), 5u);
    auto find = [&](const std::u16string &path) {
        auto it = std::find_if(p.files.begin(), p.files.end(), [&](const File &f) { return f.path == path; });
        EXPECT_NE(it, p.files.end());
        return *it;
    };
    File engine = find(u"Data\\Engine.dll");
    EXPECT_TRUE(engine.critical);
    EXPECT_FALSE(engine.once);
    EXPECT_EQ(engine.size, 1048576);
    // `timestamp_value` reads the 16 hex digits as 44562.5.
    EXPECT_EQ(engine.timestamp_value(), 44562.5);
    EXPECT_FALSE(find(u"Data\\Capital.dat").critical);
    EXPECT_TRUE(find(u"Data\\Options.ini").once);
    File empty = find(u"Data\\Empty.ini");
    EXPECT_TRUE(empty.once);
    // This entry gives no size and reads as 0, unlike the self entry above without one; with no
    // timestamp, the timestamp stays 0.
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.timestamp, 0u);
    EXPECT_EQ(find(u"Second").size, 7);  // "self" in second place is an ordinary entry
}

// A list holding only its self entry is read, with no ordinary entries. An empty `<files/>` leaves
// the self entry with an empty path.
TEST(ListReader, OnlyASelfEntryGivesAnEmptySet) {
    Parsed p = parse(std::string("<files><self path=\"L\" hash=\"") + hash_a + "\" size=\"3\"/></files>");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.self.size, 3);
    EXPECT_TRUE(p.files.empty());
    Parsed none = parse("<files/>");
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(none.self.path.empty());
}

// One self element serves both launchers: the window reads path, hash and size,
// launcher-cli only its own "cli-" facts and nothing else.
TEST(ListReader, EachKindOfLauncherReadsItsOwnSelfEntry) {
    // The byte-reversed form of `hash_a`, so that its first byte 0xff shows which set of facts the
    // self entry took.
    const char *const hash_b = "ffeeddccbbaa99887766554433221100";
    const std::string both = std::string("<files><self path=\"Launcher\" hash=\"") + hash_a + "\" size=\"9\" " +
                             "cli-path=\"bin\\launcher-cli\" cli-hash=\"" + hash_b + "\" cli-size=\"4\"/>" +
                             "<file path=\"a\" hash=\"" + hash_a + "\" size=\"1\"/></files>";
    const std::string window_only = std::string("<files><self path=\"Launcher\" hash=\"") + hash_a +
                                    "\" size=\"9\"/><file path=\"a\" hash=\"" + hash_a + "\" size=\"1\"/></files>";
    // The cli-path climbs out of the folder: the window, which ignores cli- facts, reads the list,
    // while launcher-cli refuses it.
    const std::string unsafe_cli = std::string("<files><self path=\"Launcher\" hash=\"") + hash_a +
                                   "\" cli-path=\"..\\launcher-cli\" cli-hash=\"" + hash_b + "\"/></files>";
    // `document` is a reference into the three strings above, which outlive the array.
    struct Case {
        const std::string &document;
        stamped::LauncherKind kind;
        bool ok;
        std::u16string self_path;
        std::int64_t self_size;
        std::uint8_t first_hash_byte;
    } cases[] = {
        {both, stamped::LauncherKind::Window, true, u"Launcher", 9, 0x00},
        {both, stamped::LauncherKind::Cli, true, u"bin\\launcher-cli", 4, 0xff},
        {window_only, stamped::LauncherKind::Window, true, u"Launcher", 9, 0x00},
        {window_only, stamped::LauncherKind::Cli, true, u"", 0, 0x00},
        {unsafe_cli, stamped::LauncherKind::Window, true, u"Launcher", -1, 0x00},
        {unsafe_cli, stamped::LauncherKind::Cli, false, u"", 0, 0x00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.document + (c.kind == stamped::LauncherKind::Cli ? " read by launcher-cli" : " read by the window"));
        Parsed p = parse(c.document, {c.kind});
        EXPECT_EQ(p.ok, c.ok);
        if (!c.ok) {
            ASSERT_EQ(p.boxes.size(), 1u);
            EXPECT_EQ(p.boxes[0].text, u"Invalid path in XML file: ..\\launcher-cli");
            continue;
        }
        EXPECT_EQ(p.self.path, c.self_path);
        EXPECT_EQ(p.self.size, c.self_size);
        EXPECT_EQ(p.self.hash[0], c.first_hash_byte);
        // `unsafe_cli` has no ordinary entry, so nothing is read besides the self entry.
        EXPECT_EQ(p.files.size(), c.document == unsafe_cli ? 0u : 1u);
    }
}

// A signed list vouches for every file by SHA-256, the launcher itself included;
// one entry without it and the list is refused. Unsigned, the digest is not read.
TEST(ListReader, ASignedListGivesEveryFileItsSha256) {
    const std::string sha_a(64, 'a'), sha_b(64, 'b');
    // Builds a list of the self entry and one file. Each gets a sha256 attribute only when its
    // string is not empty.
    auto list = [&](const std::string &self_sha, const std::string &file_sha) {
        return std::string("<files><self path=\"Launcher\" hash=\"") + hash_a + "\" size=\"9\"" +
               (self_sha.empty() ? "" : " sha256=\"" + self_sha + "\"") + "/><file path=\"Data\\a\" hash=\"" + hash_a +
               "\" size=\"1\"" + (file_sha.empty() ? "" : " sha256=\"" + file_sha + "\"") + "/></files>";
    };
    Parsed both = parse(list(sha_a, sha_b), {stamped::LauncherKind::Window, true});
    ASSERT_TRUE(both.ok);
    ASSERT_TRUE(both.self.sha256);
    EXPECT_EQ(protocol::to_hex(*both.self.sha256), sha_a);
    ASSERT_EQ(both.files.size(), 1u);
    ASSERT_TRUE(both.files.begin()->sha256);
    EXPECT_EQ(protocol::to_hex(*both.files.begin()->sha256), sha_b);

    struct Case {
        std::string document;
        std::u16string named;
    } refused[] = {
        {list("", sha_b), u"Launcher"},
        {list(sha_a, ""), u"Data\\a"},
        {list(sha_a, "not a digest"), u"Data\\a"},
    };
    for (const Case &c : refused) {
        Parsed p = parse(c.document, {stamped::LauncherKind::Window, true});
        EXPECT_FALSE(p.ok) << c.document.substr(0, 100);
        ASSERT_EQ(p.boxes.size(), 1u) << c.document.substr(0, 100);
        EXPECT_EQ(p.boxes[0].text, u"The signed list gives no SHA-256 digest for " + c.named);
    }
    // With the default reading and no digests at all, the list is read and the entry has no
    // sha256.
    Parsed unsigned_list = parse(list("", ""));
    ASSERT_TRUE(unsigned_list.ok);
    EXPECT_FALSE(unsigned_list.files.begin()->sha256);
}

// Paths are compared without letter case, so the second spelling is dropped and the first keeps
// its size of 1.
TEST(ListReader, FirstOfCaseDifferingDuplicatesWins) {
    Parsed p = parse(std::string("<files><file path=\"Data\\Sound.dat\" hash=\"") + hash_a +
                     "\" size=\"1\"/><file path=\"data\\sound.DAT\" hash=\"" + hash_a + "\" size=\"2\"/></files>");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.files.size(), 1u);
    EXPECT_EQ(p.files.begin()->path, u"Data\\Sound.dat");
    EXPECT_EQ(p.files.begin()->size, 1);
}

TEST(ListReader, LineEndsDoNotMatter) {
    // A line break inside the tag separates two attributes, so it must count as blank space in all
    // three forms.
    std::string lf = std::string("<files>\n<file path=\"a b\" hash=\"") + hash_a + "\" size=\"1\"\n timestamp=\"40E5EFF800000000\"/>\n</files>\n";
    std::string crlf, cr;
    // Makes a CR-LF copy and a lone-CR copy of the LF document.
    for (char ch : lf) {
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        cr += ch == '\n' ? '\r' : ch;
    }
    for (const auto &document : {crlf, cr}) {
        Parsed a = parse(lf), b = parse(document);
        ASSERT_TRUE(a.ok && b.ok);
        ASSERT_EQ(b.files.size(), 1u);
        EXPECT_EQ(a.files.begin()->path, b.files.begin()->path);
        // The timestamp must read as 44927.75 whatever ends the lines.
        EXPECT_EQ(b.files.begin()->timestamp_value(), 44927.75);
    }
}

// `parse_file_list` is called with no notice callback. These faults are raised as `EngineError`,
// not shown.
TEST(ListReader, RaisesOnBadSelfHashAndBadTimestamp) {
    std::vector<File> files;
    File self;
    // The inner try checks the message and throws again, so `EXPECT_THROW` still sees the error.
    EXPECT_THROW(
        {
            try {
                parse_file_list("<files><self path=\"L\" hash=\"abc\"/></files>", files, self);
            } catch (const EngineError &e) {
                EXPECT_STREQ(e.what(), "Invalid hash: abc");
                throw;
            }
        },
        EngineError);
    // An empty value, non-hex text, and 17 significant digits (more than 64 bits) each raise an
    // error on the second entry.
    for (const char *timestamp : {"", "xyz", "10000000000000000"}) {
        std::string document = std::string("<files><a path=\"first\" hash=\"") + hash_a +
                               "\" size=\"1\"/><b path=\"second\" hash=\"" + hash_a + "\" timestamp=\"" + timestamp +
                               "\"/></files>";
        std::vector<File> set;
        EXPECT_THROW(parse_file_list(document, set, self), EngineError) << timestamp;
        // Reading stops at the bad entry, and the entry read before it is kept in `set`.
        EXPECT_EQ(set.size(), 1u) << "entries read before the bad one stay";
    }
}

// Two leading zeros make 18 digits, but the value is still the 16-digit one from the earlier test,
// 44562.5.
TEST(ListReader, ATimestampWithLeadingZerosIsStillA64BitNumber) {
    Parsed p = parse(std::string("<files><a path=\"x\" hash=\"") + hash_a +
                     "\" size=\"1\" timestamp=\"0040E5C25000000000\"/></files>");
    ASSERT_TRUE(p.ok);
    ASSERT_EQ(p.files.size(), 1u);
    EXPECT_EQ(p.files.begin()->timestamp_value(), 44562.5);
}

// Empty, rooted, slash-rooted, drive, drive-relative, UNC and climbing paths are refused as either
// element. The box shows the path as it was sent.
TEST(ListReader, RejectsPathsThatLeaveTheClientFolder) {
    for (const char *path : {"", "\\Windows\\x.dll", "/etc/passwd", "C:\\x", "c:x", "\\\\server\\share\\x",
                             "..\\x", "Data\\..\\..\\x", "Data/../x", ".."}) {
        for (const char *element : {"self", "file"}) {
            std::string document = std::string("<files><") + element + " path=\"" + path + "\" hash=\"" + hash_a +
                                   "\" size=\"1\"/></files>";
            Parsed p = parse(document);
            EXPECT_FALSE(p.ok) << path;
            ASSERT_EQ(p.boxes.size(), 1u) << path;
            EXPECT_EQ(p.boxes[0].caption, u"Error in XML file!");
            EXPECT_EQ(p.boxes[0].text, u"Invalid path in XML file: " + std::u16string(path, path + std::strlen(path)));
        }
    }
    // ".." inside a component's name, not as the whole component, is a plain name and is read.
    EXPECT_TRUE(parse(std::string("<files><f path=\"Data\\..x\\a..b\" hash=\"") + hash_a + "\" size=\"1\"/></files>").ok);
}

// The launcher's own files are refused like a path out of the folder, as the
// self entry or an ordinary one and at any place in the list: nothing is read.
TEST(ListReader, RejectsTheLaunchersOwnFiles) {
    // Names at the root, and staged or resume names in any folder, are refused.
    for (const char *path : {"update.sh", "data.dat", "listtime.dat", ".update.lock", "Data\\.a.pak.update-staged",
                             ".Game.exe.update-resume"}) {
        for (const char *element : {"self", "file"}) {
            std::string document = std::string("<files><f path=\"Data\\first.pak\" hash=\"") + hash_a +
                                   "\" size=\"1\"/><" + element + " path=\"" + path + "\" hash=\"" + hash_a +
                                   "\" size=\"1\"/></files>";
            // A self entry counts only in first place, so that case gets a list of the self
            // element alone.
            if (std::string_view(element) == "self")
                document = std::string("<files><self path=\"") + path + "\" hash=\"" + hash_a + "\" size=\"1\"/></files>";
            Parsed p = parse(document);
            EXPECT_FALSE(p.ok) << path;
            // The entry read before the refused one is discarded as well.
            EXPECT_TRUE(p.files.empty()) << path;
            ASSERT_EQ(p.boxes.size(), 1u) << path;
            EXPECT_EQ(p.boxes[0].text, u"Invalid path in XML file: " + std::u16string(path, path + std::strlen(path)));
        }
    }
    // Game files that only resemble them are game files.
    for (const char *path : {"Data\\data.dat", "Data\\update.sh", "update.sh.txt", "Data\\.update-staged"})
        EXPECT_TRUE(parse(std::string("<files><f path=\"") + path + "\" hash=\"" + hash_a + "\" size=\"1\"/></files>").ok)
            << path;
}

// Escapes only `&`, `"` and `<`, enough to put any text inside a double-quoted attribute. Control
// characters never reach it, because the caller skips them.
std::string xml_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        default: out += c;
        }
    }
    return out;
}

// The table every side shares: what the servers refuse, the launcher refuses too,
// and two spellings of one name are one entry. XML cannot carry control
// characters in an attribute unchanged, so those cases belong to the servers.
TEST(ListReader, ReadsPathsAsEverySideOfTheProtocolDoes) {
    for (const path_cases::PathCase &c : path_cases::cases) {
        // A path holding any byte below 0x20 is skipped.
        if (std::any_of(c.path.begin(), c.path.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
            continue;
        const std::string path(c.path);
        SCOPED_TRACE(path);
        std::string entries = "<file path=\"" + xml_escaped(path) + "\" hash=\"" + hash_a + "\" size=\"1\"/>";
        // Adds the same name in other letter case as a second entry with size 2. Only the first,
        // with size 1, may stay.
        if (!c.other_case.empty())
            entries += "<file path=\"" + xml_escaped(c.other_case) + "\" hash=\"" + hash_a + "\" size=\"2\"/>";
        Parsed p = parse("<files>" + entries + "</files>");
        // The verdict must equal the shared table's safe flag. An unsafe path gives exactly one
        // box that shows it.
        EXPECT_EQ(p.ok, c.safe);
        if (!c.safe) {
            ASSERT_EQ(p.boxes.size(), 1u);
            EXPECT_EQ(p.boxes[0].text, u"Invalid path in XML file: " + platform::to_utf16(path));
            continue;
        }
        ASSERT_EQ(p.files.size(), 1u) << "one name in two letter cases is one entry";
        EXPECT_EQ(p.files.begin()->path, platform::to_utf16(path));
        EXPECT_EQ(p.files.begin()->size, 1) << "the first one in the document stays";
    }
}

// A path is used as the conversion leaves it: cut at 4095 units. This one is
// safe as sent ("..x" at the end) but, cut, climbs out through its last ".."
// (the empty component after the first "." makes the lengths meet).
TEST(ListReader, APathIsCheckedAsTheConversionCutsIt) {
    // The loop stops with the size at three below the maximum, and the final "\.." brings it to
    // exactly the maximum, which the next line checks. The appended "x" is therefore the first
    // unit the conversion cuts: sent, the last component is "..x"; cut, it is "..".
    std::string cut = ".\\";
    while (cut.size() + 3 < max_converted_units) cut += "\\.";
    cut += "\\..";
    ASSERT_EQ(cut.size(), max_converted_units);
    Parsed p = parse("<files><file path=\"" + cut + "x\" hash=\"" + std::string(hash_a) + "\" size=\"1\"/></files>");
    EXPECT_FALSE(p.ok);
    // First a warning that the path was cut, then the refusal, whose text shows the path as cut.
    ASSERT_EQ(p.boxes.size(), 2u);
    EXPECT_EQ(p.boxes[0].caption, u"Warning");
    EXPECT_EQ(p.boxes[1].caption, u"Error in XML file!");
    EXPECT_EQ(p.boxes[1].text, u"Invalid path in XML file: " + std::u16string(cut.begin(), cut.end()));
}

}  // namespace
