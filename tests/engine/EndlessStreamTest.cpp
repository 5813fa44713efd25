// A hostile mirror's endless stream: a zstd frame of empty blocks decodes to
// nothing and never ends. An object stops as damaged once it is longer than
// any honest object of the entry's listed size could be, a patch once it is
// longer than the list announced; the target stays as it was.
#include "DownloaderThread/Decoders.h"
#include "DownloaderThread/PatchSink.h"
#include "DownloaderThread/TransferSink.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A frame header (no content size, a 1 KiB window), then empty raw blocks.
const std::string endless_frame_start = std::string("\x28\xb5\x2f\xfd\x00\x00", 6);
const std::string empty_blocks(3 * 21845, '\0');  // 21,845 empty raw blocks, none the last

// Feeds the frame until the sink stops taking it; the bytes it took.
std::uint64_t feed_endlessly(EntrySink &sink, SinkEvent &last, std::uint64_t give_up_after) {
    std::uint64_t fed = 0;
    SinkStep step = sink.feed(endless_frame_start.data(), endless_frame_start.size());
    fed += step.consumed;
    while (step.event == SinkEvent::NeedMore && fed < give_up_after) {
        step = sink.feed(empty_blocks.data(), empty_blocks.size());
        fed += step.consumed;
    }
    last = step.event;
    return fed;
}

TEST(EndlessStream, AnObjectStopsWithinTheMostAnHonestOneTakes) {
    for (const std::int64_t listed : {std::int64_t{0}, std::int64_t{1000}, std::int64_t{5} << 20}) {
        SCOPED_TRACE(listed);
        TempDir folder;
        write_file(folder / "Game.pak", "the player's file");
        int error = 0;
        std::unique_ptr<TransferSink> sink =
            TransferSink::open((folder / "Game.pak").string(), File(false, false, u"Game.pak", md5_hex("x").c_str(), listed, 0), error);
        ASSERT_TRUE(sink) << error;
        const std::uint64_t bound = most_compressed_size(protocol::Codec::zstd, static_cast<std::uint64_t>(listed));
        SinkEvent last{};
        const std::uint64_t fed = feed_endlessly(*sink, last, 64 * bound + (std::uint64_t{64} << 20));
        EXPECT_EQ(last, SinkEvent::Damaged);
        EXPECT_LE(fed, bound + empty_blocks.size());
        EXPECT_LT(bound, static_cast<std::uint64_t>(listed) + static_cast<std::uint64_t>(listed) / 100 + 4096);
        sink.reset();
        EXPECT_EQ(read_file(folder / "Game.pak"), "the player's file");
    }
}

TEST(EndlessStream, APatchStopsAtItsAnnouncedSize) {
    TempDir folder;
    write_file(folder / "Game.pak", "the player's file");
    const std::uint64_t announced = 100000;
    int error = 0;
    std::unique_ptr<PatchSink> sink = PatchSink::open((folder / "Game.pak").string(),
                                                      File(false, false, u"Game.pak", md5_hex("x").c_str(), 1 << 20, 0),
                                                      (folder / "Game.pak").string(), announced, error);
    ASSERT_TRUE(sink) << error;
    SinkEvent last{};
    const std::uint64_t fed = feed_endlessly(*sink, last, std::uint64_t{64} << 20);
    EXPECT_EQ(last, SinkEvent::Damaged);
    EXPECT_LE(fed, announced + empty_blocks.size());
    sink.reset();
    EXPECT_EQ(read_file(folder / "Game.pak"), "the player's file");
}

}  // namespace
