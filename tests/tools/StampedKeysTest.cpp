// Public keys stamped into a launcher: packsmith stamp --public-key writes them
// into a resource of their own, show prints them back, and the launcher's
// reader (StampedKeys.h) finds exactly the keys given.
#include "Processes.h"
#include "TempDir.h"

#include "Settings.h"
#include "StampedKeys.h"

#include "Platform/ResourceBundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace minisign = protocol::minisign;

// Builds a patterned key with no generator. The id bytes are seed, seed+1, and so on, and the key
// bytes start at seed*7, wrapping through the uint8_t cast. For seed 50 the key bytes start at 350
// mod 256 = 94. Seeds 1 and 50 give different ids, so first and second never clash as the same key
// id.
minisign::PublicKey made_up_key(std::uint8_t seed) {
    minisign::PublicKey key;
    for (std::size_t i = 0; i < key.id.size(); ++i) key.id[i] = static_cast<std::uint8_t>(seed + i);
    for (std::size_t i = 0; i < key.key.size(); ++i) key.key[i] = static_cast<std::uint8_t>(seed * 7 + i);
    return key;
}

// Builds the line show prints for one key: the base64 line, then the id text in parentheses,
// ending in a line feed. expect_keys joins these in order and compares the result with the end of
// show's output.
std::string shown(const minisign::PublicKey &key) {
    return "public-key: " + minisign::public_key_base64(key) + " (" + minisign::key_id_text(key.id) + ")\n";
}

// Tests compare this resource's bytes before and after stamping keys, to prove that keys go into a
// resource of their own and leave the settings untouched.
const platform::ResourceKey settings_key{platform::rcdata_resource, stamped::settings_resource_id};

class StampedKeysTest : public ::testing::Test {
protected:
    // Each test starts from a fresh copy of the launcher stamped once with a base address, so
    // settings exist and no keys do yet. The test also gets first as a key file it can pass by
    // path.
    void SetUp() override {
        fs::copy_file(LAUNCHER_CLI_PATH, launcher);
        const ProcessResult stamped = stamp({"--base-address", "http://127.0.0.1:1/"});
        ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
        write_file(key_file, minisign::public_key_file(first));
    }

    // Runs in the temporary folder, so relative names such as ops.pub in keygen land there too.
    ProcessResult stamp(std::vector<std::string> options) {
        options.insert(options.begin(), {PACKSMITH_PATH, "stamp", launcher.string()});
        return run_process(options, dir.path());
    }
    ProcessResult show() { return run_process({PACKSMITH_PATH, "show", launcher.string()}, dir.path()); }
    // Reads the keys through the launcher's own reader, not through packsmith. A damaged resource
    // fails the test and yields an empty list, so the caller's checks still run.
    std::vector<minisign::PublicKey> keys_in_launcher() {
        std::string why;
        const auto keys = stamped::stamped_public_keys(platform::read_bundle(launcher.string()), why);
        EXPECT_TRUE(keys) << why;
        return keys ? *keys : std::vector<minisign::PublicKey>{};
    }
    // Checks both readers of the same resource: the launcher's reader must find the expected keys
    // in the given order, and show must print exactly one line per key after the settings.
    void expect_keys(const std::vector<minisign::PublicKey> &expected) {
        const std::vector<minisign::PublicKey> found = keys_in_launcher();
        // ASSERT stops the check before found is indexed past its end when the sizes differ.
        ASSERT_EQ(found.size(), expected.size());
        std::string lines;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(found[i].id, expected[i].id);
            EXPECT_EQ(found[i].key, expected[i].key);
            lines += shown(expected[i]);
        }
        const ProcessResult printed = show();
        EXPECT_EQ(printed.exit_code, 0) << printed.err;
        // The keys come last, after the settings.
        const std::size_t last_setting = printed.out.find("\nrun-custom: ");
        ASSERT_NE(last_setting, std::string::npos) << printed.out;
        // The text after the run-custom line must equal the joined key lines exactly. With no keys
        // expected, lines is empty, so nothing may follow the settings.
        EXPECT_EQ(printed.out.substr(printed.out.find('\n', last_setting + 1) + 1), lines);
    }

    // dir is declared before launcher and key_file because they are built from it and members are
    // initialised in declaration order.
    TempDir dir;
    const fs::path launcher = dir / "launcher-cli";
    const fs::path key_file = dir / "first.pub";
    const minisign::PublicKey first = made_up_key(1), second = made_up_key(50);
};

// Each case stamps over the previous case's result, so the later cases also prove that a new
// --public-key list replaces the old one and keeps its command-line order.
TEST_F(StampedKeysTest, OneOrTwoKeysRoundTripBesideUnchangedSettings) {
    struct Case {
        const char *what;
        std::vector<std::string> keys_given;
        std::vector<minisign::PublicKey> expected;
    };
    const Case cases[] = {
        {"a key file", {key_file.string()}, {first}},
        {"a base64 line", {minisign::public_key_base64(second)}, {second}},
        {"two keys, old and new", {key_file.string(), minisign::public_key_base64(second)}, {first, second}},
        {"two keys the other way round", {minisign::public_key_base64(second), key_file.string()}, {second, first}},
    };
    // Read once after SetUp; the settings resource must still equal this after every case.
    const auto settings_before = platform::read_bundle(launcher.string()).at(settings_key);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> options;
        for (const std::string &key : c.keys_given) options.insert(options.end(), {"--public-key", key});
        const ProcessResult stamped = stamp(options);
        ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
        // A good stamp prints no warning.
        EXPECT_EQ(stamped.err, "");
        expect_keys(c.expected);
        EXPECT_EQ(platform::read_bundle(launcher.string()).at(settings_key), settings_before);
    }
}

// Keys survive a stamp that changes only another setting, and a new list replaces the whole old
// one. Clearing removes the resource and prints no key line.
TEST_F(StampedKeysTest, KeysStayUntilReplacedOrCleared) {
    ASSERT_EQ(stamp({"--public-key", key_file.string(), "--public-key", minisign::public_key_base64(second)}).exit_code, 0);
    ASSERT_EQ(stamp({"--shortcut-name", "Brindlefen"}).exit_code, 0);
    expect_keys({first, second});
    // Rotation done: the old key goes.
    ASSERT_EQ(stamp({"--public-key", minisign::public_key_base64(second)}).exit_code, 0);
    expect_keys({second});

    const ProcessResult cleared = stamp({"--clear", "public-keys"});
    EXPECT_EQ(cleared.exit_code, 0) << cleared.err;
    EXPECT_EQ(cleared.out.find("public-key:"), std::string::npos);
    // The resource must be gone, not left empty, since the reader calls an empty resource damaged.
    EXPECT_EQ(platform::read_bundle(launcher.string()).count(stamped::public_keys_resource_key()), 0u);
    expect_keys({});
}

// Plants a one-line resource that is not a whole key. show then refuses with exit 1, a stamp of
// another field still succeeds but warns, and stamping a key replaces the damage.
TEST_F(StampedKeysTest, DamagedKeysAreReportedUntilReplacedOrCleared) {
    platform::ResourceMap resources = platform::read_bundle(launcher.string());
    const std::string damaged = "RWQ=\n";
    resources[stamped::public_keys_resource_key()] = std::vector<std::uint8_t>(damaged.begin(), damaged.end());
    // write_bundle writes the launcher over itself and returns an empty string on success.
    ASSERT_EQ(platform::write_bundle(launcher.string(), launcher.string(), resources), "");

    const ProcessResult shown_damaged = show();
    EXPECT_EQ(shown_damaged.exit_code, 1);
    EXPECT_NE(shown_damaged.err.find("a stamped public key is damaged"), std::string::npos) << shown_damaged.err;
    const ProcessResult other_field = stamp({"--spare", "x"});
    EXPECT_EQ(other_field.exit_code, 0);
    EXPECT_NE(other_field.err.find("warning: a stamped public key is damaged"), std::string::npos) << other_field.err;

    ASSERT_EQ(stamp({"--public-key", key_file.string()}).exit_code, 0);
    expect_keys({first});
}

// Every refusal must exit 64, print nothing to stdout and leave the launcher byte for byte as it
// was after the first stamp.
TEST_F(StampedKeysTest, BadKeysAreUsageErrorsAndNothingIsWritten) {
    ASSERT_EQ(stamp({"--public-key", key_file.string()}).exit_code, 0);
    const std::string before = read_file(launcher);
    const fs::path secret_key = dir / "ops.key", garbage = dir / "garbage.pub";
    // Makes a real secret key file, so the test can show it is refused when given as a public key.
    ASSERT_EQ(run_process({PACKSMITH_PATH, "keygen", "--unencrypted", "-p", "ops.pub", "-s", secret_key.string()},
                          dir.path())
                  .exit_code,
              0);
    write_file(garbage, "untrusted comment: minisign public key 0000000000000000\nRWQ=\n");
    const std::string first_line = minisign::public_key_base64(first);
    std::string cut_line = first_line;
    // Dropping four base64 characters removes three bytes from the decoded key.
    cut_line.resize(cut_line.size() - 4);
    // Changing the second decoded byte must be reported as "not an Ed25519 key", as the case below
    // expects.
    std::string wrong_kind = *minisign::base64_decode(first_line);
    wrong_kind[1] = 'x';

    struct Case {
        const char *what;
        std::vector<std::string> options;
        std::string message;
    };
    const Case cases[] = {
        {"words", {"--public-key", "not a key"}, "\"not a key\" is neither a public key file nor a public key's base64 line"},
        {"a cut line", {"--public-key", cut_line}, "not a minisign public key"},
        {"another kind of key", {"--public-key", minisign::base64_encode(wrong_kind)}, "not an Ed25519 key"},
        {"a damaged key file", {"--public-key", garbage.string()}, "garbage.pub: not a minisign public key"},
        {"the secret key", {"--public-key", secret_key.string()}, "ops.key: not a minisign public key"},
        {"three keys",
         {"--public-key", key_file.string(), "--public-key", minisign::public_key_base64(second), "--public-key",
          minisign::public_key_base64(made_up_key(99))},
         "at most two --public-key"},
        {"one key twice", {"--public-key", key_file.string(), "--public-key", first_line}, "the same key id"},
        {"keys and clearing them", {"--public-key", key_file.string(), "--clear", "public-keys"}, "contradict"},
        {"keys and --unstamp", {"--public-key", key_file.string(), "--unstamp"}, "contradict"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ProcessResult refused = stamp(c.options);
        EXPECT_EQ(refused.exit_code, 64);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(read_file(launcher), before);
    }
}

// The launcher's reader: a resource that is there but is not a list of one or
// two keys reads as damaged, never as "no keys".
TEST(StampedKeysResource, ReadsOneOrTwoKeysAndCallsAnythingElseDamaged) {
    const std::string a = minisign::public_key_base64(made_up_key(1));
    const std::string b = minisign::public_key_base64(made_up_key(2));
    struct Case {
        const char *what;
        std::optional<std::string> text;  // nullopt: no resource
        std::optional<std::size_t> keys;  // nullopt: damaged
    };
    const Case cases[] = {
        {"no resource", std::nullopt, 0},
        {"one key", a + "\n", 1},
        {"two keys", a + "\n" + b + "\n", 2},
        {"no line feed at the end", a + "\n" + b, 2},
        {"Windows line ends", a + "\r\n" + b + "\r\n", 2},
        {"empty", "", std::nullopt},
        {"three keys", a + "\n" + b + "\n" + a + "\n", std::nullopt},
        {"one damaged key", a + "\n" + b.substr(4) + "\n", std::nullopt},
        {"a key file's comment line", "untrusted comment: minisign public key\n" + a + "\n", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::ResourceMap resources;
        // In the nullopt case the map stays empty: a missing resource reads as zero keys, while an
        // empty one reads as damaged.
        if (c.text) resources[stamped::public_keys_resource_key()] = std::vector<std::uint8_t>(c.text->begin(), c.text->end());
        std::string why;
        const auto keys = stamped::stamped_public_keys(resources, why);
        // Damaged or not is checked first. A damaged read must also leave a reason in why.
        ASSERT_EQ(keys.has_value(), c.keys.has_value()) << why;
        if (keys) EXPECT_EQ(keys->size(), *c.keys);
        else EXPECT_NE(why, "");
    }
    // The writer's format is the one the reader takes: each key's base64 line ending in a line
    // feed, in order.
    const std::vector<minisign::PublicKey> two = {made_up_key(1), made_up_key(2)};
    const std::vector<std::uint8_t> encoded = stamped::encode_public_keys(two);
    EXPECT_EQ(std::string(encoded.begin(), encoded.end()), a + "\n" + b + "\n");
}

}  // namespace
