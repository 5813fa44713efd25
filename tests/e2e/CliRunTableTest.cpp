// launcher-cli over the runs a player meets (fresh, changed, failed list,
// failed batch, cancelled): the lines it prints, its messages and its exit
// status; what "Fetched N files" counts; and which folder it updates.
#include "FaultFixture.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>

namespace {

struct Scene {
    Scene() {
        write_file(source / "Game.exe", "x");
        write_file(source / "Data/a.txt", "hello\n");
        write_file(source / "Data/b.bin", random_bytes(300000, 2));
        publish(source.path(), tree.path(), 45000.5);
        proxy = std::make_unique<FaultProxy>(tree.path());
        client = std::make_unique<CliClient>(proxy->base_url());
    }
    TempDir source, tree;
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<CliClient> client;
};

const std::string listed = "Downloading updates list\n";
const std::string checking = "Checking files\n";

// The summary's time is the machine's: only its form is fixed.
void expect_summary(const std::string &out, const std::string &before, const std::string &files_and_bytes) {
    ASSERT_TRUE(out.starts_with(before)) << out;
    EXPECT_TRUE(std::regex_match(out.substr(before.size()),
                                 std::regex("Fetched " + files_and_bytes + ", in [0-9]+:[0-9][0-9]\\.\n")))
        << out;
}

TEST(CliRunTable, AFreshFolder) {
    Scene s;
    const ProcessResult r = s.client->run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_summary(r.out,
                   listed + checking +
                       "Downloading Data\\a.txt\nDownloading Data\\b.bin\nDownloading Game.exe\nYou may start the game\n",
                   "3 files, 300 KB");
}

TEST(CliRunTable, AChangedFileFoundByAFullCheck) {
    Scene s;
    ASSERT_EQ(s.client->run().exit_code, 0);
    write_file(*s.client / "Data/a.txt", "changed\n");
    const ProcessResult r = s.client->run({"--full-check"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    expect_summary(r.out, listed + checking + "Downloading Data\\a.txt\nYou may start the game\n", "1 file, 6 bytes");
}

// Told as the address and its status (it was once parsed as a list).
TEST(CliRunTable, AFailedList) {
    Scene s;
    s.proxy->answer_with_status("/files.xml", 404, "<html><title>404 Not Found</title></html>");
    const ProcessResult r = s.client->run();
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, listed + "Could not update files\n");
    EXPECT_EQ(r.err, "Unable to download...: The list of files could not be downloaded.\n"
                     "Check the internet connection, then try again.\n" +
                         s.proxy->base_url() + "files.xml: HTTP 404 Not Found\n");
}

TEST(CliRunTable, AFailedBatch) {
    Scene s;
    std::filesystem::remove(s.tree / "Data/b.bin.bz2");
    const ProcessResult r = s.client->run();
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, listed + checking + "Downloading Data\\a.txt\nDownloading Data\\b.bin\nCould not update files\n");
    EXPECT_EQ(r.err, "Unable to download...: Data\\b.bin\nPath is case-sensitive - try to correct it.\n");
}

// -q prints nothing but errors; -v adds each address fetched and the server's
// answer, on stderr, in the order the requests ended.
TEST(CliRunTable, QuietAndVerbose) {
    Scene s;
    const std::string base = s.proxy->base_url();
    const ProcessResult quiet = s.client->run({"-q"});
    EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(read_file(*s.client / "Data/a.txt"), "hello\n");

    write_file(*s.client / "Data/a.txt", "changed\n");
    const ProcessResult verbose = s.client->run({"--full-check", "--verbose"});
    EXPECT_EQ(verbose.exit_code, 0) << verbose.err;
    expect_summary(verbose.out, listed + checking + "Downloading Data\\a.txt\nYou may start the game\n", "1 file, 6 bytes");
    EXPECT_EQ(verbose.err, "GET " + base + "files.xml: 200\nPOST " + base + "download.php: 200\n");

    s.proxy->answer_with_status("/files.xml", 503, "busy");
    const std::string box = "Unable to download...: The list of files could not be downloaded.\n"
                            "Check the internet connection, then try again.\n" +
                            base + "files.xml: HTTP 503 Service Unavailable\n";
    const ProcessResult failed_quietly = s.client->run({"-q"});
    EXPECT_EQ(failed_quietly.exit_code, 2);
    EXPECT_EQ(failed_quietly.out, "");
    EXPECT_EQ(failed_quietly.err, box);
    const ProcessResult failed_verbosely = s.client->run({"-v"});
    EXPECT_EQ(failed_verbosely.exit_code, 2);
    EXPECT_EQ(failed_verbosely.err, "GET " + base + "files.xml: 503\n" + box);

    const ProcessResult both = s.client->run({"-q", "-v"});
    EXPECT_EQ(both.exit_code, 64);
    EXPECT_NE(both.err.find("excludes"), std::string::npos) << both.err;
}

TEST(CliRunTable, ACancelledRun) {
    Scene s;
    Fault slow;
    slow.kind = FaultKind::Trickle;
    slow.object = "Data\\b.bin";
    s.proxy->inject(slow);
    ChildOptions options;
    options.capture_stdout = true;
    options.working_folder = s.client->folder().string();
    ChildProcess launcher({s.client->exe().string()}, options);
    std::vector<std::string> lines;
    while ((lines.empty() || lines.back() != "Downloading Data\\b.bin")) lines.push_back(launcher.read_line());
    ::kill(launcher.pid(), SIGINT);
    try {
        while (true) lines.push_back(launcher.read_line());
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(launcher.wait(), 130);
    EXPECT_EQ(lines, (std::vector<std::string>{"Downloading updates list", "Checking files", "Downloading Data\\a.txt",
                                               "Downloading Data\\b.bin", "Update interrupted."}));
}

// A tree of 1,001 files: the summary counts the entries put in place, whether
// the answers come straight or through a proxy that sends each batch again
// with a Content-Length, and through a pipe or on a terminal.
class FetchedCount : public testing::Test {
protected:
    static void SetUpTestSuite() {
        source = new TempDir;
        tree = new TempDir;
        write_file(*source / "Brindlefen.exe", "#!/bin/sh\n");
        for (int i = 0; i < 1000; ++i)
            write_file(*source / ("Data/f" + std::to_string(i) + ".dat"), random_bytes(100 + i, static_cast<unsigned>(i)));
        publish(source->path(), tree->path(), 45000.5);
    }
    static void TearDownTestSuite() {
        delete source;
        delete tree;
    }
    static TempDir *source, *tree;
};
TempDir *FetchedCount::source = nullptr;
TempDir *FetchedCount::tree = nullptr;

TEST_F(FetchedCount, ThroughAPipeDirectAndThroughAProxy) {
    TestServer direct(tree->path());
    FaultProxy proxy(tree->path());
    for (const std::string &base : {direct.base_url(), proxy.base_url()}) {
        SCOPED_TRACE(base);
        CliClient client(base);
        const ProcessResult r = client.run();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(fetched_count(r.out), 1001) << r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0);
        EXPECT_EQ(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(source->path()));
    }
}

// A reader that goes away at once (`| head -c 0`): the lines are lost, the
// update is not, and the exit status is the run's.
TEST_F(FetchedCount, AReaderThatGoesAwayDoesNotStopTheUpdate) {
    TestServer server(tree->path());
    CliClient client(server.base_url());
    const ProcessResult r = run_process({"bash", "-c", "\"$0\" | head -c 0; exit \"${PIPESTATUS[0]}\"", client.exe().string()},
                                        client.folder(), {}, std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(folder_contents(client.folder(), {"launcher-cli", "data.dat"}) == folder_contents(source->path()));
    EXPECT_TRUE(std::filesystem::exists(client / "data.dat"));
}

// On a terminal the live line is drawn too; its last drawing reads 100 %.
TEST_F(FetchedCount, OnATerminalTheLastProgressLineReadsTheWholeAmount) {
    FaultProxy proxy(tree->path());
    CliClient client(proxy.base_url());
    const ProcessResult r =
        run_process({"script", "-qec", client.exe().string(), "/dev/null"}, client.folder(), {}, std::chrono::seconds(120));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fetched_count(r.out), 1001);
    const std::size_t ready = r.out.find("You may start the game");
    ASSERT_NE(ready, std::string::npos) << r.out.substr(0, 400);
    const std::size_t last_line = r.out.rfind("\r\033[K  ", ready);
    ASSERT_NE(last_line, std::string::npos) << "no progress line was drawn";
    const std::string line = r.out.substr(last_line, r.out.find('\r', last_line + 1) - last_line);
    EXPECT_NE(line.find("(100%)"), std::string::npos) << line;
}

// The client folder is the launcher's own, wherever it is started from; -C
// and --folder name another one. data.dat is kept in the folder updated.
TEST(CliFolder, ItsOwnFolderWhereverItIsStartedAndTheOneItIsGiven) {
    Scene s;
    TempDir elsewhere;
    ProcessResult r = s.client->run_in(elsewhere.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path())) << "the working folder was written to";
    EXPECT_EQ(folder_contents(s.client->folder(), {"launcher-cli", "data.dat"}), folder_contents(s.source.path()));
    EXPECT_TRUE(std::filesystem::exists(*s.client / "data.dat"));

    for (const char *option : {"-C", "--folder"}) {
        SCOPED_TRACE(option);
        TempDir other;
        std::filesystem::create_directories(other / "Data");
        r = s.client->run({option, other.path().string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(folder_contents(other.path(), {"data.dat"}), folder_contents(s.source.path()));
        EXPECT_TRUE(std::filesystem::exists(other / "data.dat"));
    }
    // A folder that is not there is told in words.
    r = s.client->run({"-C", (elsewhere / "missing").string()});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

}  // namespace
