// packsmith bundle: a string table and files become resources of an executable;
// a bad line, number, folder or binary file is reported with its reason, and
// the executable stays as it was.
#include "Platform/ResourceBundle.h"

#include "Processes.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lists the file names directly in a folder, not in its subfolders, sorted so that two listings
// compare equal whatever order the directory iterator gives. A new or missing file beside the
// executable then shows up as a difference.
std::vector<std::string> names_in(const fs::path &folder) {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the bytes stored under the key as text, or "(none)" when the key is absent. A missing
// resource then fails with its own text, where an empty string would look like an empty resource.
std::string resource_text(const platform::ResourceMap &resources, const platform::ResourceKey &key) {
    auto found = resources.find(key);
    if (found == resources.end()) return "(none)";
    return std::string(found->second.begin(), found->second.end());
}

class BundleTest : public ::testing::Test {
protected:
    // Each test gets its own copy of the built launcher to write into, a folder to give where a
    // file belongs, and a four-byte file named data to use as resource content.
    void SetUp() override {
        fs::copy_file(LAUNCHER_CLI_PATH, exe);
        fs::create_directory(dir / "folder");
        write_file(dir / "data", "data");
    }

    // Puts the tool, the subcommand and the copy's path before the given arguments. It runs them
    // in the temporary folder, so relative names such as table, data and folder resolve there.
    ProcessResult bundle(std::vector<std::string> args) {
        args.insert(args.begin(), {PACKSMITH_PATH, "bundle", exe.string()});
        return run_process(args, dir.path(), {}, std::chrono::seconds(60));
    }

    TempDir dir;
    // Declared after dir, so it is initialized from the folder that already exists; swapping the
    // two members would build the path from an unconstructed TempDir.
    const fs::path exe = dir / "launcher-cli";
};

TEST_F(BundleTest, TableAndFilesBecomeResources) {
    write_file(dir / "table", "7\tfirst line\\nsecond\n"
                              "\n"
                              "64833\tsystem\\\\Game.exe\n"
                              "9\t\xC3\x84rger \xE6\x97\xA5\n");
    // 65535 is the top of the identifier range, and FORM:Close.Picture shows that the type and the
    // identifier may both be names.
    ProcessResult result = bundle({"--strings", "table", "RCDATA:65535=data", "FORM:Close.Picture=data"});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    platform::ResourceMap resources = platform::read_bundle(exe.string());
    EXPECT_EQ(resource_text(resources, {platform::string_resource, 7}), "first line\nsecond");
    EXPECT_EQ(resource_text(resources, {platform::string_resource, 64833}), "system\\Game.exe");
    EXPECT_EQ(resource_text(resources, {platform::string_resource, 9}), "\xC3\x84rger \xE6\x97\xA5");
    EXPECT_EQ(resource_text(resources, {platform::rcdata_resource, 65535}), "data");
    EXPECT_EQ(resource_text(resources, {"FORM", "Close.Picture"}), "data");
}

// A copy stripped of its symbols (which cuts off what follows the program)
// gets every resource back from the built program, and still runs as itself.
TEST_F(BundleTest, AStrippedCopyTakesTheResourcesOfTheBuiltProgram) {
    const fs::path stripped = dir / "stripped";
    // Strip writes its output to a separate file, so exe keeps its bundle and can serve as the
    // --from source.
    ASSERT_EQ(run_process({"strip", "--strip-all", "-o", stripped.string(), exe.string()}, dir.path()).exit_code, 0);
    ASSERT_TRUE(platform::read_bundle(stripped.string()).empty()) << "strip kept what follows the program";
    ProcessResult result = run_process({PACKSMITH_PATH, "bundle", stripped.string(), "--from", exe.string()}, dir.path());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(platform::read_bundle(stripped.string()), platform::read_bundle(exe.string()));
    // The stripped copy stays smaller even with every resource restored.
    EXPECT_LT(fs::file_size(stripped), fs::file_size(exe));
    const ProcessResult version = run_process({stripped.string(), "--version"}, dir.path());
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "launcher-cli " PROJECT_VERSION_TEXT "\n");

    // Taking from a file without a bundle must fail with code 1 and leave the stripped copy byte
    // for byte as before.
    const std::string before = read_file(stripped);
    ProcessResult nothing = run_process({PACKSMITH_PATH, "bundle", stripped.string(), "--from", (dir / "data").string()}, dir.path());
    EXPECT_EQ(nothing.exit_code, 1);
    EXPECT_NE(nothing.err.find("holds no resources to take"), std::string::npos) << nothing.err;
    EXPECT_EQ(read_file(stripped), before);
}

TEST_F(BundleTest, BadInputIsReportedAndChangesNothing) {
    struct Case {
        const char *what;
        std::string table;  // written to "table" when not empty
        std::vector<std::string> args;
        int exit_code;
        std::string error;  // a part of stderr
    };
    const std::vector<std::string> with_table = {"--strings", "table"};
    // Code 64 goes with an argument that is malformed. Code 1 goes with input that fails when it
    // is read or checked, even in the last case, where a good table comes before it.
    const Case cases[] = {
        {"space in place of the tab", "1\tok\n2 Checking files\n", with_table, 1,
         "table line 2: a space follows the identifier where a tab belongs"},
        {"no tab at all", "1\tok\n\nChecking files\n", with_table, 1, "table line 3: no tab between"},
        {"identifier not a number", "x1\tok\n", with_table, 1, "table line 1: identifier \"x1\" is not a number"},
        {"identifier too big", "1\tok\n99999999999\tbig\n", with_table, 1,
         "table line 2: identifier 99999999999 is out of range (0 to 65535)"},
        {"identifier just too big", "65536\tbig\n", with_table, 1, "identifier 65536 is out of range"},
        {"negative identifier", "-1\tx\n", with_table, 1, "table line 1: identifier \"-1\" is not a number"},
        {"no identifier", "\tx\n", with_table, 1, "table line 1: no identifier"},
        {"identifier twice", "4\ta\n5\tb\n4\tc\n", with_table, 1,
         "table line 3: identifier 4 is given again (first on line 1)"},
        {"unknown escape", "1\tC:\\Games\n", with_table, 1, "table line 1: unknown escape \\G"},
        {"lone backslash at the end", "1\tend\\\n", with_table, 1, "table line 1: the text ends in a lone backslash"},
        {"carriage return", "1\tok\r\n", with_table, 1, "table line 1: ends in a carriage return"},
        {"binary file", std::string("\x7F" "ELF\x02\x01\x01\x00\x00\x00", 10) + random_bytes(4000, 3), with_table, 1,
         "table line 1: holds a zero byte"},
        {"Latin-1 text", "1\tok\n2\t\xC4rger\n", with_table, 1, "table line 2: is not UTF-8 text"},
        {"folder as the table", "", {"--strings", "folder"}, 1, "folder is a folder, not a file"},
        {"missing table", "", {"--strings", "absent"}, 1, "cannot read absent: No such file or directory"},
        {"resource number too big", "", {"RCDATA:99999999999=data"}, 64,
         "identifier 99999999999 is out of range (0 to 65535)"},
        {"negative resource number", "", {"RCDATA:-1=data"}, 64, "identifier -1 is out of range (0 to 65535)"},
        {"not TYPE:ID=FILE", "", {"RCDATA=data"}, 64, "\"RCDATA=data\" is not TYPE:ID=FILE"},
        {"no file after =", "", {"RCDATA:5="}, 64, "\"RCDATA:5=\" is not TYPE:ID=FILE"},
        {"folder as data", "", {"RCDATA:5=folder"}, 1, "folder is a folder, not a file"},
        {"missing data file", "", {"RCDATA:5=absent"}, 1, "cannot read absent"},
        {"good table, then a folder as data", "1\tok\n", {"--strings", "table", "RCDATA:5=folder"}, 1, "is a folder"},
    };
    // Read once: every case, including a failure that follows a good table, must leave the
    // executable equal to these bytes.
    const std::string exe_bytes = read_file(exe);
    for (const Case &c : cases) {
        // The table is removed each round, so a case without one cannot read the table of the case
        // before it.
        fs::remove(dir / "table");
        if (!c.table.empty()) write_file(dir / "table", c.table);
        const auto names_before = names_in(dir.path());
        ProcessResult result = bundle(c.args);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.what << "\n" << result.err;
        EXPECT_NE(result.err.find(c.error), std::string::npos) << c.what << ": " << result.err;
        // The message must stay short, so a binary table such as the one starting with the ELF
        // bytes is not echoed onto stderr.
        EXPECT_LT(result.err.size(), 400u) << c.what;
        EXPECT_EQ(read_file(exe), exe_bytes) << c.what;
        EXPECT_EQ(names_in(dir.path()), names_before) << c.what;
    }
}

TEST_F(BundleTest, FolderAsTheExecutableIsReported) {
    // Names the folder relative to the working directory, where SetUp made it.
    ProcessResult result = run_process({PACKSMITH_PATH, "bundle", "folder", "RCDATA:5=data"}, dir.path());
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, "packsmith bundle: folder is a folder, not a file\n");
    // Nothing may be written inside the folder either.
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

}  // namespace
