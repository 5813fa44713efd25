// What a careless operator's client folder can hold, and what publish makes of
// it: a signing key, or a launcher not given as one, is refused wherever it
// lies and whatever its name (nothing is written), a launcher's own state is
// left out with a line saying so.
#include "Processes.h"
#include "TempDir.h"

#include "Protocol/Minisign.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class HostilePublish : public ::testing::Test {
protected:
    HostilePublish() {
        write_file(client / "Game.exe", random_bytes(20000, 7));
        write_file(client / "Data/a.pak", random_bytes(3000, 8));
    }

    ProcessResult packsmith(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), PACKSMITH_PATH);
        return run_process(arguments, dir.path(), {}, std::chrono::seconds(60));
    }
    ProcessResult publish(std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"publish", client.string(), tree.string()});
        return packsmith(options);
    }
    // A key pair without a passphrase; the secret key's text.
    std::string make_key(const fs::path &secret, const fs::path &public_key) {
        const ProcessResult made = packsmith({"keygen", "--unencrypted", "--force", "-s", secret.string(), "-p", public_key.string()});
        EXPECT_EQ(made.exit_code, 0) << made.err;
        return read_file(secret);
    }
    // Every file of the tree that holds `text`.
    std::vector<std::string> tree_files_holding(const std::string &text) {
        std::vector<std::string> found;
        if (!fs::exists(tree)) return found;
        for (const auto &entry : fs::recursive_directory_iterator(tree))
            if (entry.is_regular_file() && read_file(entry.path()).find(text) != std::string::npos)
                found.push_back(entry.path().string());
        return found;
    }

    TempDir dir;
    const fs::path client = dir / "client";
    const fs::path tree = dir / "tree";
};

// A locked key in minisign's format ("Ed", scrypt "Sc", "B2", salt, limits and
// the sealed key): the format alone gives it away, no passphrase needed.
std::string locked_key_text() {
    std::string blob = "EdScB2";
    blob += std::string(32 + 8 + 8 + 8 + 64 + 32, '\x5a');
    return "untrusted comment: minisign encrypted secret key\n" + protocol::minisign::base64_encode(blob) + "\n";
}

TEST_F(HostilePublish, ASecretKeyInTheClientFolderIsRefusedAndNothingIsWritten) {
    struct Case {
        const char *what;
        const char *path;  // where the key lies, relative to the client folder
        bool given_to_sign;
        bool locked;
        std::vector<std::string> extra_options;
        const char *said;  // in the refusal
    };
    const Case cases[] = {
        {"the key given to --sign, under its own name", "minisign.key", true, false, {}, "the key given to --sign"},
        {"the key given to --sign, although declared game data", "minisign.key", true, false,
         {"--game-data", "minisign.key"}, "the key given to --sign"},
        {"a secret key under another name, without --sign", "Data/config.bin", false, false, {}, "--game-data Data/config.bin"},
        {"a locked key", "Data/keys/old.key", false, true, {}, "is a minisign secret key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tree);
        const fs::path key = client / c.path;
        const std::string secret =
            c.locked ? locked_key_text() : make_key(key, dir / "minisign.pub");
        if (c.locked) write_file(key, secret);
        std::vector<std::string> options = c.extra_options;
        if (c.given_to_sign) {
            options.push_back("--sign");
            options.push_back(key.string());
        }
        const ProcessResult published = publish(options);
        EXPECT_NE(published.exit_code, 0);
        EXPECT_NE(published.err.find(c.path), std::string::npos) << published.err;
        EXPECT_NE(published.err.find(c.said), std::string::npos) << published.err;
        EXPECT_FALSE(fs::exists(tree)) << "nothing is written";
        fs::remove(key);
    }
}

TEST_F(HostilePublish, AKeyLookingFileDeclaredGameDataIsPublishedAndAPublicKeyIsJustAFile) {
    make_key(client / "Data/config.bin", client / "minisign.pub");
    const ProcessResult refused = publish();
    ASSERT_NE(refused.exit_code, 0);
    const ProcessResult published = publish({"--game-data", "Data/config.bin"});
    ASSERT_EQ(published.exit_code, 0) << published.err;
    const std::string list = read_file(tree / "files.xml");
    EXPECT_NE(list.find("Data\\config.bin"), std::string::npos);
    EXPECT_NE(list.find("minisign.pub"), std::string::npos);
}

TEST_F(HostilePublish, TheLaunchersOwnStateIsLeftOutAndSaidSo) {
    const std::vector<std::string> state = {
        "data.dat", "listtime.dat", ".update.lock", "update.sh",
        "Data/.a.pak.update-staged", "Data/.b.pak.update-resume", ".Game.exe.update-staged",
    };
    for (const std::string &path : state) write_file(client / path, "state of " + path + "\n");
    // Game files that only resemble those names stay game files.
    const std::vector<std::string> game = {"Data/data.dat", "Data/update.sh", "update.sh.txt", "Data/.update-staged"};
    for (const std::string &path : game) write_file(client / path, "game file " + path + "\n");

    const ProcessResult published = publish();
    ASSERT_EQ(published.exit_code, 0) << published.err;
    const std::string list = read_file(tree / "files.xml");
    auto list_path = [](std::string path) {
        for (char &c : path)
            if (c == '/') c = '\\';
        return path;
    };
    for (const std::string &path : state) {
        EXPECT_NE(published.out.find("left out " + path + ":"), std::string::npos) << path << "\n" << published.out;
        EXPECT_EQ(list.find("\"" + list_path(path) + "\""), std::string::npos) << path;
        EXPECT_TRUE(tree_files_holding("state of " + path).empty()) << path;
    }
    for (const std::string &path : game) {
        EXPECT_NE(list.find("\"" + list_path(path) + "\""), std::string::npos) << path;
        EXPECT_EQ(published.out.find("left out " + path + ":"), std::string::npos) << path;
    }
}

// A launcher published as a game file would never replace a running one (it is
// written beside a launcher of its name): it belongs in --self or --self-cli.
TEST_F(HostilePublish, ALauncherIsGivenAsTheLauncherNotPublishedAsAGameFile) {
    for (const std::string path : {"launcher-cli", "Tools/updater.bin"}) {
        SCOPED_TRACE(path);
        fs::remove_all(tree);
        fs::create_directories((client / path).parent_path());
        fs::copy_file(LAUNCHER_CLI_PATH, client / path);
        const ProcessResult refused = publish();
        EXPECT_NE(refused.exit_code, 0);
        EXPECT_NE(refused.err.find(path + " is launcher-cli: give it with --self-cli"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(tree)) << "nothing is written";

        const ProcessResult declared = publish({"--game-data", path});
        EXPECT_EQ(declared.exit_code, 0) << declared.err;
        fs::remove(client / path);
    }
}

// Players are on Windows: a file it cannot create is refused, named with the
// reason, and nothing is written; a name that only resembles a device is a file.
TEST_F(HostilePublish, ANameWindowsCannotHoldIsRefused) {
    struct Case {
        const char *path;
        const char *reason;
    };
    const Case cases[] = {
        {"Data/aux.pak", "a name is one of Windows's device names (CON, NUL, COM1 and the like)"},
        {"Data/Com3.Log.txt", "a name is one of Windows's device names"},
        {"Nul/readme.txt", "a name is one of Windows's device names"},
        {"Data/what?.pak", "a name holds a character Windows refuses (< > \" | ?)"},
        {"Data/a|b.pak", "a name holds a character Windows refuses"},
        {"Data/<x>.pak", "a name holds a character Windows refuses"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        fs::remove_all(tree);
        write_file(client / c.path, "x");
        const ProcessResult refused = publish();
        EXPECT_NE(refused.exit_code, 0);
        EXPECT_NE(refused.err.find(c.path), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(std::string("cannot be published: ") + c.reason), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(tree)) << "nothing is written";
        fs::remove(client / c.path);
    }
    write_file(client / "Data/console.pak", "x");
    write_file(client / "Data/COM10.log", "x");
    const ProcessResult published = publish();
    EXPECT_EQ(published.exit_code, 0) << published.err;
}

TEST_F(HostilePublish, KeygenRefusesToWriteASecretKeyIntoAnUpdateTree) {
    ASSERT_EQ(publish().exit_code, 0);
    const ProcessResult made = packsmith({"keygen", "--unencrypted", "-s", (tree / "keys/minisign.key").string(), "-p",
                                          (dir / "minisign.pub").string()});
    EXPECT_NE(made.exit_code, 0);
    EXPECT_NE(made.err.find("update tree"), std::string::npos) << made.err;
    EXPECT_FALSE(fs::exists(tree / "keys/minisign.key"));
}

}  // namespace
