// A hostile mirror's endless stream: a zstd frame of empty blocks decodes to
// nothing and never ends. An object stops as damaged once it is longer than
// any honest object of the entry's listed size could be, a patch once it is
// longer than the list announced; the target stays as it was.
#include "DownloaderThread/Decoders.h"
#include "DownloaderThread/PatchSink.h"
#include "DownloaderThread/TransferSink.h"
#include "TempDir.h"
#include "ZstdFrames.h"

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
std::uint64_t feed_endlessly(EntrySink &sink, SinkEvent &last, std::uint64_t give_up_after,
                             const std::string &start = endless_frame_start, const std::string &endless = empty_blocks) {
    std::uint64_t fed = 0;
    SinkStep step = sink.feed(start.data(), start.size());
    fed += step.consumed;
    while (step.event == SinkEvent::NeedMore && fed < give_up_after) {
        step = sink.feed(endless.data(), endless.size());
        fed += step.consumed;
    }
    last = step.event;
    return fed;
}

// An endless run of whole frames that hold nothing, for a zstd-frames object.
std::string empty_frames() {
    const std::string one_frame = zstd_compress("");
    std::string frames;
    while (frames.size() < empty_blocks.size()) frames += one_frame;
    return frames;
}

TEST(EndlessStream, AnObjectStopsWithinTheMostAnHonestOneTakes) {
    struct Case {
        std::int64_t listed;
        bool frames;
        std::string start, endless;
    };
    const Case cases[] = {
        {0, false, endless_frame_start, empty_blocks},
        {1000, false, endless_frame_start, empty_blocks},
        {std::int64_t{5} << 20, false, endless_frame_start, empty_blocks},
        {std::int64_t{12} << 20, true, endless_frame_start, empty_blocks},
        {std::int64_t{12} << 20, true, zstd_compress(""), empty_frames()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.listed) + (c.frames ? " in frames" : "") + ", " + std::to_string(c.endless.size()));
        TempDir folder;
        write_file(folder / "Game.pak", "the player's file");
        int error = 0;
        std::unique_ptr<TransferSink> sink = TransferSink::open(
            (folder / "Game.pak").string(), File(false, false, u"Game.pak", md5_hex("x").c_str(), c.listed, 0), error,
            nullptr, c.frames);
        ASSERT_TRUE(sink) << error;
        const std::uint64_t bound =
            most_compressed_size(protocol::Codec::zstd, static_cast<std::uint64_t>(c.listed), c.frames);
        SinkEvent last{};
        const std::uint64_t listed = static_cast<std::uint64_t>(c.listed);
        const std::uint64_t fed = feed_endlessly(*sink, last, 64 * bound + (std::uint64_t{64} << 20), c.start, c.endless);
        EXPECT_EQ(last, SinkEvent::Damaged);
        EXPECT_LE(fed, bound + c.endless.size());
        EXPECT_LT(bound, listed + listed / 100 + 4096);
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
