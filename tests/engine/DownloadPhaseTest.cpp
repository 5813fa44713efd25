#include "DownloaderThread/Transfer.h"
#include "EngineHarness.h"
#include "ObjectServer.h"

#include "Platform/MessageBox.h"
#include "Platform/Utf.h"
#include "Protocol/Batch.h"

#include <gtest/gtest.h>

#include <random>

// The engine's own parts, tested from inside.
using namespace engine;

namespace {

const std::int64_t MiB = 1024 * 1024;

// Content that bzip2 cannot shrink.
std::string noise(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char &c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Compressible content of `size` bytes, different for each seed.
std::string content_of(std::int64_t size, int seed) {
    std::string text(static_cast<std::size_t>(size), 'a');
    for (std::size_t i = 0; i < text.size(); i += 4096) text[i] = static_cast<char>('a' + (seed + i / 4096) % 26);
    return text;
}

// A run over a work list whose objects the server holds.
struct Phase {
    ObjectServer server;
    EngineHarness h;
    RunContext run;
    TransferSession transfer{run};
    std::int64_t total = 0;
    std::vector<File> files;
    std::map<std::string, std::string> contents;

    explicit Phase(const std::vector<std::pair<std::string, std::int64_t>> &entries) : run(h.context(server.base_url())) {
        int seed = 0;
        for (const auto &[name, size] : entries) {
            std::string content = content_of(size, seed++);
            server.add_object(name, content);
            contents[name] = content;
            files.emplace_back(false, false, platform::to_utf16(name), md5_hex(content).c_str(), size, 0);
        }
        files.emplace_back();
        for (const File &f : files) total += f.size;
    }

    // Gives entry `index` other content (of the same size, so the total stays).
    void replace(std::size_t index, const std::string &content) {
        const std::string name = platform::to_utf8(files[index].path);
        server.add_object(name, content);
        contents[name] = content;
        files[index] = File(false, false, files[index].path, md5_hex(content).c_str(), files[index].size, 0);
    }

    bool download() { return download_phase(run, files, total).ok(); }
};

std::vector<std::string> names(int count, const char *prefix = "f") {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) list.push_back(prefix + std::to_string(100 + i));
    return list;
}

// A batch ends once its sizes pass 18 MiB or it names 2000 entries.
TEST(DownloadPhase, SmallEntriesTravelInBatchesOfJustOverEighteenMebibytesOr2000Entries) {
    struct Case {
        int entries;
        std::int64_t size;
        std::vector<std::size_t> batch_sizes;
    } cases[] = {{3, MiB, {3}}, {20, MiB, {19, 1}}, {4001, 100, {2000, 2000, 1}}};
    for (const auto &c : cases) {
        ClientFolder folder;
        std::vector<std::pair<std::string, std::int64_t>> entries;
        for (const auto &name : names(c.entries)) entries.emplace_back(name, c.size);
        Phase phase(entries);
        ASSERT_TRUE(phase.download());
        // Batches travel at once, so they are compared in the order of their first names.
        auto batches = phase.server.batches();
        std::sort(batches.begin(), batches.end());
        ASSERT_EQ(batches.size(), c.batch_sizes.size());
        for (std::size_t i = 0; i < batches.size(); ++i) EXPECT_EQ(batches[i].size(), c.batch_sizes[i]);
        EXPECT_EQ(batches[0][0], "f100.bz2");
        for (const auto &[name, content] : phase.contents) EXPECT_EQ(read_file(folder / name), content);
        EXPECT_EQ(phase.h.status.Caption(), u"You may start the game");
        EXPECT_EQ(phase.h.status.Tag(), 6);
    }
}

// A file that is not the listed one never takes the real name, and the phase
// does not claim the folder is up to date; the others of the answer arrive.
TEST(DownloadPhase, ThreeStreamsInOneAnswerGiveTwoFilesAndOneMismatchFailsThePhase) {
    ClientFolder folder;
    platform::RecordingMessageBoxes boxes;
    write_file(folder / "two", "the player's copy");
    Phase phase({{"one", 1000}, {"two", 2000}, {"three", 3000}});
    parse_hash(phase.files[1], md5_hex("not the served content"));
    EXPECT_FALSE(phase.download());
    EXPECT_EQ(phase.server.batches().size(), 1u);
    EXPECT_EQ(read_file(folder / "one"), phase.contents["one"]);
    EXPECT_EQ(read_file(folder / "three"), phase.contents["three"]);
    EXPECT_EQ(read_file(folder / "two"), "the player's copy");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"Hashes mismatch!");
    EXPECT_EQ(boxes.boxes()[0].caption, u"two");
    EXPECT_EQ(phase.h.status.Caption(), u"Could not update files");
    EXPECT_EQ(phase.h.status.Tag(), 3);
}

TEST(DownloadPhase, AnEntryAboveNineMebibytesIsFetchedAlone) {
    ClientFolder folder;
    Phase phase({{"Data\\Sub Dir\\Big.pak", 9437185}, {"exact", 9437184}, {"small", 10}});
    ASSERT_TRUE(phase.download());
    // The two requests run at once: their order is the network's.
    auto requests = phase.server.requests();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"GET /Data/Sub%20Dir/Big.pak.bz2", "POST /download.php"}));
    EXPECT_EQ(phase.server.batches()[0], (std::vector<std::string>{"exact.bz2", "small.bz2"}));
    EXPECT_EQ(read_file(folder / "Data/Sub Dir/Big.pak"), phase.contents["Data\\Sub Dir\\Big.pak"]);
}

// Each byte is hashed once, by the strongest digest the entry has: SHA-256 where
// the list gives it (as a signed list does), MD5 otherwise; in the transfer, big
// entry and batch alike, and in the full check.
TEST(DownloadPhase, EachByteIsHashedOnceByTheStrongestDigest) {
    for (const bool keyed : {true, false}) {
        SCOPED_TRACE(keyed ? "with SHA-256" : "MD5 only");
        ClientFolder folder;
        Phase phase({{"big", 10 * MiB}, {"a", 1000}, {"b", 70000}});
        std::uint64_t bytes = 0;
        for (File &f : phase.files) {
            bytes += static_cast<std::uint64_t>(f.size);
            if (!keyed || f.path.empty()) continue;
            protocol::Sha256Hasher sha256;
            const std::string &content = phase.contents[platform::to_utf8(f.path)];
            sha256.update(content.data(), content.size());
            f.sha256 = sha256.finish();
        }
        std::vector<File> listed = phase.files;
        listed.pop_back();  // the check takes the list without its end marker
        const protocol::HashedBytes before = protocol::hashed_bytes();
        ASSERT_TRUE(phase.download());
        const protocol::HashedBytes fetched = protocol::hashed_bytes();
        EXPECT_EQ(fetched.sha256 - before.sha256, keyed ? bytes : 0u);
        EXPECT_EQ(fetched.md5 - before.md5, keyed ? 0u : bytes);
        check_files(phase.run, listed, 0, 0.0);
        EXPECT_TRUE(listed.empty()) << "every file is the listed one";
        const protocol::HashedBytes checked = protocol::hashed_bytes();
        EXPECT_EQ(checked.sha256 - fetched.sha256, keyed ? bytes : 0u);
        EXPECT_EQ(checked.md5 - fetched.md5, keyed ? 0u : bytes);
    }
}

// Big entries and batches are fetched at once: the server holds each request
// until two are waiting, which a phase asking one at a time never gets to.
TEST(DownloadPhase, RequestsTravelAtOnceAndTheTotalBarOnlyRises) {
    ClientFolder folder;
    Phase phase({{"big1", 10 * MiB}, {"big2", 10 * MiB}, {"a", 100}, {"b", 3000}});
    phase.server.meet_in_flight(2);
    ASSERT_TRUE(phase.download());
    EXPECT_GE(phase.server.max_in_flight(), 2);
    EXPECT_EQ(phase.server.requests().size(), 3u);
    for (const auto &[name, content] : phase.contents) EXPECT_EQ(read_file(folder / name), content);
    const auto &values = phase.h.taskbar_impl.values;
    ASSERT_FALSE(values.empty());
    for (std::size_t i = 1; i < values.size(); ++i)
        ASSERT_GE(values[i].first, values[i - 1].first) << "the total bar stepped back at update " << i;
    EXPECT_EQ(phase.h.status.Caption(), u"You may start the game");
}

// Small files that arrive while a big one is still on its way do not leave the
// status line naming a file already in place: it goes back to the big one.
TEST(DownloadPhase, TheStatusLineFollowsATransferStillGoing) {
    ClientFolder folder;
    Phase phase({{"big.pak", 10 * MiB}, {"a", 100}, {"b", 200}});
    phase.replace(0, content_of(10 * MiB - 200 * 1024, 0) + noise(200 * 1024));  // two seconds as it is sent
    phase.server.trickle("big.pak");
    phase.server.trickle("a");  // the batch begins a step after the big file
    phase.server.meet_in_flight(2);
    ASSERT_TRUE(phase.download());
    std::vector<std::u16string> named;
    for (const std::u16string &caption : phase.h.status.history())
        if (caption.starts_with(u"Downloading ")) named.push_back(caption);
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(named.back(), u"Downloading big.pak");
    for (const auto &[name, content] : phase.contents) EXPECT_EQ(read_file(folder / name), content);
}

// One failure is told once; the transfer still running is stopped, and its file
// stays as it was, with nothing staged beside it.
TEST(DownloadPhase, TheFirstFailureStopsTheOtherTransfersAndIsToldOnce) {
    ClientFolder folder;
    platform::RecordingMessageBoxes boxes;
    write_file(folder / "slow.pak", "the player's copy");
    Phase phase({{"gone.pak", 10 * MiB}, {"slow.pak", MiB}});
    phase.replace(1, noise(MiB));  // about 100 s at the pace it is sent
    phase.server.trickle("slow.pak");
    phase.server.meet_in_flight(2);
    phase.server.cut_stream("gone.pak", 0.0);
    EXPECT_FALSE(phase.download());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              u"gone.pak\nTry again: the files already downloaded are kept.\nthe answer ended before its files did");
    EXPECT_EQ(boxes.boxes()[0].caption, u"Unable to download...");
    EXPECT_EQ(phase.h.status.Caption(), u"Could not update files");
    EXPECT_EQ(read_file(folder / "slow.pak"), "the player's copy");
    EXPECT_FALSE(std::filesystem::exists(folder / "gone.pak"));
    for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".update-staged")) << entry.path();
}

TEST(DownloadPhase, AMissingObjectIsAskedForOnceMoreThenReported) {
    ClientFolder folder;
    platform::RecordingMessageBoxes boxes;
    Phase phase({{"Data\\A.dat", 100}, {"Data\\Missing.dat", 100}});
    phase.server.report_missing("Data\\Missing.dat");
    EXPECT_FALSE(phase.download());
    auto batches = phase.server.batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1], (std::vector<std::string>{"Data\\Missing.dat.bz2"}));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"Data\\Missing.dat\nPath is case-sensitive - try to correct it.");
    EXPECT_EQ(boxes.boxes()[0].caption, u"Unable to download...");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgIcon::Error);
    EXPECT_EQ(phase.h.status.Caption(), u"Could not update files");
    EXPECT_EQ(read_file(folder / "Data/A.dat"), phase.contents["Data\\A.dat"]);
}

TEST(DownloadPhase, AnAnswerEndingBeforeItsStreamsDoIsAFailureNamingTheEntry) {
    struct Case {
        std::vector<std::pair<std::string, std::int64_t>> entries;
        double keep;  // what is left of the last entry's stream
    } cases[] = {
        {{{"big.pak", 10 * MiB}}, 0.0},  // an empty answer must not be asked for forever
        {{{"big.pak", 10 * MiB}}, 0.5},  // half a stream must not be asked for again mid-stream
        {{{"a", 100}, {"b", 100}, {"last", 5000}}, 0.0},
        {{{"a", 100}, {"b", 100}, {"last", 5000}}, 0.5},
    };
    for (const auto &c : cases) {
        ClientFolder folder;
        platform::RecordingMessageBoxes boxes;
        Phase phase(c.entries);
        const std::string &last = c.entries.back().first;
        phase.server.cut_stream(last, c.keep);
        EXPECT_FALSE(phase.download()) << last << " cut at " << c.keep;
        EXPECT_EQ(phase.server.requests().size(), 1u);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, platform::to_utf16(last) +
                                              u"\nTry again: the files already downloaded are kept.\n"
                                              u"the answer ended before its files did");
        EXPECT_EQ(boxes.boxes()[0].caption, u"Unable to download...");
        EXPECT_EQ(phase.h.status.Caption(), u"Could not update files");
        EXPECT_FALSE(descriptor_open_under(folder.path())) << "the cut target stays open";
        for (const auto &[name, size] : c.entries) {
            if (name != last) {
                EXPECT_EQ(read_file(folder / name), phase.contents[name]);
            }
        }
    }
}

TEST(DownloadPhase, AOnceEntryLeftIncompleteIsRemoved) {
    ClientFolder folder;
    platform::RecordingMessageBoxes boxes;
    Phase phase({{"Options.ini", 100}});
    phase.files[0].once = true;
    phase.server.report_missing("Options.ini");
    EXPECT_FALSE(phase.download());
    EXPECT_FALSE(std::filesystem::exists(folder / "Options.ini"));
}

TEST(DownloadPhase, AFolderThatCannotBeCreatedStopsBeforeAnyRequest) {
    ClientFolder folder;
    write_file(folder / "Data", "a file where a folder should be");
    platform::RecordingMessageBoxes boxes;
    Phase phase({{"Data\\Maps\\A.map", 10}});
    EXPECT_FALSE(phase.download());
    EXPECT_TRUE(phase.server.requests().empty());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"Data\nFile exists");
    EXPECT_EQ(boxes.boxes()[0].caption, u"17");  // EEXIST
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgIcon::None);
}

// The game's folder cannot be made: the fixed words, then why, and the files still come.
TEST(DownloadPhase, AGameFolderThatCannotBeMadeIsToldWithItsCause) {
    ClientFolder folder;
    write_file(folder / "Bin", "a file where the game's folder should be");
    platform::RecordingMessageBoxes boxes;
    Phase phase({{"readme.txt", 10}});
    phase.run.settings.run_custom = u"Bin\\Game.exe";
    EXPECT_TRUE(phase.download());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, u"Nie utworzono dla run_custom\nBin: File exists");
    EXPECT_EQ(boxes.boxes()[0].caption, u"");
    EXPECT_EQ(read_file(folder / "readme.txt"), phase.contents["readme.txt"]);
}

TEST(DownloadPhase, NothingToFetchMakesNoRequest) {
    ClientFolder folder;
    Phase phase({});
    phase.files.clear();
    ASSERT_TRUE(phase.download());
    EXPECT_TRUE(phase.server.requests().empty());
    EXPECT_EQ(phase.h.status.Caption(), u"All files are up to date");
    EXPECT_EQ(phase.h.status.Tag(), 7);
}

TEST(DownloadPhase, TheBatchFieldIsTheCompressedNameList) {
    std::string names = "Data\\A.dat.bz2*B c.bz2*\xc3\xa9.bz2";
    std::string compressed = compress_list(names);
    unsigned int length = 1000;
    std::string back(length, '\0');
    ASSERT_EQ(BZ2_bzBuffToBuffDecompress(back.data(), &length, compressed.data(),
                                         static_cast<unsigned int>(compressed.size()), 0, 0),
              BZ_OK);
    back.resize(length);
    EXPECT_EQ(back, names);
    EXPECT_EQ(protocol::percent_encode("a-b.c_d~e/f g*\xff"), "a-b.c_d~e%2Ff%20g%2A%FF");
}

}  // namespace

namespace {

std::string list_entry(const char *element, const std::string &path, const std::string &content, double timestamp,
                       const std::string &extra = "") {
    char bits[17];
    std::snprintf(bits, sizeof bits, "%016llX", static_cast<unsigned long long>(bits_of(timestamp)));
    return "<" + std::string(element) + " path=\"" + path + "\" hash=\"" + md5_hex(content) + "\" size=\"" +
           std::to_string(content.size()) + "\" timestamp=\"" + bits + "\" " + extra + "/>\n";
}

struct WholeRun {
    ObjectServer server;
    EngineHarness h;
    platform::RecordingMessageBoxes boxes;

    engine::Outcome run() { return h.run(server.base_url()); }
};

TEST(WholeRun, AnEmptyFileIsFetchedAndDataDatHoldsTheNewestTimestamp) {
    ClientFolder folder;
    WholeRun r;
    r.server.add_object("empty.cfg", "");
    r.server.add_object("Data\\a.dat", "a");
    r.server.set_list("<files>\n" + list_entry("file", "empty.cfg", "", 44562.5) +
                      list_entry("file", "Data\\a.dat", "a", 44927.75) + "</files>\n");
    EXPECT_EQ(r.run(), engine::Outcome::Updated);
    EXPECT_TRUE(r.boxes.boxes().empty());
    EXPECT_TRUE(std::filesystem::exists(folder / "empty.cfg"));
    EXPECT_EQ(read_file(folder / "Data/a.dat"), "a");
    EXPECT_EQ(read_file(folder / "data.dat"), std::string("\x00\x00\x00\x00\xF8\xEF\xE5\x40", 8));
    EXPECT_EQ(r.h.stored_timestamp, 44927.75);
    EXPECT_EQ(r.h.taskbar_impl.states.front(), TaskbarShows::Normal);
    EXPECT_EQ(r.h.taskbar_impl.states.back(), TaskbarShows::NoProgress);
}

// A half-uploaded server (a new list, an old object) is a failed update: the old
// file stays, data.dat stays, and a wrong "once" file never appears.
TEST(WholeRun, AMismatchFailsTheRunKeepsTheOldFileAndDataDat) {
    ClientFolder folder;
    WholeRun r;
    write_file(folder / "ordinary.dat", "old");
    r.server.add_object("ordinary.dat", "served");
    r.server.add_object("settings.ini", "served");
    r.server.set_list("<files>\n" + list_entry("file", "ordinary.dat", "listed", 44562.5) +
                      list_entry("file", "settings.ini", "listed", 44562.5, "once=\"\"") + "</files>\n");
    EXPECT_EQ(r.run(), engine::Outcome::DownloadFailed);
    ASSERT_EQ(r.boxes.boxes().size(), 2u);
    EXPECT_EQ(r.boxes.boxes()[0].text, u"Hashes mismatch!");
    EXPECT_EQ(r.h.status.Caption(), u"Could not update files");
    EXPECT_EQ(read_file(folder / "ordinary.dat"), "old");
    EXPECT_FALSE(std::filesystem::exists(folder / "settings.ini"));
    EXPECT_FALSE(std::filesystem::exists(folder / "data.dat"));
    EXPECT_EQ(r.h.stored_timestamp, 0.0);
}

}  // namespace
