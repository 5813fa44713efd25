// The codec table read back through every rule that uses it: a row added to the
// table is checked here without a line of this file changing.
#include "Protocol/Batch.h"
#include "Protocol/Codec.h"
#include "Protocol/ListParser.h"
#include "Protocol/UpdateList.h"

#include <gtest/gtest.h>

namespace {

using protocol::Codec;
using protocol::CodecRow;
using protocol::codec_table;

TEST(CodecTest, TheTableIsInTheOrderOfFallbackWithTheBaseCodecLast) {
    // Each row's position must equal index_of its codec, and the base codec, with suffix ".bz2",
    // must be the last row.
    for (std::size_t i = 0; i < codec_table.size(); ++i) EXPECT_EQ(protocol::index_of(codec_table[i].codec), i);
    EXPECT_EQ(codec_table.back().codec, protocol::base_codec);
    EXPECT_EQ(protocol::row_of(protocol::base_codec).suffix, ".bz2");
    for (const CodecRow &row : codec_table) {
        SCOPED_TRACE(std::string(row.name));
        // The base codec is always there: it needs no announcement and no welcome.
        EXPECT_EQ(row.list_attribute.empty(), !protocol::is_extra(row.codec));
        EXPECT_EQ(row.batch_field.empty(), !protocol::in_batches(row.codec));
        // A row without a magic of its own is read as another row's stream, one that has one.
        EXPECT_EQ(row.magic.empty(), row.stream != row.codec);
        // The stream a row is read as must itself carry a magic, so every row ends at one that can
        // be recognised.
        EXPECT_FALSE(protocol::row_of(row.stream).magic.empty());
        // Only what a request of its own fetches may be missing from batches.
        if (!protocol::in_batches(row.codec) && protocol::is_extra(row.codec))
            EXPECT_GE(row.only_above, protocol::big_object_limit);
        for (const CodecRow &other : codec_table) {
            if (other.codec == row.codec) continue;
            EXPECT_NE(row.suffix, other.suffix);
            if (row.magic.empty() || other.magic.empty()) continue;
            // No magic may begin another row's magic, nor equal it, or stream_start could not tell
            // the two apart.
            EXPECT_FALSE(row.magic.starts_with(other.magic)) << "a stream would be taken for " << other.name;
        }
    }
}

TEST(CodecTest, AnEntryFallsBackInTableOrderDownToTheBaseCodec) {
    protocol::CodecSet untried;
    for (const CodecRow &row : codec_table) untried.add(row.codec);
    std::vector<Codec> tried;
    // Starting from every codec, take the preferred one and remove it while it is extra. The order
    // taken must be the table's, ending at the base codec.
    for (;;) {
        tried.push_back(untried.preferred());
        if (!protocol::is_extra(tried.back())) break;
        untried.remove(tried.back());
    }
    ASSERT_EQ(tried.size(), codec_table.size());
    for (std::size_t i = 0; i < tried.size(); ++i) EXPECT_EQ(tried[i], codec_table[i].codec);
    EXPECT_EQ(protocol::CodecSet{}.preferred(), protocol::base_codec) << "an entry that offers nothing";
}

TEST(CodecTest, EachStreamIsKnownByItsFirstBytesAsTheyArrive) {
    for (const CodecRow &row : codec_table) {
        SCOPED_TRACE(std::string(row.name));
        if (row.magic.empty()) continue;
        const std::string stream = std::string(row.magic) + "\x01\x02";
        // Every prefix shorter than the magic is undecided, since more bytes could still make it
        // match.
        for (std::size_t n = 0; n < row.magic.size(); ++n)
            EXPECT_EQ(protocol::stream_start(stream.substr(0, n)).verdict, protocol::StreamStart::Verdict::undecided)
                << n << " bytes";
        // From the full magic up to two bytes beyond it, the verdict is known and names this row.
        for (std::size_t n = row.magic.size(); n <= stream.size(); ++n) {
            const protocol::StreamStart start = protocol::stream_start(stream.substr(0, n));
            EXPECT_EQ(start.verdict, protocol::StreamStart::Verdict::known);
            EXPECT_EQ(start.codec, row.codec);
        }
    }
    // Texts that differ from every magic at some byte must be judged unknown at once, not
    // undecided.
    for (const std::string &text : {std::string("Missing Data\\A.bz2"), std::string("<html>"), std::string("\0\0\0\0", 4), std::string("BZx")})
        EXPECT_EQ(protocol::stream_start(text).verdict, protocol::StreamStart::Verdict::unknown) << text;
}

TEST(CodecTest, ObjectsAreNamedAndFoundByTheirSuffix) {
    for (const CodecRow &row : codec_table) {
        SCOPED_TRACE(std::string(row.name));
        const std::string name = protocol::object_name("Data\\Sub Dir\\A.pak", row.codec);
        EXPECT_EQ(name, "Data\\Sub Dir\\A.pak" + std::string(row.suffix));
        EXPECT_EQ(protocol::codec_of_name(name), row.codec);
        EXPECT_EQ(protocol::object_address("http://h/u/", "Data\\Sub Dir\\A.pak", row.codec),
                  "http://h/u/Data/Sub%20Dir/A.pak" + std::string(row.suffix));
        EXPECT_EQ(protocol::codec_of_name(row.suffix), std::nullopt) << "a suffix alone names no object";
    }
    EXPECT_EQ(protocol::codec_of_name("Data\\A.pak"), std::nullopt);
    // list_path_of strips the object suffix back off.
    EXPECT_EQ(protocol::list_path_of(protocol::object_name("Data\\A.pak")), "Data\\A.pak");
}

TEST(CodecTest, ABatchWelcomesEachExtraCodecByItsFieldAndKeepsBaseNames) {
    const std::string names = "Data\\A.dat.bz2*C.bz2";
    protocol::CodecSet all;
    for (const CodecRow &row : codec_table) {
        SCOPED_TRACE(std::string(row.name));
        // Each codec is requested alone, and whatever it is, the names come back as the base
        // names.
        const protocol::BatchNames read = protocol::read_batch_names(protocol::batch_body(names, {row.codec}), 1024);
        EXPECT_EQ(read.names, (std::vector<std::string>{"Data\\A.dat.bz2", "C.bz2"}));
        if (protocol::in_batches(row.codec)) {
            // A batch codec is welcomed by its own field set to 1 and reads back as exactly that
            // one codec. Any other codec adds nothing to the body.
            EXPECT_NE(protocol::batch_body(names, {row.codec}).find("&" + std::string(row.batch_field) + "=1"),
                      std::string::npos);
            EXPECT_EQ(read.welcomed, protocol::CodecSet{row.codec});
            all.add(row.codec);
        } else {
            EXPECT_EQ(protocol::batch_body(names, {row.codec}), protocol::batch_body(names)) << "nothing to welcome";
            EXPECT_TRUE(read.welcomed.empty());
        }
    }
    // All batch codecs requested at once must read back as the same set.
    EXPECT_EQ(protocol::read_batch_names(protocol::batch_body(names, all), 1024).welcomed, all);
}

TEST(CodecTest, TheListAnnouncesEachExtraObjectByItsAttribute) {
    protocol::UpdateList list;
    protocol::ListEntry entry;
    entry.path = "Data\\A.pak";
    entry.hash = std::string(32, 'a');
    entry.size = 10;
    std::uint64_t size = 100;
    for (const CodecRow &row : codec_table)
        if (protocol::is_extra(row.codec)) entry.extra_objects.set(row.codec, size++);
    list.entries = {entry, protocol::ListEntry{"B", std::string(32, 'b'), 1}};
    const std::string text = protocol::list_text(list);
    for (const CodecRow &row : codec_table)
        if (protocol::is_extra(row.codec))
            EXPECT_NE(text.find(" " + std::string(row.list_attribute) + "=\""), std::string::npos) << text;
    // Reading the text back restores the first entry's extras and gives B none.
    const protocol::UpdateList back = protocol::read_entries(text);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0].extra_objects, entry.extra_objects);
    EXPECT_TRUE(back.entries[1].extra_objects.offered().empty());
    std::vector<protocol::CodecSet> offered;
    // The parser's callback sees each element with its offered codecs; the first argument is
    // passed as nullptr here.
    protocol::ListParser parser(nullptr, [&](const protocol::ListElement &element, std::size_t) {
        offered.push_back(element.offered_codecs());
    });
    parser.feed(text);
    parser.finish();
    // The elements arrive in list order: the first offers the entry's extra codecs, and B offers
    // none.
    EXPECT_EQ(offered, (std::vector<protocol::CodecSet>{entry.extra_objects.offered(), {}}));
}

}  // namespace
