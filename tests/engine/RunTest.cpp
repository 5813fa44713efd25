#include "DownloaderThread/Transfer.h"
#include "EngineHarness.h"
#include "ObjectServer.h"
#include "Processes.h"

#include "RunTexts.h"

#include "Platform/MessageBox.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

// The engine's own parts, tested from inside.
using namespace engine;

namespace {

// The engine tells the player and never starts; ending the program is the front end's part.
TEST(Run, AnAddressWithoutTrailingSlashIsRefusedBeforeTheRunStarts) {
    for (const char *address : {"http://127.0.0.1:1", ""}) {
        platform::RecordingMessageBoxes boxes;
        EngineHarness h;
        engine::Run run(h.settings(address));
        EXPECT_EQ(run.result().outcome, engine::Outcome::BadAddress) << address;
        run.start();
        h.show_until_finished(run);
        run.wait();
        EXPECT_EQ(run.result().outcome, engine::Outcome::BadAddress) << address;
        ASSERT_EQ(boxes.boxes().size(), 1u) << address;
        EXPECT_EQ(boxes.boxes()[0].text, u"Address is not ending with \"/\"! (Did you use Packsmith?)");
        EXPECT_EQ(boxes.boxes()[0].caption, u"Error");
        EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgIcon::Error);
        EXPECT_EQ(h.status.history().size(), 0u) << "nothing of a run was shown";
    }
}

// Whatever made the list download fail, the run ends the same way and leaves data.dat alone.
// `cause`: how the box's words begin (the reason in words; none when the launcher
// itself stopped the answer).
void expect_list_failure(const std::string &base_address, const std::u16string &cause) {
    ClientFolder folder;
    write_file(folder / "data.dat", "12345678");
    platform::RecordingMessageBoxes boxes;
    EngineHarness h;
    h.stored_timestamp = 1.0;
    EXPECT_EQ(h.run(base_address), engine::Outcome::ListFailed);
    ASSERT_TRUE(h.result.error);
    EXPECT_EQ(h.result.error->caption, u"Unable to download...");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // What failed and what to do come first, the cause below them.
    const std::u16string said = u"The list of files could not be downloaded.\nCheck the internet connection, then try again.";
    const std::u16string text = boxes.boxes()[0].text;
    ASSERT_EQ(text.substr(0, said.size()), said);
    if (cause.empty())
        EXPECT_EQ(text, said);
    else
        EXPECT_EQ(text.substr(said.size(), 1 + cause.size()), u"\n" + cause);
    EXPECT_EQ(boxes.boxes()[0].caption, u"Unable to download...");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MsgIcon::Error);
    auto history = h.status.history();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history.front(), u"Downloading updates list");
    EXPECT_EQ(history.back(), u"Could not update files");
    EXPECT_EQ(h.status.Tag(), 3);
    // Nothing of the folder was done: no bar reads as full.
    for (auto *bar : {&h.file_bar, &h.total_bar}) {
        EXPECT_EQ(bar->Position(), 0);
        EXPECT_EQ(bar->Max(), 1);
    }
    EXPECT_TRUE(h.start_button.Enabled());
    EXPECT_TRUE(h.check_button.Enabled());
    EXPECT_FALSE(h.amount.Visible());
    EXPECT_EQ(h.taskbar_impl.states.back(), TaskbarShows::NoProgress);
    EXPECT_EQ(read_file(folder / "data.dat"), "12345678");
    EXPECT_EQ(h.stored_timestamp, 1.0);
}

TEST(Run, AnUnreachableServerEndsTheRunWithControlsEnabled) {
    expect_list_failure("http://127.0.0.1:" + std::to_string(free_port()) + "/", u"Failed to connect to 127.0.0.1 port ");
}

TEST(Run, AListBeyondItsBoundFailsLikeAnUnreachableServer) {
    ObjectServer server;
    server.set_list(std::string(static_cast<std::size_t>(TransferSession::list_limit) + 1, ' '));
    expect_list_failure(server.base_url(), u"");
    EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /files.xml"});
}

// The list is asked for compressed (the test server gzips XML for a client that
// takes it). Its progress counts bytes as they arrived, the unit of the
// Content-Length that sized the bars: the amount ends at "N of N" with N the
// compressed size, never mixed with the larger decoded one.
TEST(Run, AListComesCompressedAndItsProgressCountsTheBytesAsSent) {
    std::string numbers;
    for (std::uint32_t i = 0; numbers.size() < (std::size_t{3} << 20); ++i) numbers += std::to_string(i * 2654435761u) + " ";
    const std::string list = "<files><!-- " + numbers + " --></files>";
    ObjectServer server;
    server.set_list(list);
    ClientFolder folder;
    platform::RecordingMessageBoxes boxes;
    EngineHarness h;
    EXPECT_EQ(h.run(server.base_url()), engine::Outcome::UpToDate);
    std::u16string last_list_amount;
    for (const std::u16string &text : h.amount.history())
        if (text.find(u" of ") != std::u16string::npos) last_list_amount = text;
    const std::size_t of = last_list_amount.find(u" of ");
    ASSERT_NE(of, std::u16string::npos);
    EXPECT_EQ(last_list_amount.substr(0, of), last_list_amount.substr(of + 4)) << "the list's bar did not end full";
    const std::u16string decoded = face::list_amount_text(static_cast<std::int64_t>(list.size()), 0);
    EXPECT_NE(last_list_amount.substr(of + 4), decoded.substr(0, decoded.find(u" of "))) << "it came uncompressed";
}

std::vector<File> sized(std::initializer_list<std::int64_t> sizes) {
    std::vector<File> files;
    for (auto size : sizes) {
        File f;
        f.size = size;
        f.path = size ? u"p" + std::u16string(1, static_cast<char16_t>(u'a' + files.size())) : u"";
        files.push_back(f);
    }
    return files;
}

std::vector<std::int64_t> sizes_of(const std::vector<File> &files) {
    std::vector<std::int64_t> sizes;
    for (const File &f : files) sizes.push_back(f.size);
    return sizes;
}

// A server that takes the connection and never answers: only being told to stop ends the run.
TEST(Run, ARunToldToStopEndsAsCancelledAndShowsNothing) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    ClientFolder folder;
    platform::RecordingMessageBoxes boxes;
    EngineHarness h;
    engine::Run run(h.settings(base));
    run.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.cancel();
    h.show_until_finished(run);
    run.wait();
    close(listener);
    // Not the list failure that a minute of silence would give.
    EXPECT_EQ(run.result().outcome, engine::Outcome::Cancelled);
    EXPECT_TRUE(boxes.boxes().empty()) << "a stop asked for is not a failure to report";
}

TEST(Run, BigEntriesComeFirst) {
    const std::int64_t KiB = 1024, MiB = 1024 * 1024;
    struct Case {
        std::vector<File> in;
        std::vector<std::int64_t> out;
    } cases[] = {
        {sized({20 * MiB, 1 * KiB, 12 * MiB, 5 * MiB, 0}), {20 * MiB, 12 * MiB, 1 * KiB, 5 * MiB, 0}},
        {sized({1 * KiB, 2 * KiB, 20 * MiB, 3 * KiB, 12 * MiB, 0}), {20 * MiB, 12 * MiB, 1 * KiB, 3 * KiB, 2 * KiB, 0}},
        {sized({9437184, 9437185, 0}), {9437185, 9437184, 0}},
        {{}, {}},
    };
    for (auto &c : cases) {
        big_entries_first(c.in);
        EXPECT_EQ(sizes_of(c.in), c.out);
    }
}

TEST(Run, NewestTimestampIsTheFirstGreatest) {
    std::vector<File> files(4);
    files[0].timestamp = bits_of(44562.5);
    files[1].timestamp = bits_of(44927.75);
    files[2].timestamp = bits_of(44927.75);
    files[3].timestamp = bits_of(0.0);
    EXPECT_EQ(newest_timestamp(files), &files[1]);
    EXPECT_EQ(newest_timestamp({}), nullptr);
}

}  // namespace

namespace {

// The script run for real in a folder: the old launcher and the new one are
// small programs that say they started; names carry quotes and $( ).
TEST(SelfUpdateScript, InstallsOnlyTheVerifiedLauncherAndAlwaysStartsOne) {
    const std::string old_launcher = "#!/bin/sh\necho old > started.txt\n";
    const std::string new_launcher = "#!/bin/sh\necho new > started.txt\n";
    struct Case {
        const char *name;
        std::optional<std::string> waiting;  // the .new as update.sh finds it
        const char *started;                 // who runs afterwards
    };
    const Case cases[] = {
        {"the verified download", new_launcher, "new"},
        {"a .new changed since it was verified", new_launcher + "# cut or stale\n", "old"},
        {"no .new at all", std::nullopt, "old"},
    };
    const std::string running_name = "old 'name' $(touch gotcha)";
    const std::u16string self_path = u"Bin\\it's $(x)";
    // A process that has ended, as the launcher has by the time the script looks.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ::waitpid(ended, nullptr, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        std::filesystem::create_directory(folder / "Bin");
        write_file(folder / running_name, old_launcher);
        ::chmod((folder / running_name).c_str(), 0755);
        if (c.waiting) write_file(folder / "Bin/it's $(x).new", *c.waiting);
        write_file(folder / "update.sh",
                   update_script(running_name, self_path, ended, md5_hex(new_launcher)));
        auto result = run_process({"/bin/sh", "update.sh"}, folder.path());
        ASSERT_EQ(result.exit_code, 0) << result.err;
        for (int i = 0; i < 100 && !std::filesystem::exists(folder / "started.txt"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(read_file(folder / "started.txt"), std::string(c.started) + "\n");
        const bool replaced = std::string(c.started) == "new";
        EXPECT_EQ(std::filesystem::exists(folder / running_name), !replaced);
        if (replaced)
            EXPECT_EQ(read_file(folder / "Bin/it's $(x)"), new_launcher);
        else
            EXPECT_FALSE(std::filesystem::exists(folder / "Bin/it's $(x)"));
        EXPECT_FALSE(std::filesystem::exists(folder / "Bin/it's $(x).new"));
        EXPECT_FALSE(std::filesystem::exists(folder / "update.sh"));
        EXPECT_FALSE(std::filesystem::exists(folder / "gotcha"));
    }
}

}  // namespace
