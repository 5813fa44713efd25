// Object names and addresses, the batch body and the "Missing" answer.
#include "Protocol/Batch.h"

#include <bzlib.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

namespace {

// Decompresses into a buffer of exactly room bytes. On success, size is set to the bytes produced
// and the string is cut to that length. A room that is too small makes the call fail the
// expectation.
std::string bunzip2_whole(const std::string &compressed, std::size_t room) {
    std::string out(room, '\0');
    auto size = static_cast<unsigned int>(room);
    int result = BZ2_bzBuffToBuffDecompress(out.data(), &size, const_cast<char *>(compressed.data()),
                                            static_cast<unsigned int>(compressed.size()), 0, 0);
    EXPECT_EQ(result, BZ_OK);
    out.resize(size);
    return out;
}

// libcurl and percent_encode both escape every byte value from 0 to 255, and the two must agree.
// The literal case shows -._~ and alphanumerics kept, while space, slash and percent are escaped.
TEST(BatchTest, PercentEncodingIsLibcurlsOnEveryByte) {
    std::string every_byte;
    for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);
    char *escaped = curl_easy_escape(nullptr, every_byte.data(), static_cast<int>(every_byte.size()));
    ASSERT_NE(escaped, nullptr);
    EXPECT_EQ(protocol::percent_encode(every_byte), std::string(escaped));
    curl_free(escaped);
    EXPECT_EQ(protocol::percent_encode("a-Z_0.9~ /%"), "a-Z_0.9~%20%2F%25");
}

TEST(BatchTest, ObjectsAreThePathPlusBz2) {
    // The object name is the list path plus ".bz2". The address turns backslashes into slashes and
    // keeps them as separators, and it escapes each other byte, so ä becomes its two UTF-8 bytes.
    EXPECT_EQ(protocol::object_name("Data\\Sub Dir\\Textures.pak"), "Data\\Sub Dir\\Textures.pak.bz2");
    EXPECT_EQ(protocol::object_address("http://updates.example/game/", "Data\\Sub Dir\\Textures.pak"),
              "http://updates.example/game/Data/Sub%20Dir/Textures.pak.bz2");
    EXPECT_EQ(protocol::object_address("https://h/", "Dätä/100%.txt"), "https://h/D%C3%A4t%C3%A4/100%25.txt.bz2");
    // A name must end in ".bz2"; a name with a further suffix, or "bz2" alone, is not an object
    // name.
    EXPECT_TRUE(protocol::is_object_name("Data\\A.dat.bz2"));
    EXPECT_FALSE(protocol::is_object_name("download.php"));
    EXPECT_FALSE(protocol::is_object_name("Data\\A.dat.bz2.php"));
    EXPECT_FALSE(protocol::is_object_name("bz2"));
}

TEST(BatchTest, ZstdObjectsAndPatchesAreAddressedLikeObjects) {
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string made, expected;
    } cases[] = {
        {protocol::object_name("Data\\Sub Dir\\Textures.pak", protocol::Codec::zstd), "Data\\Sub Dir\\Textures.pak.zst"},
        {protocol::object_address("http://updates.example/game/", "Data\\Sub Dir\\Textures.pak", protocol::Codec::zstd),
         "http://updates.example/game/Data/Sub%20Dir/Textures.pak.zst"},
        {protocol::object_address("https://h/a%2Fb/", "Dätä/100%.txt", protocol::Codec::zstd), "https://h/a/b/D%C3%A4t%C3%A4/100%25.txt.zst"},
        {protocol::patch_name("Data\\Sub Dir\\Textures.pak", md5), "Data\\Sub Dir\\Textures.pak." + md5 + ".patch"},
        {protocol::patch_address("http://updates.example/game/", "Data\\Sub Dir\\Textures.pak", md5),
         "http://updates.example/game/Data/Sub%20Dir/Textures.pak." + md5 + ".patch"},
        {protocol::patch_address("https://h/", "Dätä/100%.txt", md5), "https://h/D%C3%A4t%C3%A4/100%25.txt." + md5 + ".patch"},
    };
    // The third case expects the base's "%2F" to come out as a plain slash, so the base address is
    // not copied verbatim.
    for (const Case &c : cases) EXPECT_EQ(c.made, c.expected);
    // Parsing a made patch name gives back its list path and base MD5, even when the path holds
    // dots of its own.
    const std::optional<protocol::PatchName> read = protocol::parse_patch_name(protocol::patch_name("a.b\\c.d", md5));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->list_path, "a.b\\c.d");
    EXPECT_EQ(read->base_md5, md5);
    // A patch name needs a dot, exactly 32 lowercase hex digits, then ".patch", with a non-empty
    // path before them. Uppercase digits, 31 digits, an extra character, a missing dot or an empty
    // path are all rejected.
    const std::string no_patches[] = {"a.bz2", "a.zst", "a." + md5 + ".zst", "a" + md5 + ".patch", "." + md5 + ".patch",
                                      "a.0123456789ABCDEF0123456789abcdef.patch",
                                      "a.0123456789abcdef0123456789abcde.patch",
                                      "a.x0123456789abcdef0123456789abcdef.patch"};
    for (const std::string &other : no_patches)
        EXPECT_EQ(protocol::parse_patch_name(other), std::nullopt) << other;
    // Every address differs from the object's only by its ending.
    const std::string object = protocol::object_address("https://h/x%2F/", "Dätä\\a b+.dat");
    // Stripping ".bz2" (four characters) leaves the stem that the zstd and patch addresses must
    // share.
    const std::string stem = object.substr(0, object.size() - std::string_view(".bz2").size());
    EXPECT_EQ(protocol::object_address("https://h/x%2F/", "Dätä\\a b+.dat", protocol::Codec::zstd), stem + ".zst");
    EXPECT_EQ(protocol::patch_address("https://h/x%2F/", "Dätä\\a b+.dat", md5), stem + "." + md5 + ".patch");
}

TEST(BatchTest, BodyAsksForZstdObjectsInAFieldOfItsOwn) {
    const std::string names = "Data\\A.dat.bz2*C.bz2";
    const std::string files_field = "files=" + protocol::percent_encode(protocol::compress_names(names));
    EXPECT_EQ(protocol::batch_body(names, {protocol::Codec::zstd}), files_field + "&zstd=1");
    EXPECT_EQ(protocol::batch_body(names), files_field);
    struct Case {
        const char *why;
        std::string body;
        bool want_zstd;
    } cases[] = {
        {"written by batch_body", protocol::batch_body(names, {protocol::Codec::zstd}), true},
        {"the field first", "zstd=1&" + files_field, true},
        {"among unknown fields", "a=b&" + files_field + "&later=2&zstd=1&x", true},
        {"encoded", files_field + "&%7Astd=%31", true},
        {"no field", files_field, false},
        {"another value", files_field + "&zstd=0", false},
        {"empty", files_field + "&zstd=", false},
        {"a longer value", files_field + "&zstd=11", false},
        {"a name that only begins alike", files_field + "&zstd1=1", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Field names and values are percent-decoded before matching (%7A is z, %31 is 1). Field
        // order and unknown fields do not matter. Only a field named exactly zstd with the value
        // exactly 1 welcomes the codec, and the names read the same in every case.
        const protocol::BatchNames read = protocol::read_batch_names(c.body, 1024);
        EXPECT_EQ(read.problem, protocol::BatchProblem::none);
        EXPECT_EQ(read.welcomed.has(protocol::Codec::zstd), c.want_zstd);
        EXPECT_EQ(read.names, (std::vector<std::string>{"Data\\A.dat.bz2", "C.bz2"}));
    }
}

TEST(BatchTest, BodyCarriesTheNamesThroughBzip2) {
    const std::string names = "Data\\A.dat.bz2*Dätä\\B +&=%.dat.bz2*C.bz2";
    const std::string compressed = protocol::compress_names(names);
    // The compressed list begins with the bzip2 header at block size 9.
    EXPECT_EQ(compressed.substr(0, 4), "BZh9");
    EXPECT_EQ(bunzip2_whole(compressed, names.size()), names);

    const std::string body = protocol::batch_body(names);
    // Names are joined by '*' and carried compressed, so characters such as '&', '=' and '%' in a
    // name never reach the form fields as text.
    EXPECT_EQ(body, "files=" + protocol::percent_encode(compressed));
    protocol::BatchNames read = protocol::read_batch_names(body, 1024);
    EXPECT_EQ(read.problem, protocol::BatchProblem::none);
    EXPECT_EQ(read.names, (std::vector<std::string>{"Data\\A.dat.bz2", "Dätä\\B +&=%.dat.bz2", "C.bz2"}));
}

TEST(BatchTest, BodiesThatAreNoNameListAreNamed) {
    using protocol::BatchProblem;
    // A single 5000-byte name. The limit bounds the decompressed size, and the two limit cases
    // show the bound is inclusive: 4999 is too large, 5000 passes.
    const std::string many = std::string(5000, 'a');
    const std::string encoded = protocol::percent_encode(protocol::compress_names(many));
    struct Case {
        const char *why;
        std::string body;
        std::size_t limit;
        BatchProblem problem;
    };
    const Case cases[] = {
        {"no field", "other=1", 100, BatchProblem::no_files_field},
        {"another field first", "x=1&files=" + encoded, 10000, BatchProblem::none},
        {"not bzip2", "files=not%20bzip2", 100, BatchProblem::not_bzip2},
        {"cut short", "files=" + encoded.substr(0, encoded.size() / 2), 10000, BatchProblem::not_bzip2},
        {"beyond the limit", "files=" + encoded, 4999, BatchProblem::too_large},
        {"at the limit", "files=" + encoded, 5000, BatchProblem::none},
        {"empty list", protocol::batch_body(""), 100, BatchProblem::none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        protocol::BatchNames read = protocol::read_batch_names(c.body, c.limit);
        EXPECT_EQ(read.problem, c.problem);
        if (c.problem != BatchProblem::none) {
            EXPECT_TRUE(read.names.empty());
        }
    }
    // An empty list decompresses to no names at all, not to one empty name.
    EXPECT_TRUE(protocol::read_batch_names(protocol::batch_body(""), 100).names.empty());
}

TEST(BatchTest, MissingAnswerNamesTheListPath) {
    const std::string answer = protocol::missing_answer("Data\\Gone Ü.dat.bz2");
    EXPECT_EQ(answer, "Missing Data\\Gone Ü.dat.bz2");
    // missing_path drops the "Missing " prefix and the ".bz2" suffix. A bare "Missing" gives an
    // empty path, while a bzip2 stream or empty text is not a Missing answer at all.
    EXPECT_EQ(protocol::missing_path(answer), "Data\\Gone Ü.dat");
    EXPECT_EQ(protocol::missing_path("Missing"), "");
    EXPECT_EQ(protocol::missing_path("BZh91AY&SY"), std::nullopt);
    EXPECT_EQ(protocol::missing_path(""), std::nullopt);
}

}  // namespace
