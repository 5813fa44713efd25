// What a client folder on Windows holds that Linux never shows: files another
// program has open, a second launcher's lock taken by a Windows program, names
// Windows cannot create, and paths longer than 260 characters. The rows with
// another Windows program run only under Wine (scripts/test windows); the rows
// on names run against either launcher, each by its own system's rules.
#include "CliClient.h"
#include "TestServer.h"
#include "WineProgram.h"

#include <pugixml.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The same files under the same names, told by name when they differ (a dump
// of the files' bytes helps nobody).
testing::AssertionResult same_files(const std::map<std::string, std::string> &got,
                                    const std::map<std::string, std::string> &wanted) {
    if (got == wanted) return testing::AssertionSuccess();
    testing::AssertionResult differ = testing::AssertionFailure();
    for (const auto &[name, content] : wanted)
        if (!got.contains(name))
            differ << "missing " << name << "\n";
        else if (got.at(name) != content)
            differ << "differs " << name << "\n";
    for (const auto &[name, content] : got)
        if (!wanted.contains(name)) differ << "extra " << name << "\n";
    return differ;
}

using Holder = WindowsFileHolder;

class WindowsFolder : public testing::Test {
protected:
    void SetUp() override {
        if (!launcher_under_wine()) GTEST_SKIP() << "needs the Windows launcher under Wine (scripts/test windows)";
        if (!std::getenv("WINDOWS_TEST_PROGRAMS")) GTEST_SKIP() << "WINDOWS_TEST_PROGRAMS names no hold_file.exe";
        write_file(source / "Brindlefen.exe", "#!/bin/sh\n");
        write_file(source / "Data/a.dat", random_bytes(300000, 1));
        publish(source.path(), tree.path(), 45000.5);
        const ProcessResult first = client.run({}, std::chrono::seconds(120));
        ASSERT_EQ(first.exit_code, 0) << first.err;
    }

    TempDir source, tree;
    TestServer server{tree.path()};
    CliClient client{server.base_url()};
};

// The game holds a file the update changes: the run says so and names it, the
// player's file and the rest of the folder stay as they were, and once the game
// is closed the next run brings it.
TEST_F(WindowsFolder, AFileInUseIsNamedThenReplacedOnceClosed) {
    const std::string before = read_file(client / "Data/a.dat");
    write_file(source / "Data/a.dat", random_bytes(300000, 2));
    publish(source.path(), tree.path(), 45001.5);
    const std::string stored_time = read_file(client / "data.dat");

    Holder game("open", client / "Data/a.dat");
    const ProcessResult held = client.run({}, std::chrono::seconds(120));
    EXPECT_EQ(held.exit_code, 2) << held.err;
    EXPECT_NE(held.err.find("FILE IN USE!\n\nYour game is running or file is being used by a different application. "
                            "Please close the game first and try again!"),
              std::string::npos)
        << held.err;
    EXPECT_NE(held.err.find("Data\\a.dat"), std::string::npos) << held.err;
    EXPECT_EQ(read_file(client / "Data/a.dat"), before);
    EXPECT_EQ(read_file(client / "data.dat"), stored_time);
    EXPECT_TRUE(same_files(folder_contents(client / "Data"), {{"a.dat", before}})) << "nothing staged is left behind";

    game.let_go();
    const ProcessResult after = client.run({}, std::chrono::seconds(120));
    EXPECT_EQ(after.exit_code, 0) << after.err;
    EXPECT_EQ(read_file(client / "Data/a.dat"), read_file(source / "Data/a.dat"));
    EXPECT_NE(read_file(client / "data.dat"), stored_time);
}

// Another launcher (a Windows program holding the lock as launcher-cli.exe does)
// has the folder: the run waits for it, then updates.
TEST_F(WindowsFolder, ASecondLauncherWaitsForTheFirst) {
    write_file(source / "Data/a.dat", random_bytes(300000, 3));
    publish(source.path(), tree.path(), 45001.5);
    Holder other("lock", client / ".update.lock");
    // Long enough for Wine to start the launcher on a busy machine: it waits for
    // as long as the other holds the folder.
    std::jthread lets_go([&other] {
        std::this_thread::sleep_for(std::chrono::seconds(6));
        other.let_go();
    });
    const ProcessResult result = client.run({}, std::chrono::seconds(120));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("Waiting for the other launcher in this folder…\n"), std::string::npos) << result.out;
    EXPECT_EQ(read_file(client / "Data/a.dat"), read_file(source / "Data/a.dat"));
}

// A running .exe cannot be overwritten: the launcher sets itself aside, puts
// the verified new launcher-cli.exe in its place and starts it; the new one runs
// the update to its end and removes the one set aside. Another kind of
// launcher offered in its place is refused and nothing moves.
TEST_F(WindowsFolder, ReplacesItselfWithANewerLauncherOfItsKindOnly) {
#ifndef LAUNCHER_PATH
    GTEST_SKIP() << "built without the launcher window, which the list announces beside launcher-cli";
#else
    // The window's entry comes first in a list; the Windows launcher-cli only reads its own.
    fs::copy_file(LAUNCHER_PATH, source / "Launcher");
    fs::copy_file(client.exe(), source / "launcher-cli.exe");
    const ProcessResult restamped =
        run_process({PACKSMITH_PATH, "stamp", (source / "launcher-cli.exe").string(), "--shortcut-name", "v2"},
                    source.path());
    ASSERT_EQ(restamped.exit_code, 0) << restamped.err;
    const std::string before = read_file(client.exe());
    const std::string stored_time = read_file(client / "data.dat");
    const fs::path aside = client / ".launcher-cli.exe.update-old";

    // Another kind first: the window offered as launcher-cli.exe.
    publish(source.path(), tree.path(), 45001.5, {"--self", "Launcher", "--self-cli", "launcher-cli.exe"});
    {
        pugi::xml_document list;
        ASSERT_TRUE(list.load_file((tree / "files.xml").c_str()));
        pugi::xml_node self = list.document_element().child("self");
        for (const char *name : {"cli-hash", "cli-size", "cli-sha256"})
            self.attribute(name).set_value(self.attribute(name + 4).value());
        self.attribute("cli-path").set_value("Launcher");
        ASSERT_TRUE(list.save_file((tree / "files.xml").c_str()));
        fs::remove(tree / "files.xml.gz");
    }
    const ProcessResult refused = client.run({}, std::chrono::seconds(120));
    EXPECT_EQ(refused.exit_code, 2) << refused.err;
    EXPECT_NE(refused.err.find("The server offers this file as the new launcher-cli, but it is the launcher window. "
                               "The launcher was not replaced."),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(client.exe()), before);
    EXPECT_FALSE(fs::exists(aside));
    EXPECT_FALSE(fs::exists(client / "Launcher.new"));

    // Then its own kind.
    fs::remove_all(tree.path());
    publish(source.path(), tree.path(), 45001.5, {"--self", "Launcher", "--self-cli", "launcher-cli.exe"});
    const ProcessResult replaced = client.run({}, std::chrono::seconds(120));
    EXPECT_EQ(replaced.exit_code, 3) << replaced.err;
    EXPECT_NE(replaced.out.find("Downloading launcher-cli.exe\n"), std::string::npos) << replaced.out;
    EXPECT_EQ(read_file(client.exe()), read_file(source / "launcher-cli.exe"));
    EXPECT_FALSE(fs::exists(client / "launcher-cli.exe.new"));
    // The new launcher, started in the old one's place, runs the update to its end.
    bool finished = false;
    for (int i = 0; i < 600 && !finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = read_file(client / "data.dat") != stored_time && !fs::exists(aside);
    }
    EXPECT_TRUE(finished) << "data.dat rewritten and the old launcher removed";
    EXPECT_FALSE(fs::exists(client / "Launcher")) << "the window's entry is not launcher-cli's";
#endif
}

// Operators sign the Windows launcher after stamping it. The signature's
// table follows the settings: the signed launcher still reads them and the
// signature verifies; stamping it again says the signature is void and writes
// it without one, and signing it again makes it whole.
TEST_F(WindowsFolder, ASignedLauncherKeepsItsSettingsAndRestampingSaysTheSignatureIsVoid) {
    TempDir keys;
    const ProcessResult made =
        run_process({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", (keys / "key.pem").string(),
                     "-out", (keys / "cert.pem").string(), "-subj", "/CN=Brindlefen test signer", "-days", "2"},
                    keys.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto sign = [&] {
        const fs::path signed_exe = keys / "signed.exe";
        fs::remove(signed_exe);
        const ProcessResult result =
            run_process({"osslsigncode", "sign", "-certs", (keys / "cert.pem").string(), "-key",
                         (keys / "key.pem").string(), "-n", "Brindlefen", "-in", client.exe().string(), "-out",
                         signed_exe.string()},
                        keys.path());
        ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
        fs::rename(signed_exe, client.exe());
    };
    const auto verifies = [&] {
        return run_process({"osslsigncode", "verify", "-CAfile", (keys / "cert.pem").string(), "-in",
                            client.exe().string()},
                           keys.path())
                   .exit_code == 0;
    };
    const auto shown = [&] {
        const ProcessResult show = run_process({PACKSMITH_PATH, "show", client.exe().string()}, keys.path());
        EXPECT_EQ(show.exit_code, 0) << show.err;
        return show.out;
    };
    const auto update_to = [&](std::uint32_t seed, double now) {
        write_file(source / "Data/a.dat", random_bytes(300000, seed));
        publish(source.path(), tree.path(), now);
        const ProcessResult result = client.run({}, std::chrono::seconds(120));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(read_file(client / "Data/a.dat"), read_file(source / "Data/a.dat"));
    };

    const std::string before = shown();
    ASSERT_NE(before.find(server.base_url()), std::string::npos) << before;
    sign();
    EXPECT_TRUE(verifies());
    EXPECT_EQ(shown(), before);
    update_to(11, 45001.5);

    const ProcessResult restamped =
        run_process({PACKSMITH_PATH, "stamp", client.exe().string(), "--shortcut-name", "Signed again"}, keys.path());
    EXPECT_EQ(restamped.exit_code, 0) << restamped.err;
    EXPECT_NE(restamped.err.find("was signed; new settings void its signature, so it is written without one: sign it "
                                 "again"),
              std::string::npos)
        << restamped.err;
    EXPECT_FALSE(verifies());
    EXPECT_NE(shown().find("Signed again"), std::string::npos);
    update_to(12, 45002.5);

    sign();
    EXPECT_TRUE(verifies());
    EXPECT_NE(shown().find("Signed again"), std::string::npos);
    update_to(13, 45003.5);
}

// A list naming a file Windows cannot create (published by another tool, or
// edited by hand): the Windows launcher refuses the list as it refuses a path
// out of the folder, and writes nothing; the Linux launcher, whose system can
// hold the name, takes it.
TEST(WindowsNames, ADeviceNameOrAForbiddenCharacterIsRefusedOnWindowsOnly) {
    for (const std::string name : {"Data\\aux.dat", "Data\\COM1.txt", "Data\\what?.dat", "Data\\a|b.dat"}) {
        SCOPED_TRACE(name);
        TempDir source, tree;
        write_file(source / "Brindlefen.exe", "#!/bin/sh\n");
        write_file(source / "Data/plain.dat", random_bytes(2000, 4));
        publish(source.path(), tree.path(), 45000.5);
        // The published file renamed, in the list and on the server.
        pugi::xml_document list;
        ASSERT_TRUE(list.load_file((tree / "files.xml").c_str()));
        pugi::xml_node entry = list.document_element().find_child_by_attribute("path", "Data\\plain.dat");
        ASSERT_TRUE(entry);
        entry.attribute("path").set_value(name.c_str());
        ASSERT_TRUE(list.save_file((tree / "files.xml").c_str()));
        fs::remove(tree / "files.xml.gz");
        std::string relative = name;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        for (const auto &object : fs::directory_iterator(tree / "Data"))
            if (object.path().filename().string().rfind("plain.dat", 0) == 0)
                fs::rename(object.path(), tree / (relative + object.path().filename().string().substr(9)));

        TestServer server(tree.path());
        CliClient client(server.base_url());
        const ProcessResult result = client.run({}, std::chrono::seconds(120));
        if (launcher_under_wine()) {
            EXPECT_EQ(result.exit_code, 2) << result.err;
            EXPECT_NE(result.err.find("Error in XML file!: Invalid path in XML file: " + name + "\n"), std::string::npos)
                << result.err;
            EXPECT_FALSE(fs::exists(client / "Data")) << "nothing is written for a refused list";
            EXPECT_FALSE(fs::exists(client / "data.dat"));
        } else {
            EXPECT_EQ(result.exit_code, 0) << result.err;
            EXPECT_EQ(read_file(client / relative), read_file(source / "Data/plain.dat"));
        }
    }
}

// A file deep enough that its path in the folder is longer than 260
// characters, which Windows takes only in the long form of a path.
TEST(WindowsNames, PathsLongerThanTwoHundredSixtyCharactersArrive) {
    TempDir source, tree;
    write_file(source / "Brindlefen.exe", "#!/bin/sh\n");
    std::string deep = "Data";
    for (int level = 0; level < 5; ++level) deep += "/" + std::string(60, static_cast<char>('a' + level));
    deep += "/file.dat";
    write_file(source / deep, random_bytes(5000, 5));
    write_file(source / (deep + ".big"), random_bytes(12 << 20, 6));  // fetched alone, resumable
    publish(source.path(), tree.path(), 45000.5);
    TestServer server(tree.path());
    CliClient client(server.base_url());
    ASSERT_GT((client.folder() / deep).string().size(), 260u);
    const ProcessResult result = client.run({}, std::chrono::seconds(240));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(same_files(folder_contents(client.folder(), {"launcher-cli", "data.dat"}), folder_contents(source.path())));
    // The full check reads every file back under its long path and finds it whole.
    const ProcessResult again = client.run({"--full-check"}, std::chrono::seconds(240));
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(last_status_line(again.out), "All files are up to date") << again.out;
}

// A folder named in scripts beyond the system's code page reaches the program
// whole (on Windows from the wide command line, not the ANSI argv).
TEST(WindowsNames, AFolderNamedInAnyScriptIsUpdated) {
    TempDir source, tree, parent;
    write_file(source / "Brindlefen.exe", "#!/bin/sh\n");
    write_file(source / "Data/a.dat", random_bytes(5000, 7));
    publish(source.path(), tree.path(), 45000.5);
    const fs::path folder = parent / "Spiel \xC3\x96rdner \xE6\x9D\xB1\xE4\xBA\xAC \xCE\xA3";  // Ö, two kanji, Sigma
    fs::create_directories(folder);
    TestServer server(tree.path());
    CliClient client(server.base_url());
    const ProcessResult result =
        client.run({"-C", launcher_under_wine() ? windows_path(folder) : folder.string()}, std::chrono::seconds(120));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(same_files(folder_contents(folder, {"data.dat"}), folder_contents(source.path())));
    EXPECT_FALSE(fs::exists(client / "Data")) << "the launcher's own folder is left alone";
}

}  // namespace
