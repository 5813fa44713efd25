// packsmith publish: a client folder becomes files.xml plus one bzip2 object per
// file; publishing again stamps only what changed.
#include "Bzip2Streams.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "ZstdFrames.h"

#include "Protocol/Batch.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Each day string is what PACKSMITH_NOW is set to for a publish, and the bits string beside it is
// the timestamp attribute the tests expect on entries stamped by that publish. Having two distinct
// pairs shows which publish last stamped an entry.
const std::string day_2022_01_01_noon = "44562.5";
const std::string bits_2022_01_01_noon = "40E5C25000000000";
const std::string day_2023_01_01_evening = "44927.75";
const std::string bits_2023_01_01_evening = "40E5EFF800000000";

// One child element of files.xml, flattened. Attributes that are absent read as "" for the strings
// and 0 for size. once is true whenever the attribute exists, whatever its value.
struct Listed {
    std::string element, path, hash, timestamp;
    unsigned long long size = 0;
    bool once = false;
    std::string zst, zsf, delta;  // "" when absent
};

// The children of the list's root element, in document order.
std::vector<Listed> read_list(const fs::path &tree) {
    pugi::xml_document document;
    pugi::xml_parse_result parsed = document.load_file((tree / "files.xml").c_str());
    // A list that does not parse throws with pugixml's description, so a test fails with the
    // reason rather than reading an empty list.
    if (!parsed) throw std::runtime_error(std::string("files.xml: ") + parsed.description());
    std::vector<Listed> list;
    // The root element's name is never checked. Every child becomes one Listed, with its element
    // name (file, critical, self) kept in `element`.
    for (pugi::xml_node node : document.document_element().children())
        list.push_back({node.name(), node.attribute("path").value(), node.attribute("hash").value(),
                        node.attribute("timestamp").value(), node.attribute("size").as_ullong(),
                        static_cast<bool>(node.attribute("once")), node.attribute("zst").value(),
                        node.attribute("zsf").value(), node.attribute("delta").value()});
    return list;
}

const Listed *find_entry(const std::vector<Listed> &list, const std::string &path) {
    // Paths are compared exactly as the list writes them, with backslashes and case as given. The
    // first match wins.
    auto found = std::find_if(list.begin(), list.end(), [&](const Listed &e) { return e.path == path; });
    // The pointer points into `list`, so it is only usable while that vector lives unchanged.
    // Callers check for nullptr when the entry may be missing.
    return found == list.end() ? nullptr : &*found;
}

std::string with_slashes(std::string path) {
    // The list separates folders with '\\' while `files` and the tree on disk use '/'. For
    // example, "Data\\Maps\\Town.map" becomes "Data/Maps/Town.map".
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

ino_t inode_of(const fs::path &file) {
    // The tests compare an object's inode before and after a publish. An equal inode shows the
    // publish left that object file in place.
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) throw std::runtime_error("stat " + file.string());
    return info.st_ino;
}

// A socket's name in the file system stays when the socket is closed.
void bind_socket(const fs::path &at) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence the strict less-than. A failed ASSERT
    // returns from this void function before strcpy runs.
    ASSERT_LT(at.native().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, at.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // The bind creates the socket file at `at`. Closing the descriptor afterwards leaves that file
    // for publish to meet in the client folder.
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

// Each test gets a fresh temporary folder. SetUp fills the client folder with nine files: an empty
// one, a nested one, one with a space and accents, and a Japanese path. These cover sorting,
// escaping and the '\\' conversion.
class PublishTest : public ::testing::Test {
protected:
    void SetUp() override {
        put("Game.exe", random_bytes(70000, 1));
        put("Launcher.exe", random_bytes(5000, 2));
        put("Options.ini", "[video]\nwidth=800\n");
        put("empty.dat", "");
        put("Data/Engine.dll", random_bytes(300000, 3));
        put("Data/Maps/Town.map", std::string(200000, 'm'));
        put("Data/Sub Dir/Tëxtures ü.pak", random_bytes(12345, 4));
        put("Data/Conf/User.ini", "name=player\n");
        put("データ/説明.txt", "日本語のテキスト\n");
    }

    void put(const std::string &relative, const std::string &content) {
        // `files` is the expected content the tests compare against, so every write to the client
        // folder goes through here to keep both in step.
        files[relative] = content;
        write_file(source / relative, content);
    }
    // Turns a file of the client folder into a launcher of `kind` as the build
    // makes one, stamped when asked.
    void make_launcher(const std::string &relative, const char *kind, bool stamped = true) {
        // Bundling changes the file's bytes, so the content is read back at the end rather than
        // kept from put. The "Unstamped" case in RefusesWhatItCannotPublish skips the stamp step
        // to get a launcher that publish must refuse.
        EXPECT_EQ(run_program({PACKSMITH_PATH, "bundle", (source / relative).string(), "--kind", kind}), 0);
        if (stamped) {
            EXPECT_EQ(run_program({PACKSMITH_PATH, "stamp", (source / relative).string(), "--base-address",
                                   "http://127.0.0.1:1/"}),
                      0);
        }
        // The stamp also rewrites the file, so this read has to come after both child runs.
        files[relative] = read_file(source / relative);
    }
    void remove(const std::string &relative) {
        // Erasing from `files` as well keeps list.size() == files.size() true after a removal.
        files.erase(relative);
        fs::remove(source / relative);
    }

    int publish(const std::string &now, std::vector<std::string> options = {}, const fs::path &out = {}) {
        // An empty `out` publishes into the fixture's tree. Other folders let a test publish the
        // same client twice and compare the results.
        std::vector<std::string> argv = {PACKSMITH_PATH, "publish", source.string(), (out.empty() ? tree : out).string()};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildOptions at_time;
        // Fixing the clock through the environment makes timestamps predictable and lets two
        // publishes at the same "now" produce identical output.
        at_time.environment = {"PACKSMITH_NOW=" + now};
        return run_program(argv, at_time);
    }

    // Publishes a folder that must be refused: the exit status is 1, nothing is
    // written, and the error names `named`. Returns the error text.
    std::string expect_refusal(const fs::path &named) {
        const fs::path errors = dir / "publish-errors.txt";
        // The child appends to the capture file, so stale text from an earlier refusal is removed
        // first. Otherwise it could satisfy the find below.
        fs::remove(errors);
        std::vector<std::string> argv = {PACKSMITH_PATH, "publish", source.string(), tree.string()};
        ChildOptions capture;
        capture.output_file = (dir / "publish-output.txt").string();
        capture.error_file = errors.string();
        EXPECT_EQ(run_program(argv, capture), 1);
        // This holds only if the tree did not exist before. Callers that publish successfully in
        // between remove the tree first.
        EXPECT_FALSE(fs::exists(tree)) << "a refused publish wrote the tree";
        const std::string text = read_file(errors);
        // The error must name the full source path followed by ": ", as in
        // "/tmp/…/client/Data/x:y.txt: ".
        EXPECT_NE(text.find(named.string() + ": "), std::string::npos) << text;
        return text;
    }

    // Starts the client folder again with only these files.
    void only(const std::vector<std::string> &relatives) {
        // Clearing both the folder and `files` lets a case start from exactly the files it lists.
        // The fixture's nine files no longer count.
        fs::remove_all(source);
        files.clear();
        fs::create_directories(source);
        for (const std::string &relative : relatives) put(relative, "content of " + relative);
    }

    // The bzip2 object sits at the file's '/' path plus ".bz2". For example, "Data\\Engine.dll"
    // maps to tree/Data/Engine.dll.bz2.
    fs::path object_of(const std::string &list_path) const { return tree / (with_slashes(list_path) + ".bz2"); }

    // `dir` is declared before `source` and `tree`, so it is constructed first. Their initialisers
    // depend on it.
    TempDir dir;
    fs::path source = dir / "client";
    fs::path tree = dir / "tree";
    std::map<std::string, std::string> files;  // '/' path -> content
};

TEST_F(PublishTest, EveryFileBecomesAnObjectThatMatchesItsEntry) {
    ASSERT_EQ(publish(day_2022_01_01_noon), 0);
    std::vector<Listed> list = read_list(tree);

    std::vector<std::string> listed_paths, objects;
    for (const Listed &entry : list) {
        SCOPED_TRACE(entry.path);
        // files.at throws if the list names a path that was never put. That fails the test for an
        // entry with no source file.
        const std::string &content = files.at(with_slashes(entry.path));
        EXPECT_EQ(entry.element, "file");
        EXPECT_EQ(entry.hash, md5_hex(content));
        EXPECT_EQ(entry.size, content.size());
        EXPECT_EQ(entry.timestamp, bits_2022_01_01_noon);
        // Decompressing the object and hashing it ties the object to the entry's hash rather than
        // just to the source file.
        EXPECT_EQ(md5_hex(bunzip2(read_file(object_of(entry.path)))), entry.hash);
        listed_paths.push_back(entry.path);
        objects.push_back(object_of(entry.path).string());
    }
    // The expected order is byte order of the list paths: uppercase before lowercase
    // ("Options.ini" before "empty.dat"), and the UTF-8 Japanese path last.
    EXPECT_EQ(listed_paths, (std::vector<std::string>{"Data\\Conf\\User.ini", "Data\\Engine.dll",
                                                      "Data\\Maps\\Town.map", "Data\\Sub Dir\\Tëxtures ü.pak",
                                                      "Game.exe", "Launcher.exe", "Options.ini", "empty.dat",
                                                      "データ\\説明.txt"}));
    // All object paths go to one bzip2 -t run after the two leading arguments. Its exit status is
    // non-zero if any object fails the integrity test.
    objects.insert(objects.begin(), {"bzip2", "-t"});
    EXPECT_EQ(run_program(objects), 0) << "bzip2 -t rejects an object";
}

TEST_F(PublishTest, OptionsShapeTheEntries) {
    make_launcher("Launcher.exe", "window");
    put("bin/launcher-cli", random_bytes(3000, 5));
    make_launcher("bin/launcher-cli", "cli");
    // Patterns use '/' paths even though the list writes '\\'. Each option may be given more than
    // once.
    ASSERT_EQ(publish(day_2022_01_01_noon, {"--critical", "Data/*.dll", "--critical", "Game.exe", "--once", "*.ini",
                                            "--self", "Launcher.exe", "--self-cli", "bin/launcher-cli"}),
              0);
    std::vector<Listed> list = read_list(tree);

    ASSERT_FALSE(list.empty());
    const Listed &self = list.front();
    // The launcher window is listed first, as a self element with no timestamp, even though it
    // sorts after Data paths.
    EXPECT_EQ(self.element, "self");
    EXPECT_EQ(self.path, "Launcher.exe");
    EXPECT_EQ(self.hash, md5_hex(files.at("Launcher.exe")));
    EXPECT_EQ(self.size, files.at("Launcher.exe").size());
    EXPECT_EQ(self.timestamp, "");
    EXPECT_EQ(md5_hex(bunzip2(read_file(object_of("Launcher.exe")))), self.hash);
    // The self file appears under the self element only, never again as an ordinary entry.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const Listed &e) { return e.path == "Launcher.exe"; }), 1);
    // launcher-cli is announced on the self element, and is no entry of its own.
    pugi::xml_document written;
    ASSERT_TRUE(written.load_file((tree / "files.xml").c_str()));
    const pugi::xml_node self_element = written.document_element().first_child();
    EXPECT_STREQ(self_element.attribute("cli-path").value(), "bin\\launcher-cli");
    EXPECT_EQ(self_element.attribute("cli-hash").value(), md5_hex(files.at("bin/launcher-cli")));
    EXPECT_EQ(self_element.attribute("cli-size").as_ullong(), files.at("bin/launcher-cli").size());
    EXPECT_EQ(find_entry(list, "bin\\launcher-cli"), nullptr);
    EXPECT_EQ(md5_hex(bunzip2(read_file(object_of("bin\\launcher-cli")))), md5_hex(files.at("bin/launcher-cli")));

    struct Expected {
        std::string path, element;
        bool once;
    };
    // Globs see the whole '/'-separated path: "*" crosses folders.
    const Expected expected[] = {
        {"Data\\Engine.dll", "critical", false}, {"Game.exe", "critical", false},
        {"Options.ini", "file", true},           {"Data\\Conf\\User.ini", "file", true},
        {"empty.dat", "file", false},            {"Data\\Maps\\Town.map", "file", false},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.path);
        const Listed *entry = find_entry(list, e.path);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->element, e.element);
        EXPECT_EQ(entry->once, e.once);
    }
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file((tree / "files.xml").c_str()));
    // find_node searches every descendant. This shows the time of the self element and all entries
    // is carried only as a timestamp attribute, never as an element.
    EXPECT_FALSE(document.find_node([](pugi::xml_node n) { return std::string(n.name()) == "timestamp"; }));
}

TEST_F(PublishTest, RepublishStampsOnlyWhatChanged) {
    ASSERT_EQ(publish(day_2022_01_01_noon), 0);
    const ino_t unchanged_object = inode_of(object_of("Data\\Engine.dll"));

    // Same size with new bytes means publish must notice changes by content, not by size alone.
    put("Data/Maps/Town.map", std::string(200000, 'n'));  // same size, new bytes
    put("Data/New.dat", "new");
    remove("データ/説明.txt");
    ASSERT_EQ(publish(day_2023_01_01_evening), 0);
    std::vector<Listed> list = read_list(tree);

    const Listed *unchanged = find_entry(list, "Data\\Engine.dll");
    ASSERT_NE(unchanged, nullptr);
    EXPECT_EQ(unchanged->timestamp, bits_2022_01_01_noon);
    EXPECT_EQ(inode_of(object_of("Data\\Engine.dll")), unchanged_object) << "an unchanged file was compressed again";

    for (const std::string path : {"Data\\Maps\\Town.map", "Data\\New.dat"}) {
        SCOPED_TRACE(path);
        const Listed *entry = find_entry(list, path);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->timestamp, bits_2023_01_01_evening);
        EXPECT_EQ(entry->hash, md5_hex(files.at(with_slashes(path))));
        EXPECT_EQ(md5_hex(bunzip2(read_file(object_of(path)))), entry->hash);
    }
    EXPECT_EQ(find_entry(list, "データ\\説明.txt"), nullptr);
    EXPECT_FALSE(fs::exists(object_of("データ\\説明.txt")));
    // 9 files, minus the removed one, plus New.dat, gives 9 entries. These must match the files
    // now in the folder one for one.
    EXPECT_EQ(list.size(), files.size());
}

TEST_F(PublishTest, OutputDependsOnlyOnTheFolderAndTheTime) {
    ASSERT_EQ(publish(day_2022_01_01_noon), 0);
    const fs::path second_tree = dir / "second";
    // Same folder and same PACKSMITH_NOW into a fresh folder must give byte-identical files.xml
    // and objects.
    ASSERT_EQ(publish(day_2022_01_01_noon, {}, second_tree), 0);
    EXPECT_EQ(read_file(tree / "files.xml"), read_file(second_tree / "files.xml"));
    for (const auto &[relative, content] : files)
        EXPECT_EQ(read_file(tree / (relative + ".bz2")), read_file(second_tree / (relative + ".bz2"))) << relative;

    // Nothing changed, so a later publish must not change the list either.
    const std::string list_before = read_file(tree / "files.xml");
    // A later time with no changes must leave every stamp and the whole list byte for byte as
    // before.
    ASSERT_EQ(publish(day_2023_01_01_evening), 0);
    EXPECT_EQ(read_file(tree / "files.xml"), list_before);
}

TEST_F(PublishTest, RefusesWhatItCannotPublish) {
    put("launcher-cli", "cli");
    make_launcher("launcher-cli", "cli");
    make_launcher("Launcher.exe", "window");
    put("Unstamped", "window");
    make_launcher("Unstamped", "window", false);
    struct Case {
        const char *why;
        std::vector<std::string> arguments;
        int status;
        std::string told;
    };
    // Only the subcommand and the two folders are prepended here. PACKSMITH_PATH is added for
    // every case in the loop below.
    auto publish_with = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {"publish", source.string(), tree.string()});
        return options;
    };
    // Usage errors (missing output folder, unknown option) exit 64. Everything publish refuses
    // after parsing exits 1. An empty `told` matches any error text, so those cases check only the
    // status.
    const Case cases[] = {
        {"no output folder", {"publish", source.string()}, 64, ""},
        {"unknown option", publish_with({"--fast"}), 64, ""},
        {"no such client folder", {"publish", (dir / "nothing").string(), tree.string()}, 1, ""},
        {"self not in the folder", publish_with({"--self", "Other.exe"}), 1, "no such file in the client folder"},
        {"tree is the client folder", {"publish", source.string(), source.string()}, 1, ""},
        // Every player's launcher would replace itself with these.
        {"self is no launcher", publish_with({"--self", "Game.exe"}), 1,
         "--self Game.exe: not the launcher window but a file that is no launcher"},
        {"self is launcher-cli", publish_with({"--self", "launcher-cli"}), 1,
         "--self launcher-cli: not the launcher window but launcher-cli"},
        {"self-cli is the window", publish_with({"--self", "Launcher.exe", "--self-cli", "Launcher.exe"}), 1,
         "--self-cli Launcher.exe: not launcher-cli but the launcher window"},
        {"self not stamped", publish_with({"--self", "Unstamped"}), 1, "--self Unstamped: not stamped"},
        {"self-cli alone", publish_with({"--self-cli", "launcher-cli"}), 1, "--self-cli needs --self"},
    };
    // The error file is not cleared between cases, and the child appends to it.
    for (const Case &c : cases) {
        std::vector<std::string> argv = c.arguments;
        argv.insert(argv.begin(), PACKSMITH_PATH);
        ChildOptions capture;
        capture.output_file = (dir / "publish-output.txt").string();
        capture.error_file = (dir / "publish-errors.txt").string();
        EXPECT_EQ(run_program(argv, capture), c.status) << c.why;
        EXPECT_NE(read_file(dir / "publish-errors.txt").find(c.told), std::string::npos) << c.why;
    }
    // No case, not even the last one, may leave a list behind in the tree.
    EXPECT_FALSE(fs::exists(tree / "files.xml"));
}

TEST_F(PublishTest, RefusesNamesTheProtocolCannotCarry) {
    struct Case {
        std::vector<std::string> files;
        std::string named;  // the file the error must name
    };
    // Each case must be refused and must name the file in the error's `named` field. Cases cover
    // wildcard, colon, tab and control characters; names ending in a dot or space; and a folder
    // ending in a dot. They also cover "a\\b", which meets "a/b" once the list writes '\\'; names
    // that differ only in case, including a file against a folder; the Kelvin sign against "K";
    // and a final sigma against its capital.
    const Case cases[] = {
        {{"Data/ok.txt", "Data/x*.txt"}, "Data/x*.txt"},
        {{"Data/x:y.txt"}, "Data/x:y.txt"},
        {{"Data/tab\t.txt"}, "Data/tab\t.txt"},
        {{"Data/bell\x07.txt"}, "Data/bell\x07.txt"},
        {{"Data/dot."}, "Data/dot."},
        {{"Data/space "}, "Data/space "},
        {{"Folder./x.txt"}, "Folder./x.txt"},
        {{"a\\b", "a/b"}, "a\\b"},
        {{"Data/a.txt", "data/A.txt"}, "data/A.txt"},
        {{"Data/a.txt", "data/b.txt"}, "data/b.txt"},
        {{"Data/x.txt", "data"}, "data"},
        {{"kelvin.txt", "\u212Aelvin.txt"}, "\u212Aelvin.txt"},
        {{"Σοφός.txt", "ΣΟΦΌΣ.txt"}, "Σοφός.txt"},  // final sigma
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.named));
        // only() writes the files in the order listed, so the name the error gives for a clash is
        // the one given as `named`.
        only(c.files);
        expect_refusal(source / c.named);
    }
}

TEST_F(PublishTest, LinksInsideTheFolderArePublishedAsWhatTheyName) {
    only({"Data/Engine.dll", "Shared/Maps/Town.map"});
    // The file link is relative to its own folder. The folder link climbs out of Data into Shared
    // and stays inside the client folder.
    fs::create_symlink("Engine.dll", source / "Data/Engine link.dll");
    fs::create_directory_symlink("../Shared/Maps", source / "Data/Maps");
    ASSERT_EQ(publish(day_2022_01_01_noon), 0);
    std::vector<Listed> list = read_list(tree);

    std::vector<std::string> paths;
    for (const Listed &entry : list) paths.push_back(entry.path);
    // Both link paths are listed beside their targets, so the same content appears under two list
    // paths.
    EXPECT_EQ(paths, (std::vector<std::string>{"Data\\Engine link.dll", "Data\\Engine.dll", "Data\\Maps\\Town.map",
                                               "Shared\\Maps\\Town.map"}));
    EXPECT_EQ(bunzip2(read_file(object_of("Data\\Engine link.dll"))), files.at("Data/Engine.dll"));
    EXPECT_EQ(bunzip2(read_file(object_of("Data\\Maps\\Town.map"))), files.at("Shared/Maps/Town.map"));
    // The object is a regular bzip2 file, not a link to the target's object.
    EXPECT_FALSE(fs::is_symlink(object_of("Data\\Engine link.dll")));
}

TEST_F(PublishTest, RefusesWhatIsNoFileOrFolderInsideTheClientFolder) {
    // The file outside the client folder is a sibling of it inside the temporary dir.
    write_file(dir / "outside/secret.txt", "secret");
    struct Case {
        const char *why;
        std::function<void(const fs::path &)> make;  // makes the thing at the path given
        const char *says;
    };
    // Each case puts one odd thing at Data/odd beside an ordinary file. An empty `says` marks the
    // one case that must publish. The "outside and back" link resolves from client/Data/odd up two
    // folders and into client/Data/ok.txt again.
    const Case cases[] = {
        {"link to a file outside", [&](const fs::path &at) { fs::create_symlink(dir / "outside/secret.txt", at); },
         "outside the client folder"},
        {"link to a folder outside", [&](const fs::path &at) { fs::create_directory_symlink(dir / "outside", at); },
         "outside the client folder"},
        {"link that leads outside and back", [&](const fs::path &at) { fs::create_symlink("../../client/Data/ok.txt", at); },
         ""},
        {"dangling link", [](const fs::path &at) { fs::create_symlink("nothing here", at); }, "leads nowhere"},
        {"link to the folder that holds it", [](const fs::path &at) { fs::create_directory_symlink("..", at); },
         "a folder that holds it"},
        {"named pipe", [](const fs::path &at) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, "a named pipe"},
        {"socket", [](const fs::path &at) { bind_socket(at); }, "a socket"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case starts over from one ordinary file, and the previous case's odd thing is gone
        // with the old folder.
        only({"Data/ok.txt"});
        const fs::path odd = source / "Data/odd";
        c.make(odd);
        if (std::string(c.says).empty()) {
            // Leads back inside: an ordinary file under the link's name.
            EXPECT_EQ(publish(day_2022_01_01_noon), 0);
            EXPECT_EQ(bunzip2(read_file(object_of("Data\\odd"))), files.at("Data/ok.txt"));
            // The tree is removed so that the next case's expect_refusal can require that no tree
            // exists.
            fs::remove_all(tree);
            continue;
        }
        // Besides naming the path, the error must say why, with the case's phrase.
        EXPECT_NE(expect_refusal(odd).find(c.says), std::string::npos);
    }
}

// The lines a publish prints, and what it printed on stderr.
struct PublishOutput {
    // -1 stands for no run until publish_reporting sets the child's exit status.
    int status = -1;
    std::vector<std::string> lines;
    std::string errors;
};

class PublishReportTest : public PublishTest {
protected:
    // Every reporting publish runs at the second fixed time, so an entry it changes gets
    // bits_2023_01_01_evening.
    PublishOutput publish_reporting(std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {PACKSMITH_PATH, "publish", source.string(), tree.string()};
        argv.insert(argv.end(), options.begin(), options.end());
        ChildOptions capture;
        capture.environment = {"PACKSMITH_NOW=" + day_2023_01_01_evening};
        capture.output_file = (dir / "out.txt").string();
        capture.error_file = (dir / "err.txt").string();
        fs::remove(capture.output_file);  // the child appends
        fs::remove(capture.error_file);
        PublishOutput output;
        output.status = run_program(argv, capture);
        std::istringstream text(read_file(dir / "out.txt"));
        // stdout is split on '\n'. A trailing newline adds no empty line.
        for (std::string line; std::getline(text, line);) output.lines.push_back(line);
        output.errors = read_file(dir / "err.txt");
        return output;
    }

    // Every file of the tree with its content, the list and objects included.
    std::map<std::string, std::string> tree_contents() const {
        std::map<std::string, std::string> contents;
        // Keys are paths relative to the tree with '/' separators, such as "Data/Engine.dll.bz2".
        // A map makes two snapshots comparable with one EXPECT_EQ.
        for (const auto &entry : fs::recursive_directory_iterator(tree))
            if (entry.is_regular_file()) contents[entry.path().lexically_relative(tree).string()] = read_file(entry.path());
        return contents;
    }
};

TEST_F(PublishReportTest, DryRunListsWhatTheRealRunThenDoes) {
    // The first publish at the earlier time gives the tree a list to compare against.
    ASSERT_EQ(publish(day_2022_01_01_noon), 0);
    put("Data/Maps/Town.map", std::string(200000, 'n'));  // same size, new bytes
    put("Options.ini", "[video]\nwidth=1024\n");          // new size
    put("Data/New.dat", "new");
    remove("データ/説明.txt");
    remove("empty.dat");
    const std::map<std::string, std::string> before = tree_contents();

    PublishOutput dry = publish_reporting({"--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.errors;
    EXPECT_EQ(tree_contents(), before) << "a dry run wrote into the tree";
    PublishOutput real = publish_reporting();
    ASSERT_EQ(real.status, 0) << real.errors;

    // Change lines are grouped added, changed, then removed, with paths as the list writes them.
    // Town.map counts as changed although its size is the same.
    const std::vector<std::string> changes = {
        "added    Data\\New.dat",  "changed  Data\\Maps\\Town.map", "changed  Options.ini",
        "removed  empty.dat",      "removed  データ\\説明.txt",
    };
    // 9 files, minus 2 removed, plus 1 added, makes 8. These are 1 added, 2 changed, and 8 − 1 − 2
    // = 5 unchanged.
    const std::string counts = " 8 files to " + tree.string() + ": 1 added, 2 changed, 2 removed, 5 unchanged";
    std::vector<std::string> expected_dry = changes, expected_real = changes;
    expected_dry.push_back("dry run, nothing written: would publish" + counts);
    expected_real.push_back("published" + counts);
    // The dry run must predict exactly the change lines the real run prints. Only the last line
    // differs.
    EXPECT_EQ(dry.lines, expected_dry);
    EXPECT_EQ(real.lines, expected_real);

    // And the real run did what it said.
    std::vector<Listed> list = read_list(tree);
    EXPECT_EQ(list.size(), files.size());
    EXPECT_EQ(find_entry(list, "Data\\Engine.dll")->timestamp, bits_2022_01_01_noon);
    EXPECT_EQ(find_entry(list, "Options.ini")->timestamp, bits_2023_01_01_evening);
    // A removed file's object goes with its entry.
    EXPECT_FALSE(fs::exists(object_of("empty.dat")));
}

TEST_F(PublishReportTest, DryRunIntoNoTreeWritesNothing) {
    PublishOutput dry = publish_reporting({"--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.errors;
    EXPECT_FALSE(fs::exists(tree));
    // Into a missing tree every file is added, so the output is one "added" line per file plus the
    // summary.
    EXPECT_EQ(dry.lines.size(), files.size() + 1);
    EXPECT_EQ(dry.lines.back(), "dry run, nothing written: would publish 9 files to " + tree.string() +
                                    ": 9 added, 0 changed, 0 removed, 0 unchanged");
}

TEST_F(PublishReportTest, WarnsOfPatternsThatMatchNothing) {
    PublishOutput output = publish_reporting(
        {"--critical", "Data/*.dll", "--critical", "Data/*.DLL", "--once", "*.ini", "--once", "Config/*"});
    ASSERT_EQ(output.status, 0) << output.errors;
    EXPECT_EQ(output.errors, "packsmith publish: warning: --critical Data/*.DLL matches no file\n"
                             "packsmith publish: warning: --once Config/* matches no file\n");
    EXPECT_EQ(find_entry(read_list(tree), "Data\\Engine.dll")->element, "critical");
}

// -q: the same tree, the warnings, and nothing on stdout.
TEST_F(PublishReportTest, QuietPrintsOnlyWarningsAndErrors) {
    // -q and --quiet are both accepted. Warnings still go to stderr.
    PublishOutput quiet = publish_reporting({"-q", "--zstd", "--critical", "Data/*.DLL"});
    ASSERT_EQ(quiet.status, 0) << quiet.errors;
    EXPECT_EQ(quiet.lines, std::vector<std::string>{});
    EXPECT_EQ(quiet.errors, "packsmith publish: warning: --critical Data/*.DLL matches no file\n");
    EXPECT_EQ(read_list(tree).size(), files.size());
    put("Data/New.dat", "new");
    PublishOutput kept = publish_reporting({"--quiet"});
    ASSERT_EQ(kept.status, 0) << kept.errors;
    EXPECT_EQ(kept.lines, std::vector<std::string>{}) << "not even what the tree kept of the last publish";
    // The second run names no --zstd, yet New.dat gets a zstd object because the tree keeps how it
    // was last published.
    EXPECT_TRUE(fs::exists(tree / "Data/New.dat.zst"));
}

TEST_F(PublishReportTest, TreeIsReadyForAPhpServer) {
    ASSERT_EQ(publish(day_2022_01_01_noon), 0);
    // Both scripts are copied byte for byte from the source tree's server folder.
    for (const char *script : {"download.php", "casefold.php"})
        EXPECT_EQ(read_file(tree / script), read_file(fs::path(SOURCE_DIR "/server") / script)) << script;
    // The stored compressed list is the list.
    ChildOptions to_file;
    to_file.output_file = (dir / "unzipped.xml").string();
    // gzip -dc writes the decompressed list to the captured stdout.
    ASSERT_EQ(run_program({"gzip", "-dc", (tree / "files.xml.gz").string()}, to_file), 0);
    EXPECT_EQ(read_file(dir / "unzipped.xml"), read_file(tree / "files.xml"));

    // An operator's own download.php is replaced, and --no-php leaves the tree's alone.
    write_file(tree / "download.php", "<?php // older\n");
    // With --no-php the operator's download.php is kept. The next publish without it overwrites
    // the file again.
    ASSERT_EQ(publish(day_2022_01_01_noon, {"--no-php"}), 0);
    EXPECT_EQ(read_file(tree / "download.php"), "<?php // older\n");
    ASSERT_EQ(publish(day_2022_01_01_noon), 0);
    EXPECT_EQ(read_file(tree / "download.php"), read_file(fs::path(SOURCE_DIR "/server/download.php")));
    const fs::path bare = dir / "bare";
    // A fresh tree published with --no-php gets neither script.
    ASSERT_EQ(publish(day_2022_01_01_noon, {"--no-php"}, bare), 0);
    EXPECT_FALSE(fs::exists(bare / "download.php"));
    EXPECT_FALSE(fs::exists(bare / "casefold.php"));
}

TEST_F(PublishReportTest, ProgressOnATerminalMovesWithTheBytesOfABigFile) {
    only({});
    // 16 × 1024 × 1024 = 16,777,216 bytes, which prints as 16.8 MB with MB as a million bytes.
    put("Data/Big.pak", random_bytes(16 * 1024 * 1024, 7));
    // script(1) gives publish a terminal, where it shows its progress line.
    const std::string command = std::string(PACKSMITH_PATH) + " publish '" + source.string() + "' '" + tree.string() + "'";
    ChildOptions capture;
    capture.output_file = (dir / "terminal.txt").string();
    // script runs the command under a pseudo-terminal. -e returns the command's exit status, and
    // the typescript goes to /dev/null while the terminal output lands in the capture file.
    ASSERT_EQ(run_program({"script", "-qfec", command, "/dev/null"}, capture), 0);
    std::vector<std::string> shown;
    std::istringstream text(read_file(dir / "terminal.txt"));
    // The progress line is redrawn after a carriage return, so splitting on '\r' gives one string
    // per redraw.
    for (std::string line; std::getline(text, line, '\r');) shown.push_back(line);

    // One file, so a display that counted files would sit at 0% until the end.
    const std::regex within_the_file(R"(^0/1 files, [0-9.]+ of 16\.8 MB \(([1-9][0-9]?)%\), [0-9.]+ MB/s, [0-9]+:[0-9]{2} left)");
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const std::string &line) { return std::regex_search(line, within_the_file); }))
        << read_file(dir / "terminal.txt");
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string &line) {
        // rfind at position 0 is a starts-with test, so the final redraw must begin with the
        // finished count.
        return line.rfind("1/1 files, 16.8 of 16.8 MB (100%)", 0) == 0;
    }));
}

TEST_F(PublishReportTest, ObjectsOfAnUnfinishedPublishAreNotTrusted) {
    ASSERT_EQ(publish(day_2022_01_01_noon), 0);
    // A publish of other bytes stopped after writing this object, and the operator
    // then went back to the files the list describes.
    const fs::path object = object_of("Data\\Engine.dll");
    // The object now holds other bytes and is newer than the list. The publish below must not keep
    // it on the strength of its time.
    write_file(object, bzip2_compress("bytes of a publish that never finished"));
    fs::last_write_time(object, fs::last_write_time(tree / "files.xml") + std::chrono::seconds(1));

    PublishOutput output = publish_reporting();
    ASSERT_EQ(output.status, 0) << output.errors;
    // The source did not change, so all 9 count as unchanged. Still, the object is written back
    // with the file's real bytes, and the entry keeps its first stamp.
    EXPECT_EQ(output.lines.back(), "published 9 files to " + tree.string() + ": 0 added, 0 changed, 0 removed, 9 unchanged");
    EXPECT_EQ(bunzip2(read_file(object)), files.at("Data/Engine.dll"));
    EXPECT_EQ(find_entry(read_list(tree), "Data\\Engine.dll")->timestamp, bits_2022_01_01_noon);
}

// publish --zstd and --deltas: beside the bzip2 objects, the zstd objects and
// patches that newer launchers fetch instead.
class PublishExtrasTest : public PublishReportTest {
protected:
    fs::path zstd_of(const std::string &list_path) const {
        // Object and patch names come from protocol, which also names them for the launchers.
        return tree / protocol::object_name(with_slashes(list_path), protocol::Codec::zstd);
    }
    fs::path patch_of(const std::string &list_path, const std::string &base) const {
        // A patch is named by the file's path and the MD5 of the version it applies to.
        return tree / protocol::patch_name(with_slashes(list_path), md5_hex(base));
    }
    // The files of the tree whose names end in `ending`, relative, in order.
    std::vector<std::string> tree_files_ending(const std::string &ending) const {
        std::vector<std::string> found;
        for (const auto &[relative, content] : tree_contents())
            if (relative.ends_with(ending)) found.push_back(relative);
        return found;
    }
    // What the zstd command makes of `patch` with `base` as the previous version.
    std::string apply_patch(const std::string &base, const fs::path &patch) {
        write_file(dir / "base", base);
        // Removing the old output first means a failed zstd run returns "" rather than an earlier
        // result.
        fs::remove(dir / "patched");
        EXPECT_EQ(run_program({"zstd", "-q", "-d", "--patch-from=" + (dir / "base").string(), patch.string(), "-o",
                               (dir / "patched").string()}),
                  0);
        return fs::exists(dir / "patched") ? read_file(dir / "patched") : "";
    }
    // The line a real run prints for `kind` (with any size), or a dry run's.
    static std::regex extras_line(const std::string &kind, std::size_t files, std::size_t written, std::size_t kept,
                                  std::size_t removed) {
        // kind is used as a regex unescaped. The size is any "N.N KB|MB|GB". For example, ("zstd
        // objects", 9, 9, 0, 0) matches "zstd objects: 9 files, 1.2 MB: 9 written, 0 kept, 0
        // removed".
        return std::regex(kind + ": " + std::to_string(files) + " files, [0-9]+\\.[0-9] (KB|MB|GB): " +
                          std::to_string(written) + " written, " + std::to_string(kept) + " kept, " +
                          std::to_string(removed) + " removed");
    }
    static bool has_line(const PublishOutput &output, const std::regex &line) {
        // regex_match needs the whole line to match, not just a part of it.
        return std::any_of(output.lines.begin(), output.lines.end(),
                           [&](const std::string &printed) { return std::regex_match(printed, line); });
    }
    // Publishes with `options`, which must succeed and print `line`.
    PublishOutput publish_printing(const std::vector<std::string> &options, const std::regex &line) {
        PublishOutput output = publish_reporting(options);
        EXPECT_EQ(output.status, 0) << output.errors;
        // On a miss, the last printed line, or the errors when nothing was printed, shows what
        // publish said instead.
        EXPECT_TRUE(has_line(output, line)) << (output.lines.empty() ? output.errors : output.lines.back());
        return output;
    }
};

TEST_F(PublishExtrasTest, ZstdObjectIsOneFrameOfItsFileWithinTheWindowLaunchersHold) {
    // Beyond the largest window allowed, and worth compressing.
    std::string big;
    // The lines repeat numbers from i × 7919 mod 100003, so the 12 MiB text compresses well yet is
    // not one byte repeated.
    for (std::uint32_t i = 0; big.size() < 12 * 1024 * 1024; ++i)
        big += "entry " + std::to_string(i * 7919u % 100003u) + "\n";
    put("Data/Big.pak", big);
    ASSERT_EQ(publish(day_2022_01_01_noon, {"--zstd"}), 0);

    std::vector<std::string> zstd_objects = {"zstd", "-q", "-t"};
    for (const Listed &entry : read_list(tree)) {
        SCOPED_TRACE(entry.path);
        const std::string frame = read_file(zstd_of(entry.path));
        // The zst attribute carries the zstd object's size in bytes.
        EXPECT_EQ(entry.zst, std::to_string(frame.size()));
        const ZstdFrameFacts facts = zstd_frame_facts(frame);
        EXPECT_TRUE(facts.one_frame);
        EXPECT_EQ(facts.content_size, entry.size);
        EXPECT_LE(facts.window_size, std::uint64_t{1} << protocol::zstd_window_log_max);
        // EXPECT_TRUE on == keeps a failure from printing megabytes of content.
        EXPECT_TRUE(unzstd(frame) == files.at(with_slashes(entry.path)));
        zstd_objects.push_back(zstd_of(entry.path).string());
    }
    // Three argument words plus one object per file, 10 files here with Data/Big.pak.
    EXPECT_EQ(zstd_objects.size(), 3 + files.size());
    EXPECT_EQ(run_program(zstd_objects), 0) << "zstd -t rejects an object";

    // What older launchers read is what a publish without --zstd writes.
    const fs::path plain = dir / "plain";
    ASSERT_EQ(publish(day_2022_01_01_noon, {}, plain), 0);
    // Removing every zst attribute must leave the list a plain publish writes, and the .bz2
    // objects must match byte for byte.
    EXPECT_EQ(std::regex_replace(read_file(tree / "files.xml"), std::regex(" zst=\"[0-9]+\""), ""),
              read_file(plain / "files.xml"));
    for (const auto &[relative, content] : files)
        EXPECT_TRUE(read_file(tree / (relative + ".bz2")) == read_file(plain / (relative + ".bz2"))) << relative;
}

// A big file's zstd-frames object: frames of the file one after another, each
// a whole zstd frame of the next 4 MiB that a launcher decodes on its own. Only
// big files have one; a file that is no longer big loses it.
TEST_F(PublishExtrasTest, FramesObjectsAreFramesOfEachBigFileAlone) {
    // At least 13 MiB and 5 bytes. With the 4 MiB frames named above, that is three full frames
    // and one short one, hence the 4 checked below.
    std::string big;
    for (std::uint32_t i = 0; big.size() < 13 * 1024 * 1024 + 5; ++i)
        big += "entry " + std::to_string(i * 7919u % 100003u) + "\n";
    put("Data/Big.pak", big);
    // Only Data/Big.pak is big enough, so 1 file gets a zstd-frames object.
    publish_printing({"--zstd-frames"}, extras_line("zstd-frames objects", 1, 1, 0, 0));
    const fs::path frames_object = tree / "Data/Big.pak.zsf";
    for (const Listed &entry : read_list(tree)) {
        SCOPED_TRACE(entry.path);
        if (entry.path != "Data\\Big.pak") {
            EXPECT_EQ(entry.zsf, "");
            EXPECT_FALSE(fs::exists(tree / (with_slashes(entry.path) + ".zsf")));
            continue;
        }
        const std::string object = read_file(frames_object);
        EXPECT_EQ(entry.zsf, std::to_string(object.size()));
        std::string content;
        for (const std::string_view frame : zstd_frames_of(object)) {
            const ZstdFrameFacts facts = zstd_frame_facts(frame);
            // Every frame holds zstd_frame_content_max bytes except the last, which holds what
            // remains.
            EXPECT_EQ(facts.content_size, std::min<std::uint64_t>(protocol::zstd_frame_content_max, big.size() - content.size()));
            EXPECT_LE(facts.window_size, std::uint64_t{1} << protocol::zstd_window_log_max);
            content += unzstd(frame);
        }
        EXPECT_TRUE(content == big) << content.size() << " bytes from the frames";
    }
    EXPECT_EQ(zstd_frames_of(read_file(frames_object)).size(), 4u);

    // At 1 MiB the file is no longer big. The publish without flags still reports zstd-frames
    // objects, with 0 files and 1 removed, because the tree's record keeps the option on.
    put("Data/Big.pak", big.substr(0, 1 << 20));
    publish_printing({}, extras_line("zstd-frames objects", 0, 0, 0, 1));
    EXPECT_FALSE(fs::exists(frames_object));
    EXPECT_EQ(find_entry(read_list(tree), "Data\\Big.pak")->zsf, "");
}

TEST_F(PublishExtrasTest, ZstdObjectsFollowTheirFilesFromPublishToPublish) {
    ASSERT_EQ(publish(day_2022_01_01_noon), 0);
    // A plain publish writes no zstd objects.
    EXPECT_TRUE(tree_files_ending(".zst").empty());
    const ino_t engine_object = inode_of(object_of("Data\\Engine.dll"));

    // Asked for later, every file gets one; the bzip2 objects stay as they were.
    publish_printing({"--zstd"}, extras_line("zstd objects", 9, 9, 0, 0));
    // Adding zstd objects later leaves the bzip2 objects in place.
    EXPECT_EQ(inode_of(object_of("Data\\Engine.dll")), engine_object);
    const ino_t engine_zstd = inode_of(zstd_of("Data\\Engine.dll"));

    put("Data/Maps/Town.map", std::string(200000, 'n'));  // same size, new bytes
    remove("Options.ini");
    // 8 files remain. Town.map's object is written, the other 7 are kept, and Options.ini's object
    // is removed.
    publish_printing({"--zstd"}, extras_line("zstd objects", 8, 1, 7, 1));
    EXPECT_EQ(inode_of(zstd_of("Data\\Engine.dll")), engine_zstd) << "an unchanged file's zstd object was written again";
    EXPECT_EQ(unzstd(read_file(zstd_of("Data\\Maps\\Town.map"))), files.at("Data/Maps/Town.map"));
    EXPECT_FALSE(fs::exists(zstd_of("Options.ini")));
    for (const Listed &entry : read_list(tree))
        EXPECT_EQ(entry.zst, std::to_string(fs::file_size(zstd_of(entry.path)))) << entry.path;

    // A publish that says nothing of them keeps them; --no-zstd takes them all
    // away, and the entries no longer announce them.
    publish_printing({}, extras_line("zstd objects", 8, 0, 8, 0));
    publish_printing({"--no-zstd"}, extras_line("zstd objects", 0, 0, 0, 8));
    EXPECT_EQ(tree_files_ending(".zst"), std::vector<std::string>{});
    for (const Listed &entry : read_list(tree)) EXPECT_EQ(entry.zst, "") << entry.path;
}

TEST_F(PublishExtrasTest, PatchTurnsThePreviousVersionIntoTheNewOne) {
    // A first publish has no previous version to patch from, so no patch files exist.
    ASSERT_EQ(publish(day_2022_01_01_noon, {"--deltas"}), 0);
    EXPECT_TRUE(tree_files_ending(".patch").empty());
    const std::string v1 = files.at("Data/Engine.dll");
    std::string v2 = v1;
    // 100 bytes are overwritten at offset 1000, and 13 bytes are appended.
    v2.replace(1000, 100, std::string(100, 'x'));
    v2 += "and a new end";
    put("Data/Engine.dll", v2);
    const std::string options_before = files.at("Options.ini");
    put("Options.ini", "[video]\nwidth=1024\n");

    // Engine.dll and Options.ini changed, so two patches are written.
    publish_printing({"--deltas"}, extras_line("patches", 2, 2, 0, 0));
    const fs::path patch = patch_of("Data\\Engine.dll", v1);
    ASSERT_TRUE(fs::exists(patch));
    // delta is the previous version's MD5, ":", and the patch's size in bytes.
    EXPECT_EQ(find_entry(read_list(tree), "Data\\Engine.dll")->delta,
              md5_hex(v1) + ":" + std::to_string(fs::file_size(patch)));
    EXPECT_TRUE(apply_patch(v1, patch) == v2);
    // Only about 113 bytes changed in a 300,000-byte file, so the patch stays well under 2000
    // bytes.
    EXPECT_LT(fs::file_size(patch), 2000u) << "the patch carries far more than what changed";
    EXPECT_EQ(find_entry(read_list(tree), "Game.exe")->delta, "");
    const fs::path options_patch = patch_of("Options.ini", options_before);
    const ino_t options_patch_inode = inode_of(options_patch);
    const std::string options_delta = find_entry(read_list(tree), "Options.ini")->delta;

    // Changed again: only the patch from the version just before is kept. An
    // unchanged file keeps its patch and its offer.
    const std::string v3 = v2 + " and more";
    put("Data/Engine.dll", v3);
    // Engine.dll gets a new patch from v2 and loses the one from v1. Options.ini's patch is kept:
    // 2 files, 1 written, 1 kept, 1 removed.
    publish_printing({"--deltas"}, extras_line("patches", 2, 1, 1, 1));
    EXPECT_EQ(tree_files_ending(".patch"),
              (std::vector<std::string>{patch_of("Data\\Engine.dll", v2).lexically_relative(tree).string(),
                                        options_patch.lexically_relative(tree).string()}));
    EXPECT_TRUE(apply_patch(v2, patch_of("Data\\Engine.dll", v2)) == v3);
    EXPECT_EQ(inode_of(options_patch), options_patch_inode);
    EXPECT_EQ(find_entry(read_list(tree), "Options.ini")->delta, options_delta);

    // A removed file takes its patch along; with --no-deltas every patch goes.
    remove("Options.ini");
    // Only Engine.dll's patch remains: 1 file, 0 written, 1 kept, 1 removed.
    publish_printing({"--deltas"}, extras_line("patches", 1, 0, 1, 1));
    EXPECT_FALSE(fs::exists(options_patch));
    publish_printing({"--no-deltas"}, extras_line("patches", 0, 0, 0, 1));
    EXPECT_EQ(tree_files_ending(".patch"), std::vector<std::string>{});
    for (const Listed &entry : read_list(tree)) EXPECT_EQ(entry.delta, "") << entry.path;
}

TEST_F(PublishExtrasTest, NoPatchFromAnObjectThatIsNotThePreviousVersion) {
    // The previous version for a patch is read from the previous bzip2 object. Each case spoils
    // that object in one way.
    struct Case {
        const char *why;
        std::function<void(const fs::path &)> spoil;  // done to the previous object
    } cases[] = {
        {"its previous object is missing", [](const fs::path &object) { fs::remove(object); }},
        {"its previous object is no whole bzip2 stream",
         [](const fs::path &object) { write_file(object, read_file(object).substr(0, 100)); }},
        {"its previous object does not hold the previous version",
         [](const fs::path &object) { write_file(object, bzip2_compress("other bytes")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        fs::remove_all(tree);
        // Each case starts from a new tree and the same first Game.exe.
        put("Game.exe", random_bytes(70000, 1));
        ASSERT_EQ(publish(day_2022_01_01_noon, {"--deltas"}), 0);
        c.spoil(object_of("Game.exe"));
        put("Game.exe", random_bytes(70000, 2));
        // The warning's reason is the case's `why`, word for word.
        const std::string warning = std::string("packsmith publish: warning: no patch for Game.exe: ") + c.why + "\n";
        PublishOutput dry = publish_reporting({"--deltas", "--dry-run"});
        EXPECT_EQ(dry.errors, warning);
        // The dry run already gives up the patch, and it warns the same way.
        EXPECT_TRUE(has_line(dry, std::regex("patches: would write 0, keep 0, remove 0")));
        PublishOutput real = publish_reporting({"--deltas"});
        ASSERT_EQ(real.status, 0) << real.errors;
        EXPECT_EQ(real.errors, warning);
        EXPECT_EQ(tree_files_ending(".patch"), std::vector<std::string>{});
        EXPECT_EQ(find_entry(read_list(tree), "Game.exe")->delta, "");
        // Without a patch, the bzip2 object still ends up holding the new Game.exe, even where the
        // spoiled object was missing.
        EXPECT_EQ(bunzip2(read_file(object_of("Game.exe"))), files.at("Game.exe"));
    }
}

// One forgotten flag must not change a tree that players depend on: a publish
// keeps how the tree was published before and says so; each part is turned
// off by a flag of its own. A tree from before the record is read from its list.
TEST_F(PublishExtrasTest, APublishWithoutFlagsKeepsHowTheTreeWasPublished) {
    ASSERT_EQ(publish(day_2022_01_01_noon, {"--zstd", "--deltas", "--static-host"}), 0);
    // The record lists each kept option on its own line after the comment line.
    EXPECT_EQ(read_file(tree / ".packsmith-tree"),
              "# How packsmith last published this tree; a publish without flags does the same.\n"
              "codecs=zstd\ndeltas=yes\nstatic-host=yes\n");
    const std::regex all_kept("as the tree was published before: --zstd --deltas --static-host .*");
    for (const bool record_removed : {false, true}) {
        SCOPED_TRACE(record_removed ? "a tree without the record" : "a tree with the record");
        if (record_removed) fs::remove(tree / ".packsmith-tree");
        const std::string before = files.at("Data/Engine.dll");
        put("Data/Engine.dll", before + "more");
        // With or without the record, zstd objects stay on: Engine.dll's is written and the other
        // 8 are kept.
        const PublishOutput kept = publish_printing({}, extras_line("zstd objects", 9, 1, 8, 0));
        EXPECT_TRUE(has_line(kept, all_kept));
        // On the second pass, the patch written on the first pass is replaced, so 1 is removed.
        EXPECT_TRUE(has_line(kept, extras_line("patches", 1, 1, 0, record_removed ? 1 : 0)));
        EXPECT_TRUE(fs::exists(patch_of("Data\\Engine.dll", before)));
        // batches="none" in the list and no download.php are how static-host shows in the tree.
        EXPECT_NE(read_file(tree / "files.xml").find("batches=\"none\""), std::string::npos);
        EXPECT_FALSE(fs::exists(tree / "download.php"));
    }

    // Each --no- flag turns off only its own part. Deltas stay on, and all 9 zstd objects are
    // removed.
    const PublishOutput off = publish_printing({"--no-zstd", "--no-static-host"}, extras_line("zstd objects", 0, 0, 0, 9));
    EXPECT_TRUE(has_line(off, std::regex("as the tree was published before: --deltas .*")));
    EXPECT_EQ(tree_files_ending(".zst"), std::vector<std::string>{});
    EXPECT_EQ(read_file(tree / "files.xml").find("batches=\"none\""), std::string::npos);
    EXPECT_TRUE(fs::exists(tree / "download.php"));
    const PublishOutput stays_off = publish_reporting({});
    EXPECT_EQ(stays_off.status, 0) << stays_off.errors;
    EXPECT_TRUE(has_line(stays_off, std::regex("as the tree was published before: --deltas .*")));
    // With zstd off and no flag, no zstd objects line is printed at all.
    EXPECT_FALSE(has_line(stays_off, std::regex("zstd objects: .*")));
    EXPECT_EQ(read_file(tree / ".packsmith-tree"),
              "# How packsmith last published this tree; a publish without flags does the same.\ndeltas=yes\n");

    // A flag and its opposite together are a usage error that writes nothing.
    const std::map<std::string, std::string> contents = tree_contents();
    // Conflicting flags fail before anything in the tree changes.
    EXPECT_NE(publish_reporting({"--zstd", "--no-zstd"}).status, 0);
    EXPECT_EQ(tree_contents(), contents);
}

TEST_F(PublishExtrasTest, DryRunTellsWhatTheRealRunWritesKeepsAndRemoves) {
    ASSERT_EQ(publish(day_2022_01_01_noon, {"--zstd", "--deltas"}), 0);
    put("Data/Maps/Town.map", std::string(200000, 'n'));  // same size, new bytes
    put("Data/New.dat", "new");
    remove("データ/説明.txt");
    const std::map<std::string, std::string> before = tree_contents();

    PublishOutput dry = publish_reporting({"--zstd", "--deltas", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.errors;
    ASSERT_GE(dry.lines.size(), 3u);
    EXPECT_EQ(tree_contents(), before) << "a dry run wrote into the tree";
    const std::vector<std::string> dry_tail(dry.lines.end() - 2, dry.lines.end());
    // Town.map and New.dat need zstd objects, 7 are kept, and the removed file's object goes. Only
    // Town.map had a previous version, so only it gets a patch.
    EXPECT_EQ(dry_tail, (std::vector<std::string>{"zstd objects: would write 2, keep 7, remove 1",
                                                  "patches: would write 1, keep 0, remove 0"}));
    PublishOutput real = publish_printing({"--zstd", "--deltas"}, extras_line("zstd objects", 9, 2, 7, 1));
    EXPECT_TRUE(has_line(real, extras_line("patches", 1, 1, 0, 0)));
    ASSERT_GE(real.lines.size(), 3u);
    // The lines of the files themselves are those of a publish without the options.
    EXPECT_EQ(std::vector<std::string>(dry.lines.begin(), dry.lines.end() - 3),
              std::vector<std::string>(real.lines.begin(), real.lines.end() - 3));
}

}  // namespace
