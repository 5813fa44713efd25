// Signed update lists: packsmith keygen and publish --sign against the real
// minisign, in both directions, so that operators can use either tool's keys
// and check a published list with `minisign -V`.
#include "Processes.h"
#include "TempDir.h"

#include "Protocol/ListComment.h"
#include "Protocol/Minisign.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace minisign = protocol::minisign;

// 2023-03-15 12:00 UTC as the list's day count, and as Unix seconds.
const std::string publish_day = "45000.5";
// The expected trusted comments are built from this value. For example, --expires 30d expects
// 1678881600 + 30 * 86400 = 1681473600.
const std::int64_t publish_second = 1678881600;

// scrypt's 1 GiB on top of a sanitizer's shadow memory is more than a test
// machine should be asked for.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool under_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool under_sanitizer = true;
#else
constexpr bool under_sanitizer = false;
#endif
#else
// A compiler that has neither the GCC sanitizer macros nor __has_feature is treated as not
// sanitized, so the encrypted-key test runs there.
constexpr bool under_sanitizer = false;
#endif

// Returns an empty string when some PATH folder holds an executable named minisign, and otherwise
// the reason to skip. It walks PATH by hand, splitting at colons. Empty entries are passed over
// rather than read as the current folder, and an unset PATH reads as empty, so nothing is found.
std::string minisign_unavailable() {
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((fs::path(folder) / "minisign").c_str(), X_OK) == 0) return "";
    return "minisign is not installed (scripts/setup installs it)";
}

// Runs a program with `input` as its standard input, never the terminal the
// tests may have been started from: a passphrase is asked only of a terminal.
ProcessResult run_with_input(std::vector<std::string> argv, const fs::path &folder, const std::string &input = "") {
    // holder lives until run_process has returned, so the input file still exists when the shell
    // opens it.
    TempDir holder;
    write_file(holder / "stdin", input);
    // The shell replaces itself with the real program, with standard input read from the file
    // named by INPUT. The extra "sh" fills $0, so $@ is exactly the original argv. For example,
    // {"minisign", "-V"} becomes {"/bin/sh", "-c", script, "sh", "minisign", "-V"}.
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$@\" < \"$INPUT\"", "sh"});
    // The file's path goes through the environment, not the script text, so it needs no quoting.
    // Every run through here also sees PACKSMITH_NOW fixed to publish_day.
    return run_process(argv, folder, {{"INPUT", (holder / "stdin").string()}, {"PACKSMITH_NOW", publish_day}},
                       std::chrono::seconds(120));
}

// Every file of a folder with its bytes and time: what "untouched" means.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path &folder) {
    // Keys are paths relative to folder, so two snapshots are equal only when the same regular
    // files exist with the same bytes and the same last-write times.
    std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
    for (const auto &entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = {read_file(entry.path()), entry.last_write_time()};
    return files;
}

// Parses with the library under test and turns a failure into an exception carrying the file name
// and the parser's reason, so the test stops with that message.
minisign::PublicKey public_key_of(const fs::path &file) {
    std::string why;
    const auto key = minisign::parse_public_key(read_file(file), why);
    if (!key) throw std::runtime_error(file.string() + ": " + why);
    return *key;
}

// Same as public_key_of, for a signature file.
minisign::Signature signature_of(const fs::path &file) {
    std::string why;
    const auto signature = minisign::parse_signature(read_file(file), why);
    if (!signature) throw std::runtime_error(file.string() + ": " + why);
    return *signature;
}

// A key file's base64 line, decoded, changed and encoded again.
std::string with_blob_changed(const std::string &key_file, void (*change)(std::string &blob)) {
    // The base64 line is taken to be the second line, starting just after the first newline.
    const std::size_t line_start = key_file.find('\n') + 1;
    const std::size_t line_end = key_file.find('\n', line_start);
    // The decode result is dereferenced without a check, so the line must hold valid base64.
    std::string blob = *minisign::base64_decode(key_file.substr(line_start, line_end - line_start));
    change(blob);
    // The comment line before the blob is kept as is. Anything after the base64 line is dropped,
    // and a single newline ends the text.
    return key_file.substr(0, line_start) + minisign::base64_encode(blob) + "\n";
}

// Offsets in a secret key's bytes: the secret key's seed and the checksum.
constexpr std::size_t seed_at = 62, checksum_at = 126;

// Each test gets a fresh TempDir holding a client folder of two files to publish, and tree as the
// publish target. The helpers below put together every command line the tests run.
class SignedPublishTest : public ::testing::Test {
protected:
    // Without minisign the test is skipped, but when the CI variable is set it fails instead, so a
    // build machine cannot quietly skip the whole suite.
    void SetUp() override {
        if (std::string why = minisign_unavailable(); !why.empty()) {
            if (std::getenv("CI")) FAIL() << why;
            GTEST_SKIP() << why;
        }
        // Tests later rewrite one of these files so that the next publish has a changed tree to
        // sign.
        write_file(client / "Game.exe", random_bytes(20000, 7));
        write_file(client / "Data/maps.dat", random_bytes(3000, 8));
    }

    // The packsmith binary is put in front of the arguments. input becomes its standard input,
    // which is where a passphrase is read from.
    ProcessResult packsmith(std::vector<std::string> arguments, const std::string &input = "") {
        arguments.insert(arguments.begin(), PACKSMITH_PATH);
        return run_with_input(arguments, dir.path(), input);
    }
    // client is always the source and tree the target, with the options after them. For example,
    // publish({"--sign", k}) runs packsmith publish <client> <tree> --sign k.
    ProcessResult publish(std::vector<std::string> options, const std::string &input = "") {
        options.insert(options.begin(), {"publish", client.string(), tree.string()});
        return packsmith(options, input);
    }
    // minisign is found through PATH and gets empty standard input, so it is never left waiting at
    // a prompt.
    ProcessResult minisign_tool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "minisign");
        return run_with_input(arguments, dir.path());
    }
    // minisign's own check of the published list against files.xml.minisig.
    void expect_minisign_verifies(const fs::path &public_key, const std::string &trusted_comment) {
        // Without -x, minisign -V looks for the signature beside the file, as files.xml.minisig.
        const ProcessResult checked = minisign_tool({"-V", "-p", public_key.string(), "-m", (tree / "files.xml").string()});
        EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
        // The trailing newline makes the expected comment match a whole line, not just the start
        // of a longer one.
        EXPECT_NE(checked.out.find("Trusted comment: " + trusted_comment + "\n"), std::string::npos) << checked.out;
    }
    // A fatal ASSERT in this helper returns only from the helper, so the calling test goes on
    // after a failed keygen.
    void make_unencrypted_key(const fs::path &public_key, const fs::path &secret_key) {
        const ProcessResult made =
            packsmith({"keygen", "--unencrypted", "-p", public_key.string(), "-s", secret_key.string()});
        ASSERT_EQ(made.exit_code, 0) << made.err;
    }

    // dir is declared before client and tree because members are initialized in declaration order
    // and their initializers use it.
    TempDir dir;
    const fs::path client = dir / "client";
    const fs::path tree = dir / "tree";
    // The trusted comment expected with neither --expires nor --channel: tab-separated fields,
    // with the timestamp 1678881600.
    const std::string plain_comment = "timestamp:" + std::to_string(publish_second) + "\tfile:files.xml\thashed";
};

TEST_F(SignedPublishTest, KeysOfEitherToolSignListsThatBothVerify) {
    // Both tools take -p and -s for the public and secret key files, so one argv per maker is
    // enough.
    struct Maker {
        const char *what;
        std::vector<std::string> argv;  // the key files are appended
    };
    const Maker makers[] = {
        {"packsmith keygen --unencrypted", {PACKSMITH_PATH, "keygen", "--unencrypted"}},
        {"minisign -G -W", {"minisign", "-G", "-W"}},
    };
    // round numbers the key files, key0 and key1, so the second pair does not overwrite the first.
    int round = 0;
    for (const Maker &maker : makers) {
        SCOPED_TRACE(maker.what);
        const fs::path public_key = dir / ("key" + std::to_string(round) + ".pub");
        const fs::path secret_key = dir / ("key" + std::to_string(round++) + ".key");
        std::vector<std::string> argv = maker.argv;
        argv.insert(argv.end(), {"-p", public_key.string(), "-s", secret_key.string()});
        // minisign -G -W makes a key without a password. Empty standard input keeps either tool
        // from waiting.
        const ProcessResult made = run_with_input(argv, dir.path());
        ASSERT_EQ(made.exit_code, 0) << made.err;

        // The second key signs the tree the first one signed: a change of keys.
        std::vector<std::string> options = {"--sign", secret_key.string()};
        // In the second round the tree already holds a signature from the first key, so --new-key
        // is needed for the key change to be accepted.
        if (fs::exists(tree / "files.xml.minisig")) options.push_back("--new-key");
        const ProcessResult published = publish(options);
        ASSERT_EQ(published.exit_code, 0) << published.err;
        const minisign::PublicKey key = public_key_of(public_key);
        EXPECT_NE(published.out.find("signed files.xml with key " + minisign::key_id_text(key.id)), std::string::npos)
            << published.out;
        expect_minisign_verifies(public_key, plain_comment);

        const minisign::Signature signature = signature_of(tree / "files.xml.minisig");
        // packsmith signs the hash of the list, whichever tool made the key.
        EXPECT_TRUE(signature.prehashed);
        // The untrusted comment is packsmith's own, even for a key minisign made.
        EXPECT_EQ(signature.untrusted_comment, "signature from packsmith secret key");
        EXPECT_EQ(minisign::verify(key, signature, read_file(tree / "files.xml")), minisign::Verdict::valid);
    }
}

// The reverse direction: minisign signs the list with a key made by packsmith, and the library has
// to accept both kinds of minisign signature.
TEST_F(SignedPublishTest, MinisignSignsWithAPacksmithKey) {
    const fs::path public_key = dir / "ops.pub", secret_key = dir / "ops.key";
    make_unencrypted_key(public_key, secret_key);
    // An unsigned publish is enough here, because minisign writes the signature itself.
    ASSERT_EQ(publish({}).exit_code, 0);
    const std::string list = read_file(tree / "files.xml");
    const minisign::PublicKey key = public_key_of(public_key);
    struct Kind {
        const char *what;
        std::vector<std::string> options;
        bool prehashed;
    };
    // -l makes minisign sign the file itself rather than its hash, so the parsed signature must
    // report prehashed false.
    for (const Kind &kind : {Kind{"minisign -S", {}, true}, Kind{"minisign -S -l (the older kind)", {"-l"}, false}}) {
        SCOPED_TRACE(kind.what);
        std::vector<std::string> argv = {"-S", "-s", secret_key.string(), "-t", "from minisign", "-m",
                                         (tree / "files.xml").string()};
        argv.insert(argv.end(), kind.options.begin(), kind.options.end());
        const ProcessResult signed_by_minisign = minisign_tool(argv);
        ASSERT_EQ(signed_by_minisign.exit_code, 0) << signed_by_minisign.err;

        const minisign::Signature signature = signature_of(tree / "files.xml.minisig");
        EXPECT_EQ(signature.prehashed, kind.prehashed);
        EXPECT_EQ(signature.trusted_comment, "from minisign");
        EXPECT_EQ(minisign::verify(key, signature, list), minisign::Verdict::valid);
        // A single appended byte must turn the verdict to bad_signature, for either kind.
        EXPECT_EQ(minisign::verify(key, signature, list + " "), minisign::Verdict::bad_signature);
    }
}

// A list signed with a clock a year ahead, then a publish with the right
// clock: the new list is signed a second after the old one (launchers that took
// the old one take it) and the operator is told why.
TEST_F(SignedPublishTest, AFutureDatedListIsFollowedNotUndercut) {
    const fs::path public_key = dir / "ops.pub", secret_key = dir / "ops.key";
    make_unencrypted_key(public_key, secret_key);
    const std::string year_ahead = "45365.5";  // 2024-03-14 12:00 UTC
    // The two day counts are 365 days apart, so 365 * 86400 = 31536000 seconds are added, giving
    // 1710417600.
    const std::int64_t year_ahead_second = publish_second + 365 * 86400;
    auto publish_at = [&](const std::string &day) {
        std::vector<std::string> argv = {PACKSMITH_PATH, "publish", client.string(), tree.string(), "--sign", secret_key.string()};
        // This runs packsmith directly rather than through publish(), so each call can set its own
        // PACKSMITH_NOW.
        return run_process(argv, dir.path(), {{"PACKSMITH_NOW", day}}, std::chrono::seconds(120));
    };
    auto signed_for = [&] {
        // Reads the timestamp field back out of the trusted comment of the signature now in the
        // tree.
        return protocol::read_list_comment(signature_of(tree / "files.xml.minisig").trusted_comment).timestamp;
    };
    ASSERT_EQ(publish_at(year_ahead).exit_code, 0);
    ASSERT_EQ(signed_for(), year_ahead_second);

    // Changing a file gives the second publish a new list to sign.
    write_file(client / "Data/maps.dat", random_bytes(3000, 9));
    const ProcessResult corrected = publish_at(publish_day);
    ASSERT_EQ(corrected.exit_code, 0) << corrected.err;
    // The clock says 1678881600, but the old list is dated 1710417600, so the new one is dated
    // 1710417601.
    EXPECT_EQ(signed_for(), year_ahead_second + 1);
    EXPECT_NE(corrected.err.find("later than this computer's clock"), std::string::npos) << corrected.err;
    expect_minisign_verifies(public_key, "timestamp:" + std::to_string(year_ahead_second + 1) + "\tfile:files.xml\thashed");

    // Once the clock has caught up, lists are signed for now again, silently.
    const ProcessResult later = publish_at("45366.5");
    ASSERT_EQ(later.exit_code, 0) << later.err;
    // 45366.5 is one day past the future date, so now (1710417600 + 86400) is already later than
    // the last signature and is used unchanged.
    EXPECT_EQ(signed_for(), year_ahead_second + 86400);
    EXPECT_EQ(later.err.find("later than"), std::string::npos) << later.err;
}

TEST_F(SignedPublishTest, AChannelGoesIntoTheTrustedComment) {
    const fs::path public_key = dir / "ops.pub", secret_key = dir / "ops.key";
    make_unencrypted_key(public_key, secret_key);
    // The channel text is carried into the signed comment as the last field.
    const ProcessResult published = publish({"--sign", secret_key.string(), "--channel", "brindlefen-live"});
    ASSERT_EQ(published.exit_code, 0) << published.err;
    expect_minisign_verifies(public_key, plain_comment + "\tchannel:brindlefen-live");
    // Refused values: one with a space, one with a tab (the separator of the comment's fields), an
    // empty one, and one with a non-ASCII letter.
    for (const char *bad : {"two words", "tab\there", "", "ümlaut"}) {
        const ProcessResult refused = publish({"--sign", secret_key.string(), "--channel", bad});
        EXPECT_NE(refused.exit_code, 0) << bad;
    }
    // Without --sign there is no trusted comment to hold the channel, and the publish must fail.
    EXPECT_NE(publish({"--channel", "live"}).exit_code, 0) << "a channel without --sign means nothing";
}

TEST_F(SignedPublishTest, TrustedCommentTellsThePublishTimeAndExpiry) {
    const fs::path public_key = dir / "ops.pub", secret_key = dir / "ops.key";
    make_unencrypted_key(public_key, secret_key);
    struct Case {
        const char *expires;  // nullptr: not given
        std::string comment;
    };
    // Each expiry is publish_second plus the span. For example, 2w is 14 * 86400 = 1209600 s, so
    // the comment ends with expires:1680091200. With no --expires, no expires field is written at
    // all.
    const Case cases[] = {
        {nullptr, plain_comment},
        {"2w", plain_comment + "\texpires:" + std::to_string(publish_second + 14 * 86400)},
        {"30d", plain_comment + "\texpires:" + std::to_string(publish_second + 30 * 86400)},
        {"12h", plain_comment + "\texpires:" + std::to_string(publish_second + 12 * 3600)},
        {"90m", plain_comment + "\texpires:" + std::to_string(publish_second + 90 * 60)},
        {"3600s", plain_comment + "\texpires:" + std::to_string(publish_second + 3600)},
    };
    // Each case publishes the same tree with the same key, so only the trusted comment differs
    // from one case to the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expires ? c.expires : "no --expires");
        std::vector<std::string> options = {"--sign", secret_key.string()};
        if (c.expires) options.insert(options.end(), {"--expires", c.expires});
        const ProcessResult published = publish(options);
        ASSERT_EQ(published.exit_code, 0) << published.err;
        EXPECT_EQ(signature_of(tree / "files.xml.minisig").trusted_comment, c.comment);
        expect_minisign_verifies(public_key, c.comment);
    }
}

TEST_F(SignedPublishTest, BadDurationsAndOptionsThatNeedSigningAreUsageErrors) {
    const fs::path public_key = dir / "ops.pub", secret_key = dir / "ops.key";
    make_unencrypted_key(public_key, secret_key);
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    // "30" has no unit, "3x" has an unknown unit, 0d would expire at once, and 99999999999d is
    // over the 100-year limit. The last three cases are flags that need --sign or exclude it.
    const Case cases[] = {
        {{"--expires", "30d"}, "--expires requires --sign"},
        {{"--sign", secret_key.string(), "--expires", "30"}, "\"30\" is not a duration"},
        {{"--sign", secret_key.string(), "--expires", "3x"}, "\"3x\" is not a duration"},
        {{"--sign", secret_key.string(), "--expires", "0d"}, "would expire the list at once"},
        {{"--sign", secret_key.string(), "--expires", "99999999999d"}, "more than 100 years"},
        {{"--new-key"}, "--new-key requires --sign"},
        {{"--unsigned", "--sign", secret_key.string()}, "--sign excludes --unsigned"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const ProcessResult refused = publish(c.options);
        // 64 is the sysexits usage-error code. Every case here is refused with it.
        EXPECT_EQ(refused.exit_code, 64);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        // No case may create the tree, since nothing in this test publishes successfully first.
        EXPECT_FALSE(fs::exists(tree));
    }
}

// Every way a key can fail to sign is found before the first byte is written.
TEST_F(SignedPublishTest, AKeyThatCannotSignLeavesTheTreeUntouched) {
    const fs::path public_key = dir / "ops.pub", secret_key = dir / "ops.key";
    make_unencrypted_key(public_key, secret_key);
    // A first good publish gives the tree a signed state to compare against.
    ASSERT_EQ(publish({"--sign", secret_key.string()}).exit_code, 0);
    write_file(client / "Game.exe", random_bytes(20000, 9));  // a publish now would change the tree
    const auto before = snapshot(tree);
    const std::string good = read_file(secret_key);

    struct Case {
        const char *what;
        std::string key_text;  // written to the key file; empty: there is no key file
        std::string message;
    };
    // Flipping a seed byte with the checksum intact is caught by the checksum.
    const Case cases[] = {
        {"a byte of the secret changed",
         with_blob_changed(good, [](std::string &blob) { blob[seed_at] ^= 1; }), "its checksum does not match"},
        {"a byte of the secret changed under a zero checksum, as minisign -W writes it",
         with_blob_changed(good,
                           [](std::string &blob) {
                               // With the 32 checksum bytes zeroed, the same flip is expected to
                               // be caught by comparing the secret and public halves instead.
                               blob.replace(checksum_at, 32, 32, '\0');
                               blob[seed_at] ^= 1;
                           }),
         "its secret and public halves do not match"},
        {"cut short", good.substr(0, good.size() - 9) + "\n", "not a minisign secret key"},
        {"the public key given instead", read_file(public_key), "not a minisign secret key"},
        {"locked in an unknown way", with_blob_changed(good, [](std::string &blob) { blob.replace(2, 2, "Xx"); }),
         "locked in a way other than minisign's scrypt"},
        {"no key file", "", "cannot read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path key_file = dir / "damaged.key";
        // The previous case's file is removed so that the "no key file" case really has none.
        // Removing a missing file simply returns false.
        fs::remove(key_file);
        // An empty key_text stands for "no key file", so nothing is written.
        if (!c.key_text.empty()) write_file(key_file, c.key_text);
        const ProcessResult refused = publish({"--sign", key_file.string()});
        // These failures exit with 1, not the 64 of the usage errors.
        EXPECT_EQ(refused.exit_code, 1);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("nothing was published"), std::string::npos) << refused.err;
        // Nothing may reach standard output, so no "signed" line is printed.
        EXPECT_EQ(refused.out, "");
        // The tree must match the earlier snapshot down to the write times, so even rewriting a
        // file unchanged would fail here.
        EXPECT_EQ(snapshot(tree), before);
    }
}

TEST_F(SignedPublishTest, AnUnsignedPublishTakesTheOldSignatureAwayOnlyWhenAsked) {
    const fs::path public_key = dir / "ops.pub", secret_key = dir / "ops.key";
    make_unencrypted_key(public_key, secret_key);
    // A signed dry run reports what it would sign and never creates the tree.
    const ProcessResult dry_signed = publish({"--sign", secret_key.string(), "--dry-run"});
    EXPECT_EQ(dry_signed.exit_code, 0) << dry_signed.err;
    EXPECT_NE(dry_signed.out.find("would sign files.xml with key"), std::string::npos) << dry_signed.out;
    EXPECT_FALSE(fs::exists(tree));

    ASSERT_EQ(publish({"--sign", secret_key.string()}).exit_code, 0);
    const std::string signature = read_file(tree / "files.xml.minisig");
    // A dry run of --unsigned only warns, so the old signature must still be there afterwards.
    const ProcessResult dry = publish({"--unsigned", "--dry-run"});
    EXPECT_EQ(dry.exit_code, 0);
    EXPECT_NE(dry.err.find("warning: would remove files.xml.minisig"), std::string::npos) << dry.err;
    EXPECT_EQ(read_file(tree / "files.xml.minisig"), signature);

    const ProcessResult unsigned_publish = publish({"--unsigned"});
    EXPECT_EQ(unsigned_publish.exit_code, 0);
    EXPECT_NE(unsigned_publish.err.find("warning: removed files.xml.minisig: the new list is unsigned"),
              std::string::npos)
        << unsigned_publish.err;
    EXPECT_FALSE(fs::exists(tree / "files.xml.minisig"));
    // Once no signature exists, a plain publish has no key to keep, so it succeeds with nothing on
    // standard error.
    const ProcessResult again = publish({});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, "");
}

// Every launcher stamped with the tree's key refuses a list without its
// signature: a publish that would drop or change the key is refused before
// anything is written, naming the flag that does it on purpose. A tree from
// before the record is read from its signature.
TEST_F(SignedPublishTest, ASignedTreeStaysSignedByItsKeyUnlessToldOtherwise) {
    const fs::path old_public = dir / "old.pub", old_secret = dir / "old.key";
    const fs::path new_public = dir / "new.pub", new_secret = dir / "new.key";
    make_unencrypted_key(old_public, old_secret);
    make_unencrypted_key(new_public, new_secret);
    const std::string old_id = minisign::key_id_text(public_key_of(old_public).id);
    const std::string new_id = minisign::key_id_text(public_key_of(new_public).id);
    // From here on the tree is signed by the old key, which publishes must keep unless told
    // otherwise.
    ASSERT_EQ(publish({"--sign", old_secret.string()}).exit_code, 0);
    write_file(client / "Game.exe", random_bytes(20000, 9));  // a publish now would change the tree

    // The second pass deletes the .packsmith-tree record, so the key must be found from
    // files.xml.minisig alone.
    for (const bool record_removed : {false, true}) {
        SCOPED_TRACE(record_removed ? "a tree without the record" : "a tree with the record");
        if (record_removed) fs::remove(tree / ".packsmith-tree");
        const auto before = snapshot(tree);
        // Two entries share the same options on purpose: each checks a different part of the same
        // refusal message.
        const struct {
            std::vector<std::string> options;
            std::string message;
        } refusals[] = {
            {{}, "the tree's list is signed with key " + old_id +
                     ", and launchers stamped with its public key take no list without that signature: give --sign "
                     "with that key, or --unsigned"},
            {{"--dry-run"}, "or --unsigned to publish the list unsigned"},
            {{"--sign", new_secret.string()}, "the tree's list is signed with key " + old_id + " and " +
                                                  new_secret.string() + " is key " + new_id},
            {{"--sign", new_secret.string()}, "then give --new-key; nothing was published"},
        };
        for (const auto &refusal : refusals) {
            const ProcessResult refused = publish(refusal.options);
            // Every refusal exits with 1, prints nothing to standard output and leaves the tree as
            // snapped.
            EXPECT_EQ(refused.exit_code, 1);
            EXPECT_NE(refused.err.find(refusal.message), std::string::npos) << refused.err;
            EXPECT_EQ(refused.out, "");
            EXPECT_EQ(snapshot(tree), before);
        }
        // Publishing with the old key itself is accepted in both passes and keeps its key id in
        // the signature.
        const ProcessResult same_key = publish({"--sign", old_secret.string()});
        EXPECT_EQ(same_key.exit_code, 0) << same_key.err;
        EXPECT_EQ(minisign::key_id_text(signature_of(tree / "files.xml.minisig").key_id), old_id);
    }

    // With --new-key the change of key is accepted, and the record names the new key.
    const ProcessResult rotated = publish({"--sign", new_secret.string(), "--new-key"});
    EXPECT_EQ(rotated.exit_code, 0) << rotated.err;
    EXPECT_EQ(minisign::key_id_text(signature_of(tree / "files.xml.minisig").key_id), new_id);
    expect_minisign_verifies(new_public, plain_comment);
    EXPECT_NE(read_file(tree / ".packsmith-tree").find("signed-by=" + new_id + "\n"), std::string::npos);
    // After the change the old key is the foreign one, so publishing with it is now refused.
    EXPECT_EQ(publish({"--sign", old_secret.string()}).exit_code, 1);
}

TEST_F(SignedPublishTest, EncryptedKeySignsOnlyWithItsPassphrase) {
    // scrypt's 1 GiB on top of a sanitizer's shadow memory is too much for a test machine, so this
    // test skips itself there.
    if (under_sanitizer) GTEST_SKIP() << "scrypt's 1 GiB is too much under a sanitizer";
    const fs::path public_key = dir / "ops.pub", secret_key = dir / "ops.key";
    // The passphrase comes from standard input, ended by a newline.
    const ProcessResult made = packsmith({"keygen", "-p", public_key.string(), "-s", secret_key.string()},
                                         "correct horse battery staple\n");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_NE(read_file(secret_key).find("untrusted comment: minisign encrypted secret key\n"), std::string::npos);
    // The secret key file must give group and others no permission at all.
    EXPECT_EQ(fs::status(secret_key).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    ASSERT_EQ(publish({}).exit_code, 0);
    // The snapshot is taken after an unsigned publish, and a client file then changes, so a
    // wrong-passphrase run that wrote anything would differ from it.
    const auto before = snapshot(tree);
    write_file(client / "Game.exe", random_bytes(20000, 9));
    // The passphrase differs from the right one by a single trailing letter.
    const ProcessResult wrong = publish({"--sign", secret_key.string()}, "correct horse battery stapler\n");
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_NE(wrong.err.find("wrong passphrase"), std::string::npos) << wrong.err;
    EXPECT_EQ(snapshot(tree), before);

    const ProcessResult right = publish({"--sign", secret_key.string()}, "correct horse battery staple\n");
    ASSERT_EQ(right.exit_code, 0) << right.err;
    expect_minisign_verifies(public_key, plain_comment);
}

TEST_F(SignedPublishTest, KeygenWritesWhatMinisignReadsAndKeepsExistingKeys) {
    const fs::path public_key = dir / "ops.pub", secret_key = dir / "ops.key";
    const ProcessResult made = packsmith({"keygen", "--unencrypted", "-p", public_key.string(), "-s", secret_key.string()});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const minisign::PublicKey key = public_key_of(public_key);
    // The file keygen wrote is compared with the library's own rendering of the key it parses to.
    EXPECT_EQ(read_file(public_key), minisign::public_key_file(key));
    EXPECT_NE(made.out.find("public-key: " + minisign::public_key_base64(key) + " (" + minisign::key_id_text(key.id) +
                            ")\n"),
              std::string::npos)
        << made.out;
    // minisign -R recreates the public key from the secret one: the same key.
    const fs::path recreated = dir / "recreated.pub";
    // minisign -R rebuilds the public key from the secret key file.
    const ProcessResult recreate = minisign_tool({"-R", "-s", secret_key.string(), "-p", recreated.string()});
    ASSERT_EQ(recreate.exit_code, 0) << recreate.err;
    EXPECT_EQ(minisign::public_key_base64(public_key_of(recreated)), minisign::public_key_base64(key));

    const std::string secret = read_file(secret_key);
    struct Case {
        const char *what;
        std::vector<std::string> arguments;
        std::string input;
        int exit_code;
        std::string message;
    };
    // Expected exit codes: 1 for refusals about existing files or the passphrase, 64 for one file
    // named for both keys. An empty passphrase is expected to point the user to --unencrypted.
    const Case cases[] = {
        {"both files exist", {"keygen", "-p", public_key.string(), "-s", secret_key.string()}, "pass\n", 1,
         "ops.key exists; give --force"},
        {"the public key exists", {"keygen", "--unencrypted", "-p", public_key.string(), "-s", "new.key"}, "", 1,
         "ops.pub exists; give --force"},
        {"one file for both", {"keygen", "-p", "same", "-s", "same"}, "pass\n", 64, "cannot share a file"},
        {"no passphrase on standard input", {"keygen", "-p", "new.pub", "-s", "new.key"}, "", 1,
         "standard input ended"},
        {"an empty passphrase", {"keygen", "-p", "new.pub", "-s", "new.key"}, "\n", 1, "--unencrypted"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult refused = packsmith(c.arguments, c.input);
        EXPECT_EQ(refused.exit_code, c.exit_code);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        // No refusal may rewrite the existing secret key or create new.key. The relative names
        // resolve inside dir, where the check looks for them.
        EXPECT_EQ(read_file(secret_key), secret);
        EXPECT_FALSE(fs::exists(dir / "new.key"));
    }

    // --force is the only way shown here to overwrite an existing key pair, and it replaces the
    // secret key.
    const ProcessResult forced =
        packsmith({"keygen", "--unencrypted", "--force", "-p", public_key.string(), "-s", secret_key.string()});
    EXPECT_EQ(forced.exit_code, 0) << forced.err;
    EXPECT_NE(read_file(secret_key), secret);
}

}  // namespace
