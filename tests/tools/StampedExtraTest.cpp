// Stamped fields beyond the six: packsmith stamp --extra writes them into a
// resource of their own, show prints them, and the settings resource that every
// launcher reads stays byte for byte as it was.
#include "Processes.h"
#include "TempDir.h"

#include "Mirrors.h"
#include "Settings.h"
#include "SettingsExtra.h"

#include "Platform/ResourceBundle.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The resource key of the settings bytes that every launcher reads. The tests compare these bytes
// before and after stamping extra fields.
const platform::ResourceKey settings_key{platform::rcdata_resource, stamped::settings_resource_id};

// Each test starts from a copy of the launcher stamped with a base address on loopback port 1 and
// a run-custom of Game.exe.
class StampedExtra : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(LAUNCHER_CLI_PATH, launcher);
        const ProcessResult stamped = stamp({"--base-address", "http://127.0.0.1:1/", "--run-custom", "Game.exe"});
        ASSERT_EQ(stamped.exit_code, 0) << stamped.err;
    }
    ProcessResult stamp(std::vector<std::string> options) {
        options.insert(options.begin(), {PACKSMITH_PATH, "stamp", launcher.string()});
        return run_process(options, dir.path());
    }
    // at() throws if the launcher has no settings resource.
    std::vector<std::uint8_t> settings_bytes() { return platform::read_bundle(launcher.string()).at(settings_key); }

    TempDir dir;
    fs::path launcher = dir / "launcher-cli";
};

TEST_F(StampedExtra, AreShownAndLeaveTheSettingsThatEveryLauncherReads) {
    const std::vector<std::uint8_t> before = settings_bytes();
    ProcessResult result = stamp({"--extra", "channel=beta", "--extra", "mirror-2=https://m.example/"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    // show prints the extra fields after run-custom, one "extra NAME: VALUE" line each.
    EXPECT_NE(result.out.find("run-custom: Game.exe\nextra channel: beta\nextra mirror-2: https://m.example/\n"),
              std::string::npos)
        << result.out;
    // The reader every launcher has, older ones included, finds what it always found.
    EXPECT_EQ(settings_bytes(), before);
    // The second decoded field is the base address stamped in SetUp, held as a UTF-16 string.
    EXPECT_EQ(stamped::decode_settings_fields(settings_bytes())[1], u"http://127.0.0.1:1/");
    EXPECT_EQ(stamped::read_settings_extra(platform::read_bundle(launcher.string())),
              (stamped::SettingsExtra{{"channel", "beta"}, {"mirror-2", "https://m.example/"}}));

    result = run_process({PACKSMITH_PATH, "show", launcher.string()}, dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(result.out.ends_with("extra channel: beta\nextra mirror-2: https://m.example/\n")) << result.out;

    // Stamping another field keeps them; NAME= removes one, and the last takes the resource with it.
    ASSERT_EQ(stamp({"--shortcut-name", "Brindlefen"}).exit_code, 0);
    // An empty value after "=" removes that one field and leaves the others in place.
    ASSERT_EQ(stamp({"--extra", "channel="}).exit_code, 0);
    EXPECT_EQ(stamped::read_settings_extra(platform::read_bundle(launcher.string())),
              (stamped::SettingsExtra{{"mirror-2", "https://m.example/"}}));
    ASSERT_EQ(stamp({"--extra", "mirror-2="}).exit_code, 0);
    // Removing the last extra field deletes the whole extra resource from the bundle.
    EXPECT_FALSE(platform::read_bundle(launcher.string()).count(stamped::settings_extra_resource_key()));
}

TEST_F(StampedExtra, ABadNameOrValueIsAUsageError) {
    // Refused: an uppercase letter, no "=", an empty name, a space in the name, and a newline in
    // the value.
    for (const char *given : {"Channel=beta", "channel", "=beta", "ch annel=beta", "channel=a\nb"}) {
        const ProcessResult result = stamp({"--extra", given});
        EXPECT_EQ(result.exit_code, 64) << given;
        EXPECT_FALSE(result.err.empty()) << given;
    }
    // A refused stamp must not create the extra resource.
    EXPECT_FALSE(platform::read_bundle(launcher.string()).count(stamped::settings_extra_resource_key()));
}

TEST_F(StampedExtra, MirrorsAreStampedInOrderShownAndReplacedAsAWhole) {
    const std::vector<std::uint8_t> before = settings_bytes();
    // Mirrors are stored in the extra resource, not in the settings bytes, and are read back in
    // the order they were given.
    ProcessResult result = stamp({"--mirror", "https://b.example/", "--mirror", "http://c.example:8080/game/"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string shown = "run-custom: Game.exe\nmirror: https://b.example/\nmirror: http://c.example:8080/game/\n";
    EXPECT_NE(result.out.find(shown), std::string::npos) << result.out;
    EXPECT_EQ(settings_bytes(), before);
    auto mirrors = [this] {
        return stamped::stamped_mirrors(stamped::read_settings_extra(platform::read_bundle(launcher.string())));
    };
    EXPECT_EQ(mirrors(), (std::vector<std::string>{"https://b.example/", "http://c.example:8080/game/"}));
    result = run_process({PACKSMITH_PATH, "show", launcher.string()}, dir.path());
    EXPECT_NE(result.out.find(shown), std::string::npos) << result.out;

    // A later --mirror replaces the whole list rather than adding to it.
    ASSERT_EQ(stamp({"--mirror", "http://d.example/"}).exit_code, 0);
    EXPECT_EQ(mirrors(), (std::vector<std::string>{"http://d.example/"}));
    // Clearing the mirrors leaves no extra fields, so the resource goes with them.
    ASSERT_EQ(stamp({"--clear", "mirrors"}).exit_code, 0);
    EXPECT_FALSE(platform::read_bundle(launcher.string()).count(stamped::settings_extra_resource_key()));

    // Refused: an ftp address, an address without a trailing slash, one with a space, a repeated
    // mirror, --mirror together with --clear mirrors, and --mirror together with an extra field
    // named mirrors.
    const std::vector<std::vector<std::string>> refused = {
        {"--mirror", "ftp://b.example/"},
        {"--mirror", "http://b.example"},
        {"--mirror", "http://b.example/ x/"},
        {"--mirror", "http://b.example/", "--mirror", "http://b.example/"},
        {"--mirror", "http://b.example/", "--clear", "mirrors"},
        {"--mirror", "http://b.example/", "--extra", "mirrors=http://c.example/"},
    };
    for (const auto &options : refused) {
        result = stamp(options);
        // options.back() serves as the label, so the repeated-mirror case and the --mirror-only
        // cases show a URL.
        EXPECT_EQ(result.exit_code, 64) << options.back();
        EXPECT_FALSE(result.err.empty()) << options.back();
    }
    EXPECT_FALSE(platform::read_bundle(launcher.string()).count(stamped::settings_extra_resource_key()));
}

// A launcher stamped with fields it does not know starts and updates as before.
TEST_F(StampedExtra, ALauncherWithFieldsItDoesNotKnowRunsAsBefore) {
    // The base address is stamped again after the extra field, so the test covers a launcher whose
    // extras sit beside freshly written settings.
    ASSERT_EQ(stamp({"--extra", "channel=beta"}).exit_code, 0);
    ASSERT_EQ(stamp({"--base-address", "http://127.0.0.1:1/"}).exit_code, 0);
    // Nothing listens on port 1, so the launcher cannot finish its update and ends with a failure.
    const ProcessResult result = run_process({launcher.string()}, dir.path(), {}, std::chrono::seconds(60));
    // Nothing listens there: the failure is the list's, not the settings'.
    EXPECT_EQ(result.exit_code, 2) << result.err;
    EXPECT_NE(result.err.find("\nFailed to connect to 127.0.0.1 port 1"), std::string::npos)
        << result.err;
}

}  // namespace
