/*
 * Drives the engine's transfer code directly, below a whole run. TransferFixture builds a work
 * list and one answer of back-to-back bzip2 or zstd objects, begins a TransferSession on it, and
 * feeds the answer through file_write_callback in chunks cut at chosen offsets. Other tests feed a
 * TransferSink alone with one entry's stream and check the SinkEvent each feed returns, or drive
 * the session's list and header callbacks. Resumed transfers go through keep_answer,
 * object_header_callback, abort_target and ResumeFile::find in that order, then begin_request and
 * keep_answer again with what was found.
 */
#include "DownloaderThread/Transfer.h"
#include "DownloaderThread/TransferSink.h"
#include "EngineHarness.h"
#include "ZstdFrames.h"

#include "Platform/MessageBox.h"
#include "Platform/Utf.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <iterator>

#include <filesystem>
#include <optional>
#include <set>

// The engine's own parts, tested from inside.
using namespace engine;

namespace {

// One entry of a test answer: what the list says of it and how it is compressed into the answer.
struct Object {
    std::u16string path;
    std::string content;
    bool listed_right = true;  // false: the list gives another hash
    std::optional<std::int64_t> listed_size = {};  // default: one byte more than the content
    bool zstd = false;  // the object as a zstd frame, else as a bzip2 stream
};

// A run whose work list holds `objects`, ready to receive their streams.
struct TransferFixture {
    EngineHarness h;
    // Members are built in declaration order, so h exists before its context is taken and the
    // context before the session built on it.
    RunContext run = h.context();
    TransferSession transfer{run};
    std::vector<File> list;
    // Every object's compressed stream, concatenated in list order as a batch answer sends them.
    std::string response;
    // The offset just past each object's stream in response, e.g. 300 and 500 for streams of 300
    // and 200 bytes.
    std::vector<std::size_t> stream_ends;
    std::int64_t listed_total = 0;  // the phase's total: the listed sizes

    // A wrong listing takes the MD5 of the content with an x appended, so the hash check fails; an
    // unset size becomes the content's length plus one. One default-constructed File is appended
    // after the objects, its size counted in listed_total too, and begin hands the list and that
    // total to the session.
    explicit TransferFixture(const std::vector<Object> &objects) {
        for (const auto &o : objects) {
            std::string hash = o.listed_right ? md5_hex(o.content) : md5_hex(o.content + "x");
            list.emplace_back(false, false, o.path, hash.c_str(),
                              o.listed_size.value_or(static_cast<std::int64_t>(o.content.size()) + 1), 0);
            response += o.zstd ? zstd_compress(o.content) : bzip2_compress(o.content);
            stream_ends.push_back(response.size());
        }
        list.emplace_back();
        for (const File &f : list) listed_total += f.size;
        transfer.begin(list, listed_total);
    }

    // Feeds the response in chunks cut at `cuts`; returns the result of the last call.
    std::size_t feed(std::vector<std::size_t> cuts) {
        // The answer's end is always the last cut, so feed({}) sends everything in one chunk and
        // feed({100}) sends bytes 0 to 100, then 100 to the end.
        cuts.push_back(response.size());
        std::size_t from = 0, result = 0;
        for (std::size_t cut : cuts) {
            std::string chunk = response.substr(from, cut - from);
            result = file_write_callback(chunk.data(), 1, chunk.size(), &transfer);
            // A return short of the chunk size means the callback stopped the transfer, so nothing
            // more is fed.
            if (result != chunk.size()) return result;
            from = cut;
        }
        return result;
    }
};

// Three objects in one answer: the first goes into Data, the second's list gives another hash and
// must not appear, and the third names the folder in another case.
TEST(Transfer, StreamsBackToBackMakeFilesAndAMismatchIsReportedAndNotPutInPlace) {
    ClientFolder folder;
    std::filesystem::create_directories(folder / "Data");
    platform::RecordingMessageBoxes boxes;
    TransferFixture t({{u"Data\\One.bin", random_bytes(200000, 1)},
                       {u"Two.bin", random_bytes(70000, 2), false},
                       {u"data\\three.bin", std::string(1000, 'z')}});
    ASSERT_EQ(t.feed({}), t.response.size());
    EXPECT_EQ(read_file(folder / "Data/One.bin"), random_bytes(200000, 1));
    EXPECT_FALSE(std::filesystem::exists(folder / "Two.bin")) << "not the listed file: never in place";
    EXPECT_EQ(read_file(folder / "Data/three.bin"), std::string(1000, 'z')) << "case-insensitive folder";
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"Hashes mismatch!");
    EXPECT_EQ(boxes.boxes()[0].caption, u"Two.bin");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgIcon::Error);
    // current() has moved past all three entries; the status names the last one, and the total
    // bar, sized by the listed sizes, reaches its maximum.
    EXPECT_EQ(t.transfer.current(), 3u);
    EXPECT_EQ(t.h.status.Tag(), -4);
    EXPECT_EQ(t.h.status.Caption(), u"Downloading data\\three.bin");
    // The bar counts what was written against the listed sizes, and ends full.
    EXPECT_EQ(t.h.total_bar.Position(), t.listed_total);
    EXPECT_EQ(t.h.total_bar.Max(), t.listed_total);
}

// Cuts at every offset from 40 bytes before to 40 after the first bzip2 stream's end, 81 runs, so
// the chunk boundary falls inside, on and past it.
TEST(Transfer, ACutAtAnyOffsetAroundAStreamBoundaryWritesTheSameFiles) {
    const std::string one = random_bytes(5000, 3), two = random_bytes(3000, 4);
    std::size_t boundary = bzip2_compress(one).size();
    for (std::size_t cut = boundary - 40; cut <= boundary + 40; ++cut) {
        ClientFolder folder;
        platform::RecordingMessageBoxes boxes;
        TransferFixture t({{u"one", one}, {u"two", two}});
        // feed returns the last chunk's result, which on success is the whole rest of the answer:
        // response.size() - cut.
        ASSERT_EQ(t.feed({cut}), t.response.size() - cut) << cut;
        EXPECT_EQ(read_file(folder / "one"), one) << cut;
        EXPECT_EQ(read_file(folder / "two"), two) << cut;
        EXPECT_TRUE(boxes.boxes().empty()) << cut;
    }
}

// The running launcher is never written over by an ordinary entry under its
// name, wherever the entry stands in an answer.
TEST(Transfer, TheLaunchersOwnFileIsWrittenBesideItselfAtAnyPlace) {
    // The launcher's entry stands first, between two others, or last; each time it goes to
    // Launcher.new and the running file keeps its content.
    const std::vector<std::vector<Object>> answers = {
        {{u"Launcher", "new launcher"}, {u"other", "x"}},
        {{u"other", "x"}, {u"Launcher", "new launcher"}},
        {{u"other", "x"}, {u"more", "y"}, {u"Launcher", "new launcher"}},
    };
    for (const auto &answer : answers) {
        // The checks expect this folder to start with a file of that name holding "running
        // launcher".
        ClientFolder folder("Launcher");
        TransferFixture t(answer);
        ASSERT_EQ(t.feed({}), t.response.size());
        EXPECT_EQ(read_file(folder / "Launcher.new"), "new launcher");
        EXPECT_EQ(read_file(folder / "Launcher"), "running launcher");
        EXPECT_EQ(read_file(folder / "other"), "x");
    }
    {
        ClientFolder folder("Launcher");
        // A name that differs only in case is an ordinary entry, written under its own name.
        TransferFixture t({{u"launcher", "other case"}});
        ASSERT_EQ(t.feed({}), t.response.size());
        EXPECT_FALSE(std::filesystem::exists(folder / "launcher.new")) << "the name must match with its case";
    }
}

// A target that cannot be opened for writing ends the request with 0. As the only entry, its box
// starts with the harness's string 11 and shows the Error icon; after an entry that succeeded, the
// box holds only the name and the reason, without icon. The caption is the errno value.
TEST(Transfer, FailuresAreReportedAndStopTheRequest) {
    ClientFolder folder;
    platform::RecordingMessageBoxes boxes;
    std::filesystem::create_directories(folder / "busy");  // a folder cannot be opened for writing
    TransferFixture first({{u"busy", "x"}});
    EXPECT_EQ(first.feed({}), 0u);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, first.h.strings[11] + u"\nbusy: Is a directory");
    EXPECT_EQ(boxes.boxes()[0].caption, u"21");  // EISDIR
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgIcon::Error);

    boxes.clear();
    TransferFixture later({{u"fine", "x"}, {u"busy", "y"}});
    EXPECT_EQ(later.feed({}), 0u);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"busy\nIs a directory");
    EXPECT_EQ(boxes.boxes()[0].caption, u"21");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgIcon::None);
}

// After a whole first stream comes plain text, as a server may answer for a missing object: the
// transfer stops, keeps the text and BZ_DATA_ERROR_MAGIC for the caller, shows no box, and the
// first file is written.
TEST(Transfer, TextInPlaceOfAStreamIsKeptForTheMessage) {
    ClientFolder folder;
    platform::RecordingMessageBoxes boxes;
    TransferFixture t({{u"a", "aaa"}, {u"b", "bbb"}});
    std::string first = bzip2_compress("aaa");
    t.response = first + "Missing b.bz2";
    EXPECT_EQ(t.feed({first.size()}), 0u);
    EXPECT_EQ(t.transfer.server_text(), u"Missing b.bz2");
    EXPECT_EQ(t.transfer.bz_result(), BZ_DATA_ERROR_MAGIC);
    EXPECT_EQ(t.transfer.current(), 1u);
    EXPECT_EQ(read_file(folder / "a"), "aaa");
    EXPECT_TRUE(boxes.boxes().empty());

    // The text began inside a chunk that also ended the previous stream: the whole chunk is kept.
    TransferFixture tail({{u"a", "aaa"}, {u"b", "bbb"}});
    tail.response = first + "Missing b.bz2";
    // The cut is three bytes before the first stream ends, so the second chunk holds those bytes
    // and the text; the kept text is longer than the 13 characters of the message and ends with
    // it.
    EXPECT_EQ(tail.feed({first.size() - 3}), 0u);
    const std::u16string &text = tail.transfer.server_text();
    ASSERT_GT(text.size(), 13u);
    EXPECT_EQ(text.substr(text.size() - 13), u"Missing b.bz2");
}

// The first case flips two bytes in the middle of the stream, the second appends bytes after the
// only stream; each box's caption carries the error number.
TEST(Transfer, DamagedDataAndDataAfterTheLastStreamAreBzipErrors) {
    ClientFolder folder;
    struct Case {
        std::function<void(std::string &)> damage;
        std::u16string caption;
    } cases[] = {
        {[](std::string &r) { r[r.size() / 2] ^= 0x55; r[r.size() / 2 + 1] ^= 0x55; }, u"BZ_Error: -4"},
        {[](std::string &r) { r += "trailing"; }, u"BZ_Error: -2"},
    };
    for (const auto &c : cases) {
        platform::RecordingMessageBoxes boxes;
        TransferFixture t({{u"a", random_bytes(50000, 9)}});
        c.damage(t.response);
        EXPECT_EQ(t.feed({}), 0u);
        ASSERT_FALSE(boxes.boxes().empty());
        EXPECT_EQ(boxes.boxes().back().caption, c.caption);
        EXPECT_EQ(boxes.boxes().back().icon, platform::MsgIcon::None);
        // A file that was whole goes to the disk in the background, then is
        // closed; the damaged one is closed at once.
        t.run.written.drain();
        EXPECT_FALSE(descriptor_open_under(folder.path()));
    }
}

// One byte short of the content's length fails; so does a 70000 bound on a later entry, after the
// first entry is written, and 8 MiB of zeros under a 1024 bound.
TEST(Transfer, AStreamLongerThanItsListedSizeIsDamagedDataAndItsTargetGoes) {
    ClientFolder folder;
    const std::string content = random_bytes(200000, 3);
    const auto length = static_cast<std::int64_t>(content.size());
    const std::string zeros(8 << 20, '\0');  // unpacks far beyond what it costs to send
    struct Case {
        std::vector<Object> objects;
        bool fails;
    } cases[] = {
        {{{u"a", content, true, length}}, false},
        {{{u"a", content, true, length - 1}}, true},
        {{{u"ok", "fine"}, {u"a", content, true, 70000}}, true},  // a later entry of the same answer
        {{{u"a", zeros, true, 1024}}, true},
        {{{u"a", content, true, -1}}, false},  // no size listed for the launcher itself: no bound
    };
    for (const auto &c : cases) {
        // Clears the a of the previous case, so a file found afterwards can only come from this
        // one.
        std::filesystem::remove(folder / "a");
        platform::RecordingMessageBoxes boxes;
        TransferFixture t(c.objects);
        std::size_t result = t.feed({});
        if (!c.fails) {
            EXPECT_EQ(result, t.response.size());
            EXPECT_EQ(read_file(folder / "a"), content);
            EXPECT_TRUE(boxes.boxes().empty());
            continue;
        }
        // A failure returns 0, reports BZ_DATA_ERROR, leaves no descriptor open and removes the
        // target entirely.
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(t.transfer.bz_result(), BZ_DATA_ERROR);
        EXPECT_FALSE(descriptor_open_under(folder.path()));
        EXPECT_FALSE(std::filesystem::exists(folder / "a")) << "a file cut at its listed size would look complete";
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, u"BZ_Error: -4");
        EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgIcon::None);
        if (c.objects.size() == 2) {
            EXPECT_EQ(read_file(folder / "ok"), "fine");
        }
        std::filesystem::remove(folder / "a");
    }
}

// The sink alone: one entry's stream in, what happened out, in either format.
TEST(TransferSink, SaysWhatHappenedToTheStream) {
    ClientFolder folder;
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with EFBIG instead of ending the test
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::string content = random_bytes(100000, 7);
    // Xors the two middle bytes of a stream with 0x55.
    auto flipped = [](std::string stream) {
        stream[stream.size() / 2] ^= 0x55;
        stream[stream.size() / 2 + 1] ^= 0x55;
        return stream;
    };
    struct Format {
        const char *name;
        std::string stream, damaged;
    } formats[] = {
        {"bzip2", bzip2_compress(content), flipped(bzip2_compress(content))},
        {"zstd", zstd_compress(content), with_reserved_block(zstd_compress(content))},
        // Random bytes make stored blocks, where only the frame's checksum tells a changed byte.
        {"zstd with checksum", zstd_compress(content, {.checksum = true}),
         flipped(zstd_compress(content, {.checksum = true}))},
    };
    for (const Format &format : formats) {
        SCOPED_TRACE(format.name);
        const std::string &stream = format.stream;
        struct Case {
            const char *name;
            std::string input;
            std::string listed_content;
            std::int64_t listed_size;
            std::string target;
            SinkEvent event;
            std::size_t consumed;
            // The content whose SHA-256 a signed list gives for the entry, if any.
            std::optional<std::string> sha256_of = std::nullopt;
        } cases[] = {
            {"whole", stream, content, 100000, "a", SinkEvent::Verified, stream.size()},
            {"whole, with a signed list's digest", stream, content, 100000, "a", SinkEvent::Verified, stream.size(), content},
            // As an MD5 collision would make it: only the second digest tells.
            {"MD5 matching, SHA-256 of another file", stream, content, 100000, "a", SinkEvent::Mismatched, stream.size(),
             content + "x"},
            {"followed by the next stream", stream + stream, content, 100000, "a", SinkEvent::Verified, stream.size()},
            {"followed by the other format's stream", stream + bzip2_compress("x") + zstd_compress("x"), content, 100000,
             "a", SinkEvent::Verified, stream.size()},
            {"cut", stream.substr(0, stream.size() / 2), content, 100000, "a", SinkEvent::NeedMore, stream.size() / 2},
            {"another file", stream, content + "x", 100000, "a", SinkEvent::Mismatched, stream.size()},
            {"text", "Missing a.bz2", content, 100000, "a", SinkEvent::NotBzip2, 0},
            {"damaged", format.damaged, content, 100000, "a", SinkEvent::Damaged, 0},
            {"beyond its size", stream, content, 99999, "a", SinkEvent::BeyondSize, 0},
            {"file too big to write", stream, content, 100000, "a", SinkEvent::WriteError, 0},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Each case gets a fresh entry carrying the MD5 of listed_content and, when sha256_of
            // is set, that content's SHA-256 too.
            File entry(false, false, u"a", md5_hex(c.listed_content).c_str(), c.listed_size, 0);
            if (c.sha256_of) {
                protocol::Sha256Hasher sha256;
                sha256.update(c.sha256_of->data(), c.sha256_of->size());
                entry.sha256 = sha256.finish();
            }
            std::filesystem::remove(folder / c.target);
            int error = 0;
            std::unique_ptr<TransferSink> sink = TransferSink::open(c.target, entry, error);
            ASSERT_TRUE(sink) << error;
            // The file system refuses the writes beyond the first kilobyte.
            const bool limited = c.event == SinkEvent::WriteError;
            // The limit is lowered only around the one feed and restored at once, so opening the
            // sink and the checks after it are not limited.
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit tight = saved;
            tight.rlim_cur = 1024;
            if (limited) setrlimit(RLIMIT_FSIZE, &tight);
            const SinkStep step = sink->feed(c.input.data(), c.input.size());
            if (limited) setrlimit(RLIMIT_FSIZE, &saved);
            EXPECT_EQ(step.event, c.event);
            // consumed is checked only where the feed ended without a failure; Damaged, BeyondSize
            // and WriteError are told by their event alone.
            if (c.event != SinkEvent::Damaged && c.event != SinkEvent::BeyondSize && c.event != SinkEvent::WriteError) {
                EXPECT_EQ(step.consumed, c.consumed);
            }
            if (c.event == SinkEvent::Damaged) {
                EXPECT_EQ(step.bz_result, BZ_DATA_ERROR) << "the player reads the message of damaged bzip2 data";
            }
            if (c.event == SinkEvent::NeedMore) {
                EXPECT_EQ(sink->compressed_in(), static_cast<std::int64_t>(c.consumed));
            }
            if (c.event == SinkEvent::Verified) {
                EXPECT_EQ(read_file(folder / "a"), content);
                EXPECT_EQ(sink->compressed_in(), static_cast<std::int64_t>(stream.size()));
                EXPECT_EQ(sink->decoded_out(), static_cast<std::int64_t>(content.size()));
            }
            if (c.event == SinkEvent::WriteError) {
                EXPECT_EQ(step.error, EFBIG);
            }
            // For every failing event, destroying the sink must leave no file by the real name and
            // only one entry in the folder.
            if (c.event != SinkEvent::Verified && c.event != SinkEvent::NotBzip2 && c.event != SinkEvent::NeedMore) {
                sink.reset();
                EXPECT_FALSE(std::filesystem::exists(folder / "a")) << "nothing took the real name";
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
                    << "the staged file is gone too (only the launcher is left)";
            }
            if (c.event == SinkEvent::NotBzip2) {
                // The stream starts afresh: the repeated answer still fits, in either format.
                EXPECT_EQ(sink->feed(stream.data(), stream.size()).event, SinkEvent::Verified);
                EXPECT_EQ(read_file(folder / "a"), content);
            }
        }
    }
    // Opening under a folder that does not exist gives no sink and sets error to ENOENT.
    int error = 0;
    EXPECT_FALSE(TransferSink::open((folder / "no such folder" / "a").string(), File(), error));
    EXPECT_EQ(error, ENOENT);
}

// An object's first bytes name its format, and a chunk may end after any of them.
TEST(TransferSink, TheMagicMayArriveOneByteAtATime) {
    ClientFolder folder;
    const std::string content = random_bytes(3000, 8);
    struct Case {
        const char *name;
        std::string stream;
        SinkEvent event;
    } cases[] = {
        {"bzip2", bzip2_compress(content), SinkEvent::Verified},
        {"zstd", zstd_compress(content), SinkEvent::Verified},
        // Text that begins as a magic does: refused once it parts from it.
        {"text after the bzip2 magic's first bytes", "BZ is missing", SinkEvent::NotBzip2},
        {"text after the zstd magic's first bytes", std::string("\x28\xB5\x2F", 3) + "Missing", SinkEvent::NotBzip2},
        {"bzip2 magic, then no block size", "BZhMissing", SinkEvent::NotBzip2},
    };
    for (const Case &c : cases) {
        for (std::size_t pieces = 1; pieces <= 5; ++pieces) {
            SCOPED_TRACE(std::string(c.name) + ", first " + std::to_string(pieces) + " bytes alone");
            std::filesystem::remove(folder / "a");
            File entry(false, false, u"a", md5_hex(content).c_str(), 3000, 0);
            int error = 0;
            std::unique_ptr<TransferSink> sink = TransferSink::open("a", entry, error);
            ASSERT_TRUE(sink) << error;
            SinkStep step;
            std::size_t at = 0;
            for (; at < pieces; ++at) {
                step = sink->feed(c.stream.data() + at, 1);
                if (step.event != SinkEvent::NeedMore) break;
                EXPECT_EQ(step.consumed, 1u);
            }
            // When the singles did not decide, the remaining c.stream.size() - at bytes go in
            // together, and a whole stream's feed must take them all.
            if (step.event == SinkEvent::NeedMore) step = sink->feed(c.stream.data() + at, c.stream.size() - at);
            EXPECT_EQ(step.event, c.event);
            if (c.event == SinkEvent::NotBzip2) {
                EXPECT_EQ(step.bz_result, BZ_DATA_ERROR_MAGIC) << "the download phase asks once more";
                EXPECT_FALSE(std::filesystem::exists(folder / "a"));
                continue;
            }
            EXPECT_EQ(step.consumed, c.stream.size() - at);
            EXPECT_EQ(sink->compressed_in(), static_cast<std::int64_t>(c.stream.size()));
            EXPECT_EQ(read_file(folder / "a"), content);
        }
    }
}

// An object never needs more than 8 MiB of window; a frame that asks for more is
// refused before the launcher reserves it, and the file stays as it was.
TEST(Transfer, AZstdFrameAskingForAWindowBeyond8MiBIsDamagedData) {
    ClientFolder folder;
    const std::string content = random_bytes(20000, 12);
    // 2^23 bytes is exactly 8 MiB and passes; 2^24 is twice that and is refused.
    for (int window_log : {23, 24}) {
        SCOPED_TRACE(window_log);
        write_file(folder / "a", "old");
        platform::RecordingMessageBoxes boxes;
        TransferFixture t({{u"a", content}});
        // The frame leaves out its content size, so its header's window alone gives 1 <<
        // window_log, as the next check asserts.
        t.response = zstd_compress(content, {.window_log = window_log, .content_size = false});
        ASSERT_EQ(zstd_window_size(t.response), std::uint64_t{1} << window_log) << "the frame asks for that window";
        if (window_log == 23) {
            EXPECT_EQ(t.feed({}), t.response.size());
            EXPECT_EQ(read_file(folder / "a"), content);
            EXPECT_TRUE(boxes.boxes().empty());
            continue;
        }
        EXPECT_EQ(t.feed({}), 0u);
        EXPECT_EQ(read_file(folder / "a"), "old");
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].caption, u"BZ_Error: -4");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2)
            << "nothing staged is left (the launcher and a are)";
    }
}

// A batch answer may mix the formats; cut at any byte around where one object
// ends and the next begins, it makes the same files.
TEST(Transfer, Bzip2AndZstdObjectsBackToBackCutAnywhere) {
    // One and four are bzip2, two and three zstd, so the answer changes format at two of its three
    // boundaries.
    const std::vector<Object> objects = {{u"one", random_bytes(5000, 3)},
                                         {u"two", random_bytes(4000, 4), true, std::nullopt, true},
                                         {u"three", std::string(7000, 't'), true, std::nullopt, true},
                                         {u"four", random_bytes(3000, 5)}};
    // A probe fixture gives the stream ends; cuts are collected within 5 bytes of each stream's
    // start and end, never below 1 nor at or past the answer's end, and the set drops repeats
    // where one stream's end is the next one's start.
    std::set<std::size_t> cuts;
    {
        TransferFixture probe(objects);
        std::size_t start = 0;
        for (std::size_t end : probe.stream_ends) {
            for (std::size_t at : {start, end})
                for (std::size_t cut = at > 5 ? at - 5 : 1; cut <= at + 5 && cut < probe.response.size(); ++cut)
                    cuts.insert(cut);
            start = end;
        }
    }
    for (bool byte_by_byte : {false, true}) {
        for (std::size_t cut : cuts) {
            SCOPED_TRACE(std::to_string(cut) + (byte_by_byte ? ", then byte by byte" : ""));
            ClientFolder folder;
            platform::RecordingMessageBoxes boxes;
            TransferFixture t(objects);
            std::vector<std::size_t> chunks = {cut};
            // In the byte-by-byte pass, up to five one-byte chunks follow the cut, e.g. cut 100
            // gives chunks ending at 100 through 105.
            for (std::size_t more = 1; byte_by_byte && more <= 5 && cut + more < t.response.size(); ++more)
                chunks.push_back(cut + more);
            // The last chunk runs from the last cut to the end, and that size is what a full
            // success returns.
            ASSERT_EQ(t.feed(chunks), t.response.size() - chunks.back());
            for (const Object &o : objects) EXPECT_EQ(read_file(folder / platform::to_utf8(o.path)), o.content);
            EXPECT_TRUE(boxes.boxes().empty());
        }
    }
}

// A big entry's kept answer goes through the decoder again, whatever its format,
// wherever the first transfer stopped (inside the magic too).
TEST(Transfer, AZstdObjectCutShortGoesOnFromWhatWasKept) {
    // 150000 random bytes, 100000 of r and a repeat of the first 50000: 300000 in all.
    std::string content = random_bytes(150000, 13);
    content += std::string(100000, 'r') + content.substr(0, 50000);
    const std::string frame = zstd_compress(content);
    // Cuts of 1, 3 and 4 bytes lie within or at the end of the four-byte zstd magic; the others
    // lie further in, down to one byte short of the end.
    for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{4}, std::size_t{9}, frame.size() / 2,
                            frame.size() - 1}) {
        SCOPED_TRACE(cut);
        ClientFolder folder;
        platform::RecordingMessageBoxes boxes;
        TransferFixture t({{u"big", content, true, std::nullopt, true}});
        const std::string target = t.transfer.current_target();
        // keep_answer(nullopt) before the first bytes starts an answer that may be kept; the ETag
        // header gives it a validator, and abort_target then leaves the received bytes behind but
        // no file by the real name.
        ASSERT_TRUE(t.transfer.keep_answer(std::nullopt));
        std::string etag = "ETag: \"first\"\r\n";
        object_header_callback(etag.data(), 1, etag.size(), &t.transfer);
        ASSERT_EQ(file_write_callback(t.response.data(), 1, cut, &t.transfer), cut);
        t.transfer.abort_target();
        EXPECT_FALSE(std::filesystem::exists(folder / "big"));

        // find must report exactly cut bytes kept for this target and entry; a second request
        // begun with that record takes only the rest of the answer and finishes the file, after
        // which no record is left.
        const std::optional<ResumeFile::Kept> kept = ResumeFile::find(target, t.list[0]);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->bytes, static_cast<std::int64_t>(cut));
        t.transfer.begin_request();
        ASSERT_TRUE(t.transfer.keep_answer(kept));
        std::string rest = t.response.substr(cut);
        ASSERT_EQ(file_write_callback(rest.data(), 1, rest.size(), &t.transfer), rest.size());
        EXPECT_EQ(t.transfer.current(), 1u);
        EXPECT_EQ(read_file(folder / "big"), content);
        EXPECT_FALSE(ResumeFile::find(target, t.list[0]));
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

// A zstd-frames object ends with its file, not with its first frame; every
// frame must fit the buffer a launcher decodes it into.
TEST(TransferSink, AFramesObjectEndsWithItsFileAndEachFrameFitsItsBound) {
    ClientFolder folder;
    // 2 * frame_content + 5 bytes make two full frames and a third of 5 bytes, which the size
    // check on each asserts.
    const std::size_t frame_content = protocol::zstd_frame_content_max;
    const std::string content = random_bytes(2 * frame_content + 5, 21);
    const std::string frames = zstd_frames_compress(content, frame_content);
    const std::vector<std::string_view> each = zstd_frames_of(frames);
    ASSERT_EQ(each.size(), 3u);
    struct Case {
        const char *name;
        std::string input;
        std::size_t piece;  // fed in pieces of this size
        SinkEvent event;
    } cases[] = {
        {"whole, at once", frames, frames.size(), SinkEvent::Verified},
        {"whole, in pieces", frames, 100000, SinkEvent::Verified},
        {"two frames of three", frames.substr(0, each[0].size() + each[1].size()), 100000, SinkEvent::NeedMore},
        {"one frame of the whole file", zstd_compress(content), 100000, SinkEvent::BeyondSize},
        {"another stream after a frame", std::string(each[0]) + bzip2_compress(content), 100000, SinkEvent::Damaged},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder / "a");
        int error = 0;
        std::unique_ptr<TransferSink> sink = TransferSink::open(
            "a", File(false, false, u"a", md5_hex(content).c_str(), static_cast<std::int64_t>(content.size()), 0), error,
            nullptr, true);
        ASSERT_TRUE(sink) << error;
        SinkStep step;
        std::vector<FrameEnd> ends;
        // The loop runs at all only because a default SinkStep reports NeedMore; it steps by what
        // each feed consumed and records last_frame_end whenever it changes.
        for (std::size_t at = 0; at < c.input.size() && step.event == SinkEvent::NeedMore; at += step.consumed) {
            step = sink->feed(c.input.data() + at, std::min(c.piece, c.input.size() - at));
            if (ends.empty() || !(ends.back() == sink->last_frame_end())) ends.push_back(sink->last_frame_end());
        }
        EXPECT_EQ(step.event, c.event);
        if (c.event == SinkEvent::Verified) {
            EXPECT_TRUE(read_file(folder / "a") == content);
        }
        if (c.event == SinkEvent::NeedMore) {
            // Where a later transfer can go on from: after each whole frame.
            EXPECT_EQ(ends.back(), (FrameEnd{each[0].size() + each[1].size(), 2 * frame_content}));
        }
    }
}

// A zstd-frames object cut short keeps the frames already written to its staged
// file, wherever it was cut; the next transfer goes on after the last whole one.
TEST(Transfer, AFramesObjectCutShortGoesOnAfterItsLastWholeFrame) {
    const std::size_t frame_content = protocol::zstd_frame_content_max;
    const std::string content = random_bytes(2 * frame_content + 5, 22);
    const std::string frames = zstd_frames_compress(content, frame_content);
    const std::vector<std::string_view> each = zstd_frames_of(frames);
    const std::size_t first = each[0].size(), second = first + each[1].size();
    // A cut inside the first frame keeps nothing; a cut at or 2 bytes past its end keeps one
    // frame; 3 bytes into the third frame keeps two.
    struct Case {
        std::size_t cut;
        std::optional<FrameEnd> kept;
    } cases[] = {
        {first / 2, std::nullopt},
        {first, FrameEnd{first, frame_content}},
        {first + 2, FrameEnd{first, frame_content}},
        {second + 3, FrameEnd{second, 2 * frame_content}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cut);
        ClientFolder folder;
        platform::RecordingMessageBoxes boxes;
        TransferFixture t({{u"big", content, true, static_cast<std::int64_t>(content.size()), true}});
        t.response = frames;
        const std::string target = t.transfer.current_target();
        // begin_request and ask_frames(true) come before keep_answer in both requests; the record
        // found then holds the frames, the bytes up to the last whole frame and the ETag with its
        // quotes as the validator.
        t.transfer.begin_request();
        t.transfer.ask_frames(true);
        ASSERT_TRUE(t.transfer.keep_answer(std::nullopt));
        std::string etag = "ETag: \"first\"\r\n";
        object_header_callback(etag.data(), 1, etag.size(), &t.transfer);
        ASSERT_EQ(file_write_callback(t.response.data(), 1, c.cut, &t.transfer), c.cut);
        t.transfer.abort_target();
        EXPECT_FALSE(std::filesystem::exists(folder / "big"));

        const std::optional<ResumeFile::Kept> kept = ResumeFile::find(target, t.list[0]);
        ASSERT_EQ(kept.has_value(), c.kept.has_value());
        if (!kept) continue;
        EXPECT_EQ(kept->frames, c.kept);
        EXPECT_EQ(kept->bytes, static_cast<std::int64_t>(c.kept->compressed));
        EXPECT_EQ(kept->validator, "\"first\"");
        t.transfer.begin_request();
        t.transfer.ask_frames(true);
        ASSERT_TRUE(t.transfer.keep_answer(kept));
        // The second request is fed from the last whole frame's compressed end, not from the cut.
        std::string rest = t.response.substr(c.kept->compressed);
        ASSERT_EQ(file_write_callback(rest.data(), 1, rest.size(), &t.transfer), rest.size());
        EXPECT_EQ(t.transfer.current(), 1u);
        EXPECT_TRUE(read_file(folder / "big") == content);
        EXPECT_FALSE(ResumeFile::find(target, t.list[0]));
        EXPECT_TRUE(boxes.boxes().empty());
    }
}

// Feeds list_limit >> 20 pieces of 1 MiB, each taken and handed to the consumer; one byte more
// returns 0, and the consumer has seen exactly list_limit bytes.
TEST(Transfer, AListBeyondItsBoundIsRefused) {
    EngineHarness h;
    RunContext run = h.context();
    TransferSession transfer(run);
    std::int64_t taken = 0;
    transfer.begin_list(0, [&](std::string_view bytes) { taken += static_cast<std::int64_t>(bytes.size()); });
    std::string mib(1 << 20, 'x');
    for (std::int64_t i = 0; i < TransferSession::list_limit >> 20; ++i)
        ASSERT_EQ(list_write_callback(mib.data(), 1, mib.size(), &transfer), mib.size());
    char one = 'x';
    EXPECT_EQ(list_write_callback(&one, 1, 1, &transfer), 0u);
    EXPECT_EQ(taken, TransferSession::list_limit);

    // An announced length beyond the bound stops the request before the body comes,
    // whatever the case of the header's name (HTTP/2 sends it in lower case).
    struct Case {
        const char *line;
        bool taken;
    } cases[] = {{"Content-Length: %lld\r\n", true},
                 {"Content-Length: %lld\r\n", false},
                 {"content-length: %lld\r\n", false},
                 {"CONTENT-LENGTH:%lld\r\n", false},
                 {"Content-Type: text/xml\r\n", true}};
    for (const Case &c : cases) {
        char line[64];
        // The line announces list_limit where taken is set and list_limit + 1 elsewhere; only the
        // excess is refused, and the Content-Type line passes.
        std::snprintf(line, sizeof line, c.line, static_cast<long long>(TransferSession::list_limit + (c.taken ? 0 : 1)));
        std::string header = line;
        EXPECT_EQ(header_callback(header.data(), 1, header.size(), &transfer), c.taken ? header.size() : 0u) << c.line;
    }
    // A lower-case length within the bound is taken, and its 1234 becomes the total bar's maximum.
    std::string lower = "content-length: 1234\r\n";
    ASSERT_EQ(header_callback(lower.data(), 1, lower.size(), &transfer), lower.size());
    EXPECT_EQ(h.total_bar.Max(), 1234) << "the announced length sizes the bars";
}

}  // namespace
