// A launcher stamped with the operator's key against a server that an attacker
// controls: every list the operator did not sign, or signed long ago, is refused
// before anything is read from it, and the next good list works.
#include "CliClient.h"
#include "TestServer.h"
#include "TestSigner.h"

#include "Protocol/Digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

const std::string nothing_changed = "Nothing was changed.";

class SignedList : public testing::Test {
protected:
    void SetUp() override {
        write_file(source / "Data/a.txt", "first");
        publish(source.path(), tree.path(), 44562.5);
        // The key goes into the launcher's resources as packsmith stamps it.
        write_file(keys.path() / "keys.txt", protocol::minisign::public_key_base64(operator_key.public_key()) + "\n");
        auto stamped = run_process({PACKSMITH_PATH, "stamp", client.exe().string(), "--public-key",
                                    (keys.path() / "keys.txt").string()},
                                   client.folder());
        ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
    }

    std::string comment(std::int64_t published) const {
        return "timestamp:" + std::to_string(published) + "\tfile:files.xml\thashed";
    }
    // Serves `text` as the list: a new file, so that its stored compressed copy
    // (of the list as published) is not sent in its place.
    void serve_list(const std::string &text) {
        std::filesystem::remove(tree / "files.xml");
        write_file(tree / "files.xml", text);
    }
    void sign(const TestSigner &key, const std::string &trusted_comment) {
        write_file(tree / "files.xml.minisig", key.sign(read_file(tree / "files.xml"), trusted_comment));
    }
    std::size_t requests_for(const std::string &line) const {
        const auto lines = server.log_lines();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
    }

    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    TempDir source, tree, keys;
    TestSigner operator_key, stranger;
    TestServer server{tree.path()};
    CliClient client{server.base_url()};
};

TEST_F(SignedList, AListTheOperatorDidNotSignIsRefusedBeforeAnythingIsRead) {
    struct Case {
        const char *name;
        std::function<void()> attack;
        std::string told;
    };
    const Case cases[] = {
        {"list changed by one byte",
         [&] {
             sign(operator_key, comment(now));
             std::string list = read_file(tree / "files.xml");
             list.back() = ' ';
             serve_list(list);
         },
         "The list was refused: the signature does not match the file."},
        // Read as it arrives, the list has its entries in the reader before its
        // last byte shows it is not the one signed: none of them may be told or used.
        {"an entry out of the folder added",
         [&] {
             sign(operator_key, comment(now));
             std::string list = read_file(tree / "files.xml");
             const std::string entry = "<file path=\"..\\outside.txt\" hash=\"" + std::string(32, 'a') + "\"/>";
             list.insert(list.rfind("</files>"), entry);
             serve_list(list);
         },
         "The list was refused: the signature does not match the file."},
        {"signed by another key", [&] { sign(stranger, comment(now)); },
         "The list was refused: the signature was made by another key."},
        {"signature removed", [&] { std::filesystem::remove(tree / "files.xml.minisig"); },
         "The update server has no signature for its list (files.xml.minisig)."},
        // (Published as late as the lists accepted before, so only its expiry tells.)
        {"expired", [&] { sign(operator_key, comment(now) + "\texpires:" + std::to_string(now - 60)); },
         "the update server is out of date (or this computer's clock is wrong)."},
    };
    double day = 44563.5;  // each case publishes a later version
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(source / "Data/a.txt", c.name);
        publish(source.path(), tree.path(), ++day);
        c.attack();
        const auto before = folder_contents(client.folder());
        const std::size_t lists_before = requests_for("GET /files.xml 200") + requests_for("GET /files.xml gzip 200");

        auto refused = client.run();
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_NE(refused.err.find(c.told), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find(nothing_changed), std::string::npos) << refused.err;
        EXPECT_EQ(refused.err.find("XML"), std::string::npos) << "the list was read: " << refused.err;
        EXPECT_TRUE(refused.out.ends_with("Could not update files\n")) << refused.out;
        EXPECT_EQ(folder_contents(client.folder()), before) << "something was written";
        // The list and its signature are asked for twice: a publish may have been between them.
        EXPECT_EQ(requests_for("GET /files.xml 200") + requests_for("GET /files.xml gzip 200"), lists_before + 2);

        publish(source.path(), tree.path(), day);
        sign(operator_key, comment(now));
        auto good = client.run();
        EXPECT_EQ(good.exit_code, 0) << good.err;
        EXPECT_EQ(read_file(client / "Data/a.txt"), c.name);
    }
}

// An object replaced by another file of the same size whose MD5 the list gives,
// as an MD5 collision would allow: the signed SHA-256 still tells them apart.
TEST_F(SignedList, AnObjectWhoseMd5WasMadeToMatchIsRefusedBySha256) {
    sign(operator_key, comment(now));
    ASSERT_EQ(client.run().exit_code, 0);
    const std::string stored = read_file(client / "data.dat");

    const std::string replacement = "fakes";  // the size of "first"
    write_file(source / "Data/a.txt", "other");
    publish(source.path(), tree.path(), 44570.5);
    std::string list = read_file(tree / "files.xml");
    const std::size_t hash = list.find(md5_hex("other"));
    ASSERT_NE(hash, std::string::npos);
    list.replace(hash, 32, md5_hex(replacement));
    serve_list(list);
    write_file(tree / "Data/a.txt.bz2", bzip2_compress(replacement));
    sign(operator_key, comment(now));

    auto forged = client.run();
    EXPECT_EQ(forged.exit_code, 2);
    EXPECT_NE(forged.err.find("Data\\a.txt: Hashes mismatch!"), std::string::npos) << forged.err;
    EXPECT_EQ(read_file(client / "Data/a.txt"), "first");
    EXPECT_EQ(read_file(client / "data.dat"), stored);
}

// The first published MD5 collision: two 128-byte blocks with one MD5 and
// different SHA-256 digests.
std::string collision_block(const char *hex_text) {
    std::string bytes;
    for (const char *p = hex_text; p[0] && p[1]; p += 2) bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return bytes;
}
const std::string md5_twin_a = collision_block(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab58712467eab4004583eb8fb7f8955ad340609f4b30283e488832571415a085125e8f7cdc99f"
    "d91dbdf280373c5bd8823e3156348f5bae6dacd436c919c6dd53e2b487da03fd02396306d248cda0e99f33420f577ee8ce54b67080a80d1e"
    "c69821bcb6a8839396f9652b6ff72a70");
const std::string md5_twin_b = collision_block(
    "d131dd02c5e6eec4693d9a0698aff95c2fcab50712467eab4004583eb8fb7f8955ad340609f4b30283e4888325f1415a085125e8f7cdc99f"
    "d91dbd7280373c5bd8823e3156348f5bae6dacd436c919c6dd53e23487da03fd02396306d248cda0e99f33420f577ee8ce54b67080280d1e"
    "c69821bcb6a8839396f965ab6ff72a70");

// A player's file with the listed MD5 and size but other bytes, made from the
// collision pair: the full check judges it by the signed SHA-256 and replaces
// it; and an object of the twin, served by a mirror, is never put in place.
TEST_F(SignedList, AForgedMd5TwinIsRepaired) {
    ASSERT_EQ(md5_hex(md5_twin_a), md5_hex(md5_twin_b));
    ASSERT_NE(md5_twin_a, md5_twin_b);
    write_file(source / "Data/a.txt", md5_twin_a);
    publish(source.path(), tree.path(), 44563.5);
    sign(operator_key, comment(now));
    ASSERT_EQ(client.run().exit_code, 0);
    ASSERT_EQ(read_file(client / "Data/a.txt"), md5_twin_a);

    write_file(client / "Data/a.txt", md5_twin_b);
    auto full = client.run({"--full-check"});
    EXPECT_EQ(full.exit_code, 0) << full.err;
    EXPECT_EQ(read_file(client / "Data/a.txt"), md5_twin_a);

    write_file(tree / "Data/a.txt.bz2", bzip2_compress(md5_twin_b));
    std::filesystem::remove(client / "Data/a.txt");
    auto forged = client.run();
    EXPECT_EQ(forged.exit_code, 2);
    EXPECT_NE(forged.err.find("Data\\a.txt: Hashes mismatch!"), std::string::npos) << forged.err;
    EXPECT_FALSE(std::filesystem::exists(client / "Data/a.txt"));
}

// The self-update is covered too: a launcher object replaced by another program
// whose MD5 the signed list gives is never installed.
TEST_F(SignedList, ALauncherReplacedByAnotherProgramIsNeverInstalled) {
    const std::string launcher = read_file(client.exe());
    std::string newer = launcher;
    newer.back() ^= 1;  // what the operator published: of the launcher's size, other bytes
    std::string program = "#!/bin/sh\necho not a launcher\n";
    program.resize(newer.size(), '#');
    std::string list = read_file(tree / "files.xml");
    const std::string self = "<self path=\"Launcher\" hash=\"" + md5_hex("window") + "\" size=\"6\" sha256=\"" +
                             std::string(64, '0') + "\" cli-path=\"launcher-cli\" cli-hash=\"" + md5_hex(program) +
                             "\" cli-size=\"" + std::to_string(program.size()) + "\" cli-sha256=\"" +
                             sha256_hex(newer) + "\"/>";
    list.insert(list.find("<files>") + 7, self);
    serve_list(list);
    write_file(tree / "launcher-cli.bz2", bzip2_compress(program));
    sign(operator_key, comment(now));

    auto result = client.run();
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("launcher-cli: Hashes mismatch!"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(client.exe()), launcher);
    EXPECT_FALSE(std::filesystem::exists(client / "update.sh"));
    EXPECT_FALSE(std::filesystem::exists(client / "launcher-cli.new"));
}

// minisign's older signatures cover the list's bytes themselves, not their
// digest: the launcher keeps the list's text for those alone, and checks it whole.
TEST_F(SignedList, AListSignedTheOlderWayIsCheckedOverItsWholeText) {
    write_file(source / "Data/a.txt", "signed the older way");
    publish(source.path(), tree.path(), 44563.5);
    const std::string list = read_file(tree / "files.xml");
    write_file(tree / "files.xml.minisig", operator_key.sign_whole(list, comment(now)));
    auto taken = client.run();
    ASSERT_EQ(taken.exit_code, 0) << taken.err;
    EXPECT_EQ(read_file(client / "Data/a.txt"), "signed the older way");

    write_file(source / "Data/a.txt", "then changed");
    publish(source.path(), tree.path(), 44564.5);
    std::string changed = read_file(tree / "files.xml");
    write_file(tree / "files.xml.minisig", operator_key.sign_whole(changed, comment(now)));
    changed.back() = ' ';
    serve_list(changed);
    auto refused = client.run();
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("The list was refused: the signature does not match the file."), std::string::npos)
        << refused.err;
    EXPECT_EQ(read_file(client / "Data/a.txt"), "signed the older way");
}

// A list the operator signed earlier, replayed after a newer one was accepted,
// would undo the update: refused. The same list again is fine.
TEST_F(SignedList, AnOlderSignedListIsRefusedAfterANewerOneWasAccepted) {
    const std::string older_list = read_file(tree / "files.xml");
    const std::string older_signature = operator_key.sign(older_list, comment(now - 86400));
    write_file(source / "Data/a.txt", "second");
    publish(source.path(), tree.path(), 44563.5);
    sign(operator_key, comment(now));
    ASSERT_EQ(client.run().exit_code, 0);
    ASSERT_EQ(client.run().exit_code, 0) << "the same list twice";
    const std::string stored = read_file(client / "data.dat");

    serve_list(older_list);
    write_file(tree / "files.xml.minisig", older_signature);
    auto replayed = client.run();
    EXPECT_EQ(replayed.exit_code, 2);
    EXPECT_NE(replayed.err.find("before the list this launcher accepted already"), std::string::npos) << replayed.err;
    EXPECT_EQ(read_file(client / "Data/a.txt"), "second");
    EXPECT_EQ(read_file(client / "data.dat"), stored);
}

// The same key signs the live game's tree and its test server's: the launcher
// stamped for the live channel takes only the live list.
TEST_F(SignedList, AListSignedForAnotherChannelIsRefused) {
    auto stamped = run_process({PACKSMITH_PATH, "stamp", client.exe().string(), "--extra", "channel=live"},
                               client.folder());
    ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
    write_file(source / "Data/a.txt", "test server build");
    publish(source.path(), tree.path(), 44563.5);
    sign(operator_key, comment(now) + "\tchannel:test");
    const auto before = folder_contents(client.folder());
    auto refused = client.run();
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.err.find("signed for the channel \"test\""), std::string::npos) << refused.err;
    EXPECT_EQ(folder_contents(client.folder()), before);

    sign(operator_key, comment(now) + "\tchannel:live");
    auto taken = client.run();
    EXPECT_EQ(taken.exit_code, 0) << taken.err;
    EXPECT_EQ(read_file(client / "Data/a.txt"), "test server build");
}

}  // namespace
