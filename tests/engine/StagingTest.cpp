// Whole runs against a real server, for what staged writes promise the player:
// a program reading the old file keeps its content, links in a file's place are
// replaced and never written through, a list beyond the disk is refused before a
// byte is written, and two launchers never update one folder at once.
#include "EngineHarness.h"
#include "ObjectServer.h"

#include "Platform/Files.h"
#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Builds one list entry: the MD5 of `content`, its length unless `size` is given (a negative size
// means the content's length), and one fixed timestamp written as the 16 upper-case hex digits of
// the double's bit pattern.
std::string entry_of(const std::string &path, const std::string &content, std::int64_t size = -1) {
    char bits[17];
    std::snprintf(bits, sizeof bits, "%016llX", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(44562.5)));
    return "<file path=\"" + path + "\" hash=\"" + md5_hex(content) + "\" size=\"" +
           std::to_string(size < 0 ? static_cast<std::int64_t>(content.size()) : size) + "\" timestamp=\"" + bits +
           "\"/>\n";
}

// One run's test server, harness and message box recorder; publish must come before run so the
// server holds both the objects and the list the run asks for.
struct StagedRun {
    ObjectServer server;
    EngineHarness h;
    platform::RecordingMessageBoxes boxes;

    // Each file becomes both an object on the server and an entry whose hash and size match it, so
    // a run that fetches them all ends as Updated.
    void publish(const std::vector<std::pair<std::string, std::string>> &files) {
        std::string list = "<files>\n";
        for (const auto &[path, content] : files) {
            server.add_object(path, content);
            list += entry_of(path, content);
        }
        server.set_list(list + "</files>\n");
    }
    engine::Outcome run() { return h.run(server.base_url()); }
};

// The reader opens Game.pak and reads its first 1000 bytes before the run; after the run, the same
// descriptor must still give the old bytes, which holds only if the new content went to another
// file put in the old one's place, not over it.
TEST(Staging, AProgramReadingTheOldFileKeepsReadingTheOldContent) {
    ClientFolder folder;
    const std::string old_content = random_bytes(300000, 1), new_content = random_bytes(300000, 2);
    write_file(folder / "Game.pak", old_content);
    int reader = ::open((folder / "Game.pak").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    char first[1000];
    ASSERT_EQ(::read(reader, first, sizeof first), 1000);

    StagedRun r;
    r.publish({{"Game.pak", new_content}});
    EXPECT_EQ(r.run(), engine::Outcome::Updated);

    // One read of up to the whole old size; only the bytes it got are compared, after the first
    // thousand.
    std::string rest(old_content.size(), '\0');
    ssize_t got = ::read(reader, rest.data(), rest.size());
    ::close(reader);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(first, sizeof first) + rest.substr(0, static_cast<std::size_t>(got)), old_content);
    EXPECT_EQ(read_file(folder / "Game.pak"), new_content);
}

// Three links stand where files are listed or kept and one where a game folder is; each file link
// must end as a regular file with the new content while its target keeps its own, and the folder
// link stays and is written through.
TEST(Staging, LinksInAFilesPlaceAreReplacedAndFolderLinksAreFollowed) {
    TempDir outside;
    write_file(outside / "target.txt", "not the launcher's to change");
    write_file(outside / "moved/b.txt", "old b");
    ClientFolder folder;
    fs::create_symlink(outside / "target.txt", folder / "a.txt");        // a file link
    fs::create_symlink(outside / "nowhere.txt", folder / "dangling.txt");  // a link to nothing
    fs::create_symlink(outside / "target.txt", folder / "data.dat");     // the stored time as a link
    fs::create_directory_symlink(outside / "moved", folder / "Moved");     // a game folder moved elsewhere

    StagedRun r;
    r.publish({{"a.txt", "new a"}, {"dangling.txt", "new dangling"}, {"Moved\\b.txt", "new b"}});
    EXPECT_EQ(r.run(), engine::Outcome::Updated);
    EXPECT_TRUE(r.boxes.boxes().empty());

    for (const char *name : {"a.txt", "dangling.txt", "data.dat"}) {
        EXPECT_FALSE(fs::is_symlink(folder / name)) << name;
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
    }
    EXPECT_EQ(read_file(folder / "a.txt"), "new a");
    EXPECT_EQ(read_file(folder / "dangling.txt"), "new dangling");
    EXPECT_EQ(read_file(outside / "target.txt"), "not the launcher's to change");
    EXPECT_FALSE(fs::exists(outside / "nowhere.txt"));
    EXPECT_TRUE(fs::is_symlink(folder / "Moved")) << "the player's folder link stays";
    EXPECT_EQ(read_file(outside / "moved/b.txt"), "new b");
}

TEST(Staging, AFileBeyondTheFreeSpaceIsRefusedBeforeAnythingIsWritten) {
    ClientFolder folder;
    StagedRun r;
    // A few hundred bytes of bzip2 that claim an exabyte.
    r.server.add_object("bomb.dat", std::string(1 << 20, '\0'));
    // The listed size is 2^60 bytes while the hash is of "x"; the free space check must stop the
    // run before the object is fetched or written.
    r.server.set_list("<files>\n" + entry_of("bomb.dat", "x", std::int64_t{1} << 60) + "</files>\n");
    EXPECT_EQ(r.run(), engine::Outcome::DownloadFailed);
    ASSERT_FALSE(r.boxes.boxes().empty());
    const std::u16string text = r.boxes.boxes()[0].text;
    // 2^60 is 1152921504606846976 bytes, which the message shows as 1152921504607 MB, so the size
    // is given in millions of bytes.
    EXPECT_EQ(text.rfind(u"Not enough disk space for bomb.dat: 1152921504607 MB needed, ", 0), 0u)
        << std::string(text.begin(), text.end());
    EXPECT_TRUE(text.ends_with(u" MB free.\nFree some disk space, then try again."));
    EXPECT_EQ(r.boxes.boxes().size(), 1u) << "one box says it all";
    // Only the launcher and the lock file may remain: no staged file and no target.
    for (const auto &entry : fs::directory_iterator(folder.path()))
        EXPECT_TRUE(entry.path().filename() == "Launcher" || entry.path().filename() == ".update.lock")
            << entry.path();
}

// Files named a dot, the name and .update-staged stand for what a killed run left; the run writing
// into those folders removes them, even for b.txt, which is not listed, while another hidden file
// of the same folder stays.
TEST(Staging, WhatAKilledRunLeftStagedIsRemovedByTheNextRunThatWritesThere) {
    ClientFolder folder;
    write_file(folder / ".a.txt.update-staged", "half of a");
    write_file(folder / "Data/.b.txt.update-staged", "half of b");
    write_file(folder / "Data/.notes.txt", "the player's own hidden file");
    StagedRun r;
    r.publish({{"a.txt", "a"}, {"Data\\c.txt", "c"}});
    EXPECT_EQ(r.run(), engine::Outcome::Updated);
    EXPECT_FALSE(fs::exists(folder / ".a.txt.update-staged"));
    EXPECT_FALSE(fs::exists(folder / "Data/.b.txt.update-staged"));
    EXPECT_EQ(read_file(folder / "Data/.notes.txt"), "the player's own hidden file");
}

// A run started while another launcher holds the folder.
struct SecondLauncher {
    // Publishing, building and starting happen in the body, after every member is built, so the
    // lock is already held when the run starts.
    SecondLauncher() {
        r.publish({{"a.txt", "a"}});
        run = std::make_unique<engine::Run>(r.h.settings(r.server.base_url()));
        run->start();
    }
    ~SecondLauncher() { release(); }
    void release() { held.close(); }
    ClientFolder folder;
    // Declared after folder, so the folder exists before the lock is taken.
    platform::FileHandle held = platform::lock_file(".update.lock", 0);
    StagedRun r;
    std::unique_ptr<engine::Run> run;
};

TEST(Staging, ASecondLauncherOnTheSameFolderWaitsTouchingNothingThenUpdates) {
    SecondLauncher second;
    ASSERT_TRUE(second.held);
    engine::Run &run = *second.run;
    // It says so at once, and keeps waiting however long the other one takes.
    const auto said_waiting = [&] {
        const engine::Snapshot s = run.snapshot();
        return s.phase == engine::Phase::Waiting && s.status.index == engine::waiting_for_other_run && s.status.shown;
    };
    // Polls up to 100 times 20 ms, two seconds, for the waiting phase with its status shown.
    for (int look = 0; look < 100 && !said_waiting(); ++look) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(said_waiting());
    // 600 ms more of holding the lock: the run must still be waiting, with controls off, no
    // request sent and nothing written.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(run.finished());
    EXPECT_FALSE(run.snapshot().controls_enabled);
    EXPECT_TRUE(second.r.server.requests().empty()) << "not even the list";
    EXPECT_FALSE(fs::exists(second.folder / "a.txt"));

    second.release();
    second.r.h.show_until_finished(run);
    run.wait();
    EXPECT_EQ(run.result().outcome, engine::Outcome::Updated);
    EXPECT_EQ(read_file(second.folder / "a.txt"), "a");
    EXPECT_TRUE(second.r.boxes.boxes().empty());
}

TEST(Staging, AWaitingLauncherCanBeClosed) {
    SecondLauncher second;
    ASSERT_TRUE(second.held);
    // Gives the run 300 ms to reach its wait before the cancel.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    second.run->cancel();
    second.run->wait();
    EXPECT_EQ(second.run->result().outcome, engine::Outcome::Cancelled);
    EXPECT_TRUE(second.r.boxes.boxes().empty());
    EXPECT_TRUE(second.r.server.requests().empty());
}

}  // namespace
