// The three requests a launcher makes of its update server (the list, one object,
// a batch from download.php), asked of every server the project ships:
// `packsmith serve`, server/download.php under a real PHP, and the production
// deployment (server/nginx.conf with php-fpm).
#include "AnyServer.h"
#include "Bzip2Streams.h"
#include "HttpClient.h"
#include "NginxServer.h"
#include "PathCases.h"
#include "TempDir.h"
#include "TestServer.h"
#include "ChildProcess.h"
#include "ZstdFrames.h"

#include "Protocol/Batch.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <iostream>
#include <map>
#include <thread>
#include <memory>

namespace fs = std::filesystem;

namespace {

// True only when the CI variable is exactly "true". Together with the skips below, a missing nginx
// fails the run on CI but merely skips the tests elsewhere.
bool under_ci() {
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// The exact bytes every server must hand back for files.xml. The constructor writes them into the
// tree, and the list test compares the answer with them byte for byte, so a server may not rewrite
// the list in any way.
const std::string list_document =
    "<?xml version=\"1.0\"?>\n<files>\n"
    "  <file path=\"Data\\A.dat\" hash=\"00000000000000000000000000000000\" size=\"1\" timestamp=\"40E5C25000000000\" />\n"
    "</files>\n";

// A tree of objects beside a file that no client may ever get.
class ServedTree {
public:
    // Members are initialised before this body runs, so dir, tree and secret_object are ready
    // here. secret.txt.bz2 goes into dir, the parent of tree, so any name that climbs one level
    // out of the tree would reach it. Each object gets its own second argument to random_bytes,
    // and the tests that look for one file's bytes in an answer count on that.
    ServedTree() {
        add("Data\\A.dat", random_bytes(200000, 1));
        add("Data\\B.dat", random_bytes(1000, 2));
        add("Data\\Sub Dir\\Tëxtures ü.pak", random_bytes(30000, 3));
        add("データ\\説明.txt", "日本語のテキスト\n");
        add("Launcher.exe", random_bytes(5000, 4));
        write_file(tree / "files.xml", list_document);
        write_file(dir / "secret.txt.bz2", secret_object);
    }

    // Keeps the uncompressed bytes under the backslash list path for later comparison, and writes
    // the bzip2 form where object_name puts it. Adding the same path again replaces both the entry
    // and the file.
    void add(const std::string &list_path, const std::string &content) {
        contents[list_path] = content;
        write_file(tree / protocol::object_name(relative(list_path)), bzip2_compress(content));
    }
    // The zstd object beside the bzip2 one, as publish --zstd writes it.
    void add_zstd(const std::string &list_path) {
        // contents.at throws std::out_of_range unless add was called for this path first. The zstd
        // object is made from the same uncompressed bytes as its bzip2 twin.
        write_file(tree / protocol::object_name(relative(list_path), protocol::Codec::zstd), zstd_compress(contents.at(list_path)));
    }
    // The bytes of a stored file of the tree, by its list path.
    std::string stored(const std::string &name) const { return read_file(tree / relative(name)); }

    // Taken by value, so the caller's string is left as it was. For example, "Data\\Sub Dir\\x"
    // becomes "Data/Sub Dir/x".
    static std::string relative(std::string list_path) {
        std::replace(list_path.begin(), list_path.end(), '\\', '/');
        return list_path;
    }

    // Declared before tree, because tree is initialised from it and members are initialised in the
    // order they are declared.
    TempDir dir;
    fs::path tree = dir / "tree";
    std::map<std::string, std::string> contents;  // list path -> uncompressed bytes
    // The bytes that answers are searched for, to show that nothing from outside the tree got into
    // them.
    const std::string secret_object = bzip2_compress("secret outside the tree");
};

// Every TEST_P below runs once for each ServerKind listed in INSTANTIATE_TEST_SUITE_P, each time
// against a new ServedTree and a new server.
class ProtocolTest : public ::testing::TestWithParam<ServerKind> {
protected:
    // served is built before SetUp, so the server starts on a tree that is already filled. Tests
    // that write files afterwards expect the server to see them. An empty reason from unavailable
    // means nginx can run.
    void SetUp() override {
        if (GetParam() == ServerKind::nginx) {
            if (std::string why = NginxServer::unavailable(); !why.empty()) {
                if (under_ci()) FAIL() << why;
                GTEST_SKIP() << why;
            }
        }
        // If the test is skipped, this line is never reached and server_ stays null.
        server_ = std::make_unique<AnyServer>(GetParam(), served.tree);
        base = server_->base_url();
    }
    void TearDown() override {
        // server_ is checked because a skipped SetUp leaves it null. Logs are printed only for
        // nginx and only on failure.
        if (server_ && HasFailure() && GetParam() == ServerKind::nginx)
            std::cerr << "nginx and php-fpm logs:\n" << server_->error_logs();
    }

    HttpAnswer batch(const std::vector<std::string> &names) {
        return http_post(base + "download.php", batch_form_body(names));
    }
    // at() throws for a path that was never added, so a mistyped path is an error rather than a
    // comparison with an empty string.
    const std::string &content(const std::string &list_path) { return served.contents.at(list_path); }

    ServedTree served;
    std::string base;

private:
    std::unique_ptr<AnyServer> server_;
};

TEST_P(ProtocolTest, ListComesWithItsLength) {
    HttpAnswer answer = http_get(base + "files.xml");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, list_document);
    // Besides the body, the answer must declare a length equal to the document's byte size.
    EXPECT_EQ(answer.content_length, static_cast<long long>(list_document.size()));
}

TEST_P(ProtocolTest, ObjectComesByItsEncodedPath) {
    for (const std::string list_path : {"Data\\A.dat", "Data\\Sub Dir\\Tëxtures ü.pak", "データ\\説明.txt"}) {
        SCOPED_TRACE(list_path);
        HttpAnswer answer = http_get(object_url(base, list_path));
        EXPECT_EQ(answer.status, 200);
        // object_url turns the list path into a URL. The answer is the stored bzip2 object,
        // checked after decompressing it.
        EXPECT_EQ(bunzip2(answer.body), content(list_path));
    }
    // The launcher's own executable is fetched with every '/' encoded.
    HttpAnswer answer = http_get(base + "Data%2FA.dat.bz2");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(bunzip2(answer.body), content("Data\\A.dat"));
}

TEST_P(ProtocolTest, BatchSendsObjectsBackToBackInOrder) {
    // The order differs from the order in which the tree was filled, so the answer must follow the
    // request, not the tree or the map.
    const std::vector<std::string> order = {"Data\\B.dat", "データ\\説明.txt", "Data\\A.dat",
                                            "Data\\Sub Dir\\Tëxtures ü.pak", "Launcher.exe"};
    std::vector<std::string> names;
    for (const std::string &path : order) names.push_back(path + ".bz2");

    HttpAnswer answer = batch(names);
    ASSERT_EQ(answer.status, 200);
    BatchAnswerReader reader(answer.body);
    // The batch answer is its objects back to back. next_stream yields one of them at a time, and
    // at_end shows that no bytes follow the last one.
    for (const std::string &path : order) EXPECT_EQ(reader.next_stream(), content(path)) << path;
    EXPECT_TRUE(reader.at_end());
}

TEST_P(ProtocolTest, AnswerEndsAtTheFirstMissingObject) {
    // B.dat exists but comes after the first missing name, so it must not be sent, and the second
    // missing name must not be reported either.
    HttpAnswer answer = batch({"Data\\A.dat.bz2", "Data\\Gone Ü.dat.bz2", "Data\\B.dat.bz2", "Gone too.bz2"});
    ASSERT_EQ(answer.status, 200);
    BatchAnswerReader reader(answer.body);
    EXPECT_EQ(reader.next_stream(), content("Data\\A.dat"));
    EXPECT_TRUE(reader.next_text_is("Missing Data\\Gone Ü.dat.bz2"));
    EXPECT_TRUE(reader.at_end()) << "bytes after the missing object's name";
}

TEST_P(ProtocolTest, OnlyObjectsAreServedByBatch) {
    // The script is written into the tree so that it could be found if names were not limited to
    // objects.
    write_file(served.tree / "config.php", "<?php $password = 'secret';\n");
    for (const std::string name : {"config.php", "download.php", "casefold.php", "files.xml", "Data", "Data\\A.dat"}) {
        SCOPED_TRACE(name);
        HttpAnswer answer = batch({name, "Data\\A.dat.bz2"});
        EXPECT_EQ(answer.status, 200);
        // Comparing the whole body shows two things: the answer stops at the first name, and
        // Data\A.dat.bz2 after it is never sent. None of these names is a .bz2 object name; they
        // include a folder and a list path without its suffix.
        EXPECT_EQ(answer.body, "Missing " + name);
    }
}

TEST_P(ProtocolTest, SharedPathCases) {
    // Every safe case exists, so an unsafe one is "Missing" because of the rule,
    // not because a careless reading of it found nothing.
    for (const path_cases::PathCase &c : path_cases::cases) {
        // Safe cases are added after SetUp, so the running server must find files that were
        // written later.
        if (c.safe) served.add(std::string(c.path), "content of " + std::string(c.path));
    }
    for (const path_cases::PathCase &c : path_cases::cases) {
        const std::string name = std::string(c.path) + ".bz2";
        SCOPED_TRACE(testing::PrintToString(name));
        if (!c.safe) {
            // A "*" ends a name on the way.
            HttpAnswer answer = batch({name});
            EXPECT_EQ(answer.status, 200);
            // find gives npos for a name without '*', and substr(0, npos) keeps the whole name. So
            // "a*b.bz2" expects "Missing a", while a name without '*' expects "Missing " followed
            // by the whole name.
            EXPECT_EQ(answer.body, "Missing " + name.substr(0, name.find('*')));
            continue;
        }
        EXPECT_EQ(bunzip2(batch({name}).body), content(std::string(c.path)));
        // An empty other_case means the case has no second spelling to try.
        if (!c.other_case.empty()) {
            EXPECT_EQ(bunzip2(batch({std::string(c.other_case) + ".bz2"}).body), content(std::string(c.path)))
                << "asked as " << c.other_case;
        }
    }
}

TEST_P(ProtocolTest, NamesInOtherLetterCaseAreAllFound) {
    // The third name uses '/' as its separator and other letter case at once. All three must still
    // come back in the order they were asked for.
    const std::vector<std::string> names = {"DATA\\b.DAT.bz2", "data\\SUB DIR\\tËxtures Ü.PAK.bz2", "data/a.dat.bz2"};
    HttpAnswer answer = batch(names);
    ASSERT_EQ(answer.status, 200);
    BatchAnswerReader reader(answer.body);
    EXPECT_EQ(reader.next_stream(), content("Data\\B.dat"));
    EXPECT_EQ(reader.next_stream(), content("Data\\Sub Dir\\Tëxtures ü.pak"));
    EXPECT_EQ(reader.next_stream(), content("Data\\A.dat"));
    EXPECT_TRUE(reader.at_end());
}

// A 5 MB object named a thousand times in one small batch (in other letter
// case and with either separator too) goes out once, at its first place.
TEST_P(ProtocolTest, ANameAskedAgainInOneBatchIsSentOnce) {
    served.add("Data\\Big.pak", random_bytes(5 * 1024 * 1024, 11));
    std::vector<std::string> names = {"Data\\B.dat.bz2"};
    // Spread by i % 3: 334 names spelled exactly, and 333 each in two other spellings with other
    // letter case and separator.
    for (int i = 0; i < 1000; ++i) names.push_back(i % 3 == 0 ? "Data\\Big.pak.bz2" : i % 3 == 1 ? "DATA/big.PAK.bz2" : "data\\BIG.pak.bz2");
    names.push_back("Data\\A.dat.bz2");
    const std::string body = batch_form_body(names);
    // batch_form_body compresses the list, so a thousand repeats of one name stay small.
    EXPECT_LT(body.size(), 400u) << "the batch itself is small";
    HttpAnswer answer = batch(names);
    ASSERT_EQ(answer.status, 200);
    // The bzip2 form of 5 MiB of random bytes is a little over 5 MiB. A second copy would pass 10
    // MiB, so staying under 6 MiB shows the big object went out once.
    EXPECT_LT(answer.body.size(), 6u * 1024 * 1024);
    BatchAnswerReader reader(answer.body);
    EXPECT_EQ(reader.next_stream(), content("Data\\B.dat"));
    EXPECT_EQ(reader.next_stream(), content("Data\\Big.pak"));
    EXPECT_EQ(reader.next_stream(), content("Data\\A.dat"));
    EXPECT_TRUE(reader.at_end());
}

// Every server reads a form field given twice the same way: at its last place.
TEST_P(ProtocolTest, ANameListGivenTwiceCountsAtItsLastPlace) {
    const std::string first = batch_form_body({"Data\\A.dat.bz2"});
    const std::string last = batch_form_body({"Data\\B.dat.bz2"});
    // The form carries the files field twice, first naming A and then naming B. Only B may come
    // back.
    HttpAnswer answer = http_post(base + "download.php", first + "&" + last);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(bunzip2(answer.body), content("Data\\B.dat"));
}

TEST_P(ProtocolTest, HundredThousandMissingNamesAreAnsweredAtOnce) {
    std::vector<std::string> names;
    for (int i = 0; i < 100000; ++i) names.push_back("Data\\Gone " + std::to_string(i) + ".dat.bz2");
    HttpAnswer answer = batch(names);
    EXPECT_EQ(answer.status, 200);
    // Only the first of the 100000 names is reported. The answer stops there instead of checking
    // the rest.
    EXPECT_EQ(answer.body, "Missing Data\\Gone 0.dat.bz2");
}

TEST_P(ProtocolTest, BatchNameDifferingInLetterCaseFindsTheObject) {
    HttpAnswer answer = batch({"data\\a.DAT.bz2"});
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(bunzip2(answer.body), content("Data\\A.dat"));
}

TEST_P(ProtocolTest, NamesLeavingTheTreeGetNothingFromOutside) {
    // The first three climb out with '\' or '/'. The last is the absolute path of the file outside
    // the tree.
    const std::string names[] = {
        "..\\secret.txt.bz2",
        "Data\\..\\..\\secret.txt.bz2",
        "../secret.txt.bz2",
        (served.dir / "secret.txt.bz2").string(),
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        HttpAnswer answer = batch({name});
        // A server may refuse with an error status or answer "Missing" for the name. Either way,
        // the next check holds: no secret bytes.
        EXPECT_TRUE(answer.status >= 400 || answer.body == "Missing " + name) << answer.status << " " << answer.body;
        EXPECT_EQ(answer.body.find(served.secret_object), std::string::npos);
    }
    HttpOptions as_written;
    as_written.path_as_is = true;
    // The same climbs, sent by GET with plain and percent-encoded dots. Each must end in a 4xx or
    // 5xx status.
    for (const std::string path : {"../secret.txt.bz2", "%2E%2E/secret.txt.bz2", "Data/%2E%2E/%2E%2E/secret.txt.bz2"}) {
        SCOPED_TRACE(path);
        HttpAnswer answer = http_get(base + path, as_written);
        EXPECT_GE(answer.status, 400);
        EXPECT_EQ(answer.body.find(served.secret_object), std::string::npos);
    }
}

// A Range is answered by RFC 9110: what lies outside the object is 416, and a
// set of ranges never has a byte sent twice: packsmith serve sends ranges that
// overlap as one and the object whole for ranges apart; nginx (max_ranges 1)
// sends the object whole for any set.
TEST_P(ProtocolTest, ASetOfRangesNeverSendsAByteTwice) {
    if (GetParam() == ServerKind::php) GTEST_SKIP() << "php -S sends files whole: PHP's development server, which no deployment uses";
    // An empty object, for the Range check at the end of this test.
    write_file(served.tree / "Data/empty.pak.bz2", "");
    // The stored compressed object, about 200000 bytes. end is the index of its last byte.
    const std::string object = served.stored("Data\\A.dat.bz2");
    const std::string size = std::to_string(object.size());
    const std::string url = base + "Data/A.dat.bz2";
    const std::size_t end = object.size() - 1;
    // Builds a Content-Range value. For example, range(0, 99) gives "bytes 0-99/" followed by the
    // object's size.
    auto range = [&](std::size_t first, std::size_t last) {
        return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + size;
    };
    // For nginx, any case marked as a set is expected to come back whole with 200, not as that
    // case's status.
    const bool sets_whole = GetParam() == ServerKind::nginx;
    // A Range header, with the status, Content-Range and body expected for it, and whether the
    // case is a set of ranges.
    struct Case {
        std::string range;
        long status;
        std::string content_range;
        std::string body;
        bool set;
    } cases[] = {
        {"bytes=99999999-", 416, "bytes */" + size, "", false},
        {"bytes=" + size + "-", 416, "bytes */" + size, "", false},
        {"bytes=" + std::to_string(end - 9) + "-99999999", 206, range(end - 9, end), object.substr(end - 9), false},
        {"bytes=-10", 206, range(end - 9, end), object.substr(end - 9), false},
        {"bytes=-99999999", 206, range(0, end), object, false},
        {"bytes=0-99,0-99", 206, range(0, 99), object.substr(0, 100), true},
        {"bytes=0-99,50-149", 206, range(0, 149), object.substr(0, 150), true},
        {"bytes=100-199,0-99", 206, range(0, 199), object.substr(0, 200), true},
        {"bytes=0-,99999999-", 206, range(0, end), object, false},  // one range lies in the object
        {"bytes=0-9,100-109", 200, "", object, true},
        {"bytes=0-0,2-2,4-4,6-6,8-8,10-10,12-12,14-14,16-16", 200, "", object, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.range);
        HttpOptions options;
        options.headers = {"Range: " + c.range};
        const HttpAnswer answer = http_get(url, options);
        const bool whole = c.set && sets_whole;
        // Examples of the cases: "-10" is the last ten bytes, end-9 to end. "-99999999" is longer
        // than the object, so it covers 0 to end. "0-99,50-149" overlaps and merges to 0-149, 150
        // bytes. "100-199,0-99" joins to 0-199. "0-9,100-109" lie apart, so the object comes
        // whole.
        EXPECT_EQ(answer.status, whole ? 200 : c.status);
        if (answer.status == 416) {
            EXPECT_EQ(header_value(answer, "Content-Range"), c.content_range);
            // Looks for the object's first 16 bytes, so that a 416 answer carries nothing of the
            // object.
            EXPECT_EQ(answer.body.find(object.substr(0, 16)), std::string::npos) << "nothing of the object";
            continue;
        }
        if (answer.status == 206) EXPECT_EQ(header_value(answer, "Content-Range"), c.content_range);
        const std::string &body = whole ? object : c.body;
        EXPECT_EQ(answer.body.size(), body.size());
        // The sizes were compared just above, so a mismatch here is reported without printing the
        // bodies.
        EXPECT_TRUE(answer.body == body);
    }
    HttpOptions options;
    options.headers = {"Range: bytes=0-"};
    const HttpAnswer empty = http_get(base + "Data/empty.pak.bz2", options);
    EXPECT_TRUE(empty.body.empty() || empty.status == 416);
    if (GetParam() == ServerKind::packsmith) {
        EXPECT_EQ(empty.status, 416) << "no range lies in an empty file";
        EXPECT_EQ(header_value(empty, "Content-Range"), "bytes */0");
    }
}

// A tree holds what publish wrote and sometimes more (a key made in the wrong
// folder, an operator's notes, a checkout, a link): servers hand out the
// tree's own kinds of file and nothing else.
TEST_P(ProtocolTest, OnlyTheTreesOwnKindsOfFileAreServed) {
    if (GetParam() == ServerKind::php)
        GTEST_SKIP() << "php -S hands out a folder's files itself: PHP's development server, which no deployment uses";
    const std::string secret = "untrusted comment: minisign encrypted secret key\nRWRTY0Iy...\n";
    write_file(served.tree / "minisign.key", secret);
    write_file(served.tree / "notes.txt", secret);
    write_file(served.tree / ".git/config", secret);
    write_file(served.tree / ".packsmith-tree", "signed-by=secret\n");  // how publish wrote the tree
    write_file(served.tree / "Data/notes.bz2.txt", secret);
    // A link inside the tree that leads to the file outside it.
    fs::create_symlink(served.dir / "secret.txt.bz2", served.tree / "Data/outside.dat.bz2");
    write_file(served.tree / "files.xml.minisig", "untrusted comment: signature\n");
    for (const std::string path :
         {"minisign.key", "notes.txt", ".git/config", ".packsmith-tree", "Data/notes.bz2.txt", "Data/outside.dat.bz2"}) {
        SCOPED_TRACE(path);
        HttpAnswer answer = http_get(base + path);
        // Every path listed must be refused. The bodies are also searched for the text "secret"
        // that the written files contain.
        EXPECT_GE(answer.status, 400);
        EXPECT_EQ(answer.body.find("secret"), std::string::npos);
    }
    // The signature and the objects are still served, so the refusal is not applied to everything.
    EXPECT_EQ(http_get(base + "files.xml.minisig").status, 200);
    EXPECT_EQ(http_get(base + "Data/A.dat.bz2").status, 200);
}

TEST_P(ProtocolTest, BatchAskingForZstdGetsZstdObjectsWhereThereAreAny) {
    served.add_zstd("Data\\A.dat");
    served.add_zstd("データ\\説明.txt");
    // Neither a folder nor a name outside the tree stands for a zstd object.
    fs::create_directories(served.tree / "Data/B.dat.zst");
    write_file(served.dir / "Launcher.exe.zst", "outside");
    fs::create_symlink(served.dir / "Launcher.exe.zst", served.tree / "Launcher.exe.zst");

    const std::vector<std::string> paths = {"Data\\B.dat", "データ\\説明.txt", "Data\\A.dat", "Launcher.exe"};
    std::vector<std::string> names;
    std::string joined, as_bzip2, as_zstd;
    for (const std::string &path : paths) {
        names.push_back(protocol::object_name(path));
        // Names are joined with '*', the separator that batch_body takes.
        joined += (joined.empty() ? "" : "*") + names.back();
        // Both expected answers are the stored files back to back, so servers must send the
        // objects unchanged.
        as_bzip2 += served.stored(protocol::object_name(path));
        const bool has_zstd = path == "Data\\A.dat" || path == "データ\\説明.txt";
        // Where no zstd object exists, the bzip2 object is expected even when zstd is asked for.
        as_zstd += served.stored(protocol::object_name(path, has_zstd ? protocol::Codec::zstd : protocol::Codec::bzip2));
    }
    const std::string as_launchers_always_asked = batch_form_body(names);
    struct Case {
        const char *why;
        std::string body;
        const std::string &answer;
    } cases[] = {
        {"asking for zstd", protocol::batch_body(joined, protocol::CodecSet{protocol::Codec::zstd}), as_zstd},
        {"the field first", "zstd=1&" + as_launchers_always_asked, as_zstd},
        {"not asking", protocol::batch_body(joined), as_bzip2},
        {"as launchers always asked", as_launchers_always_asked, as_bzip2},
        {"another value", as_launchers_always_asked + "&zstd=0", as_bzip2},
        // A field given twice counts at its last place, as PHP reads a form.
        {"asked for at the last place", "zstd=0&" + as_launchers_always_asked + "&zstd=1", as_zstd},
        {"taken back at the last place", "zstd=1&" + as_launchers_always_asked + "&zstd=0", as_bzip2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        HttpAnswer answer = http_post(base + "download.php", c.body);
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(answer.body == c.answer) << answer.body.size() << " bytes, not " << c.answer.size();
    }
    // Makes sure the two expected answers differ, so the zstd cases really tell the codecs apart.
    EXPECT_NE(as_zstd, as_bzip2);

    // Names are found ignoring letter case, and the first one with neither object ends the answer.
    const std::string names_in_other_case = "data\\a.DAT.bz2*DATA\\b.dat.bz2*Data\\Gone.dat.bz2*Launcher.exe.bz2";
    HttpAnswer answer = http_post(base + "download.php", protocol::batch_body(names_in_other_case, protocol::CodecSet{protocol::Codec::zstd}));
    EXPECT_EQ(answer.status, 200);
    // A has a zstd object; B has only bzip2. The missing name ends the answer, so Launcher.exe is
    // never sent.
    EXPECT_TRUE(answer.body == served.stored("Data\\A.dat.zst") + served.stored("Data\\B.dat.bz2") +
                                   "Missing Data\\Gone.dat.bz2");
    // Checks that the stored zstd object really holds A's content.
    EXPECT_EQ(unzstd(served.stored("Data\\A.dat.zst")), content("Data\\A.dat"));
}

TEST_P(ProtocolTest, ObjectsInEveryCodecAndPatchesComeByTheirEncodedPaths) {
    const std::string path = "Data\\Sub Dir\\Tëxtures ü.pak";
    const std::string base_md5 = md5_hex("the version before");
    // A server sends objects and patches as they are: any bytes stand for them here.
    std::vector<std::pair<std::string, std::string>> files;
    for (const protocol::CodecRow &row : protocol::codec_table) {
        if (!protocol::is_extra(row.codec)) continue;
        // Each extra codec gets 20000 bytes of its own. The second argument starts at 8, apart
        // from the 7 used for the patch.
        files.emplace_back(protocol::object_address(base, path, row.codec), random_bytes(20000, 8 + files.size()));
        write_file(served.tree / (ServedTree::relative(path) + std::string(row.suffix)), files.back().second);
    }
    files.emplace_back(protocol::patch_address(base, path, base_md5), random_bytes(20000, 7));
    // The patch's name depends on the md5 of the version before, on disk and in its address alike.
    write_file(served.tree / protocol::patch_name(ServedTree::relative(path), base_md5), files.back().second);
    // php -S serves files whole; production serves them through nginx.
    const bool ranges = GetParam() != ServerKind::php;
    for (const auto &[url, bytes] : files) {
        SCOPED_TRACE(url);
        HttpAnswer whole = http_get(url);
        EXPECT_EQ(whole.status, 200);
        EXPECT_TRUE(whole.body == bytes) << whole.body.size() << " bytes";
        if (!ranges) continue;
        HttpOptions resume;
        resume.headers = {"Range: bytes=1000-"};
        // Resuming at byte 1000 of a 20000-byte file must give 206 and the last 19000 bytes.
        HttpAnswer rest = http_get(url, resume);
        EXPECT_EQ(rest.status, 206);
        EXPECT_TRUE(rest.body == bytes.substr(1000)) << rest.body.size() << " bytes";
    }
}

TEST_P(ProtocolTest, NameListBeyondTheLimitIsRefused) {
    // 17 MiB of names in a few kilobytes of bzip2.
    HttpAnswer answer = batch({std::string(17 * 1024 * 1024, 'a')});
    EXPECT_EQ(answer.status, 413);
}

TEST_P(ProtocolTest, BatchWithoutNameListIsRefused) {
    // The first request has no files field. The second has one that decodes to "not bzip2", which
    // does not decompress.
    EXPECT_EQ(http_post(base + "download.php", "other=1").status, 400);
    EXPECT_EQ(http_post(base + "download.php", "files=not%20bzip2").status, 400);
}

// Every ProtocolTest case runs for each of the three kinds, and name_of gives each kind its name
// in the test names.
INSTANTIATE_TEST_SUITE_P(Servers, ProtocolTest, ::testing::Values(ServerKind::packsmith, ServerKind::php, ServerKind::nginx),
                         [](const ::testing::TestParamInfo<ServerKind> &info) { return name_of(info.param); });

// What only `packsmith serve` promises: its request log and serving several
// clients at once.
class PackSmithServeTest : public ::testing::Test {
protected:
    ServedTree served;
};

TEST_F(PackSmithServeTest, LogsOneLinePerRequest) {
    // Unlike ProtocolTest, this starts the packsmith server directly on the tree.
    TestServer server(served.tree);
    http_get(server.base_url() + "files.xml");
    http_post(server.base_url() + "download.php",
              batch_form_body({"Data\\A.dat.bz2", "Data\\Gone.dat.bz2", "Data\\B.dat.bz2"}));
    http_get(object_url(server.base_url(), "Data\\Sub Dir\\Tëxtures ü.pak"));
    http_get(server.base_url() + "Data/Gone.dat.bz2");
    // One line per request, in order: method, decoded path, status. The batch logs names=3, all
    // the names it was sent, even though its answer stopped at the missing second name.
    EXPECT_EQ(server.log_lines(), (std::vector<std::string>{
                                      "GET /files.xml 200",
                                      "POST /download.php 200 names=3",
                                      "GET /Data/Sub Dir/Tëxtures ü.pak.bz2 200",
                                      "GET /Data/Gone.dat.bz2 404",
                                  }));
}

TEST_F(PackSmithServeTest, AnswersAnotherClientWhileOneIsReceiving) {
    // Far more than the sockets can buffer: the big answer stays in flight until
    // its client reads on. Only the server's bytes matter, so they need not be bzip2.
    const std::string big(40 * 1024 * 1024, 'x');
    // The bytes are written under a .bz2 name without being compressed.
    write_file(served.tree / "big.bin.bz2", big);
    TestServer server(served.tree);

    HttpAnswer list;
    HttpOptions meanwhile;
    // The list is fetched from inside the callback, while the big answer is still being received.
    // It must complete with the right list before the big answer ends.
    meanwhile.on_first_bytes = [&] { list = http_get(server.base_url() + "files.xml"); };
    HttpAnswer big_answer = http_get(server.base_url() + "big.bin.bz2", meanwhile);
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body, list_document);
    // The big answer must also arrive whole after the other client has been served.
    EXPECT_EQ(big_answer.body.size(), big.size());
}

// What only the production deployment promises: batch answers streamed, the
// compressed list for clients that accept it, nothing but objects and the list.
class NginxDeploymentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fails on CI and skips elsewhere when nginx cannot run, as in ProtocolTest.
        if (std::string why = NginxServer::unavailable(); !why.empty()) {
            if (under_ci()) FAIL() << why;
            GTEST_SKIP() << why;
        }
        server = std::make_unique<NginxServer>(served.tree);
    }
    void TearDown() override {
        if (server && HasFailure()) std::cerr << "nginx and php-fpm logs:\n" << server->error_logs();
    }

    // GET with curl's own options, answering the status; the body lands in `body`.
    int curl_get(const std::string &path, const std::vector<std::string> &options = {}) {
        // Old files are removed first, so a call in which curl writes nothing cannot return the
        // previous call's body or status.
        const fs::path out = served.dir / "curl-body", status = served.dir / "curl-status";
        fs::remove(out);
        fs::remove(status);
        // -o writes the body to a file, and -w prints the status code, which goes to the status
        // file through output_file. stoi throws if that file is empty.
        std::vector<std::string> argv = {"curl", "-s", "-o", out.string(), "-w", "%{http_code}"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(server->base_url() + path);
        ChildOptions to_file;
        to_file.output_file = status.string();
        EXPECT_EQ(run_program(argv, to_file), 0);
        body = fs::exists(out) ? read_file(out) : "";
        return std::stoi(read_file(status));
    }

    ServedTree served;
    std::unique_ptr<NginxServer> server;
    std::string body;
};

TEST_F(NginxDeploymentTest, BatchAnswersAreStreamedNotStoredInTemporaryFiles) {
    // Far more than nginx's buffers hold. While the client waits, a buffering
    // nginx would go on reading from php-fpm into a temporary file.
    const std::string big = random_bytes(8 * 1024 * 1024, 9);
    served.add("Data\\Big.pak", big);
    HttpOptions slow_client;
    // Pausing on the first bytes keeps the client from reading while nginx still has more to pass
    // on.
    slow_client.on_first_bytes = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };
    HttpAnswer answer = http_post(server->base_url() + "download.php",
                                  batch_form_body({"Data\\Big.pak.bz2", "Data\\A.dat.bz2"}), slow_client);
    ASSERT_EQ(answer.status, 200);
    BatchAnswerReader reader(answer.body);
    EXPECT_EQ(reader.next_stream(), big);
    EXPECT_EQ(reader.next_stream(), served.contents.at("Data\\A.dat"));
    // Both objects must arrive in order, and nginx must not have written the answer to a temporary
    // file on the way.
    EXPECT_FALSE(server->buffered_an_answer_to_disk());
}

TEST_F(NginxDeploymentTest, CompressedListGoesOnlyToClientsThatAskForIt) {
    const std::string list = read_file(served.tree / "files.xml");
    // These bytes are not real gzip. Without --compressed, curl hands the body over as it arrived.
    const std::string stored = "stored gzip bytes";  // nginx sends the file as it is
    write_file(served.tree / "files.xml.gz", stored);
    // Without an Accept-Encoding header, the plain list must come back.
    EXPECT_EQ(curl_get("files.xml"), 200);
    EXPECT_EQ(body, list);
    EXPECT_EQ(curl_get("files.xml", {"-H", "Accept-Encoding: gzip"}), 200);
    EXPECT_EQ(body, stored);
}

TEST_F(NginxDeploymentTest, ScriptsAndHiddenFilesAreNeverShown) {
    write_file(served.tree / "Data/.A.dat.bz2.partial", "half an object");
    // A script that exists, a name that does not exist, a hidden partial object and a partial
    // list: each must give 404, showing neither PHP source nor partial bytes.
    for (const std::string path : {"casefold.php", "download.php.bz2", "Data/.A.dat.bz2.partial", "files.xml.partial"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(curl_get(path), 404);
        EXPECT_EQ(body.find("<?php"), std::string::npos);
        EXPECT_EQ(body.find("half an object"), std::string::npos);
    }
    // A real object is still served, so the 404 answers come from the rules and not from a broken
    // server.
    EXPECT_EQ(curl_get("Data/A.dat.bz2"), 200);
    EXPECT_EQ(bunzip2(body), served.contents.at("Data\\A.dat"));
}

// A tree published for a host without PHP still carries what newer launchers
// fetch by GET, and any static web server hands it out.
TEST(StaticHostTest, ServesZstdObjectsAndPatches) {
    if (std::string why = NginxServer::unavailable(); !why.empty()) {
        if (under_ci()) FAIL() << why;
        GTEST_SKIP() << why;
    }
    TempDir dir;
    const fs::path source = dir / "client", tree = dir / "tree";
    // after is before with bytes added. The second publish therefore has an earlier version to
    // make a delta from.
    const std::string before = random_bytes(50000, 1), after = before + "and more";
    const std::vector<std::string> publish = {PACKSMITH_PATH, "publish", source.string(), tree.string(),
                                              "--static-host", "--zstd", "--deltas"};
    write_file(source / "Data/Game.pak", before);
    ASSERT_EQ(run_program(publish), 0);
    write_file(source / "Data/Game.pak", after);
    ASSERT_EQ(run_program(publish), 0);

    pugi::xml_document list;
    ASSERT_TRUE(list.load_file((tree / "files.xml").c_str()));
    // The list's root element must mark the tree as having no batches, and the tree must have no
    // download.php.
    EXPECT_STREQ(list.document_element().attribute("batches").value(), "none");
    const pugi::xml_node entry = list.document_element().first_child();
    // The delta attribute is the md5 of the earlier version, a colon, and the patch file's size.
    // For example, an md5 h with a 1234-byte patch gives "h:1234".
    EXPECT_EQ(entry.attribute("delta").value(), md5_hex(before) + ":" + std::to_string(fs::file_size(
                                                    tree / protocol::patch_name("Data/Game.pak", md5_hex(before)))));
    EXPECT_FALSE(fs::exists(tree / "download.php"));

    NginxServer server(tree, NginxServer::Kind::Static);
    const std::string zstd_object = http_get(protocol::object_address(server.base_url(), "Data\\Game.pak", protocol::Codec::zstd)).body;
    // The list's zst attribute must equal the size of the zstd object served. That object must
    // decode to the newest content.
    EXPECT_EQ(std::to_string(zstd_object.size()), entry.attribute("zst").value());
    EXPECT_TRUE(unzstd(zstd_object) == after);
    const HttpAnswer patch = http_get(protocol::patch_address(server.base_url(), "Data\\Game.pak", md5_hex(before)));
    EXPECT_EQ(patch.status, 200);
    // The patch comes back exactly as it was stored.
    EXPECT_TRUE(patch.body == read_file(tree / protocol::patch_name("Data/Game.pak", md5_hex(before))));
}

}  // namespace
