/*
 * Tests TPngPack, which reads an image pack stored as a resource: PNG files back to back, an index
 * of TEntry records, and a trailer of digest_size bytes that seal() adds. install() writes a
 * bundle with the pack as RCDATA 1 and points the platform resource source at it, so `TPngPack
 * pack(1)` loads it. The tests cover entry order, empty and duplicated identifiers, and unknown
 * ids. They also check that damage or malformed shapes end the process with exit code 1 in the
 * constructor, or make LoadFromBytes fail. A last test runs a round trip through the packsmith
 * tool.
 */
#include "SkinImages.h"
#include "TempDir.h"

#include "PackWriter.h"
#include "Skin/PngPack.h"

#include "Platform/ResourceBundle.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>

namespace {

using ::testing::ExitedWithCode;

// Images told apart by size and content.
QImage test_image(int seed) { return noise_image(3 + seed, 2 + seed % 3, static_cast<std::uint32_t>(seed)); }

class PngPackTest : public ::testing::Test {
protected:
    // Resets the resource source so a later test cannot read this test's launcher.
    ~PngPackTest() override { platform::set_resource_source({}); }

    // Makes `pack` the running executable's RCDATA 1.
    void install(const std::vector<std::uint8_t> &pack) {
        const auto host = dir / "host";
        // Each install writes a new launcher file, so a loop of installs never rewrites the file
        // the previous source named.
        const auto launcher = dir / ("launcher" + std::to_string(++installed));
        write_file(host, "program bytes");
        ASSERT_EQ(platform::write_bundle(host, launcher, {{{platform::rcdata_resource, 1}, pack}}), "");
        platform::set_resource_source(launcher);
    }

    static std::vector<packsmith::PackImage> images(const std::vector<std::int32_t> &ids) {
        std::vector<packsmith::PackImage> result;
        // The seed id + 2 keeps id -1 at a positive seed (1, which gives a 4×3 image), and each id
        // gets its own image.
        for (std::int32_t id : ids) result.push_back({id, png_file(test_image(id + 2))});
        return result;
    }

    static std::vector<std::int32_t> ids_of(const TPngPack &pack) {
        std::vector<std::int32_t> ids;
        for (const TEntry &entry : pack.Entries()) ids.push_back(entry.Id);
        return ids;
    }

    static QImage fetch(const TPngPack &pack, std::int32_t id) {
        QImage image;
        pack.GetImage(id, image);
        // Decoded PNGs are converted to ARGB32, the format of test_image, before comparison.
        return image.convertToFormat(QImage::Format_ARGB32);
    }

    TempDir dir;
    int installed = 0;
};

// Loading the same resource again does not duplicate records. Entries are listed in reverse order
// of writing, and the first written image (id -1) sits at offset 0.
TEST_F(PngPackTest, LoadingTwiceKeepsEachRecordOnce) {
    install(packsmith::build_image_pack(images({-1, 50, 51})));
    TPngPack pack(1);
    pack.Load(1);

    EXPECT_EQ(ids_of(pack), (std::vector<std::int32_t>{51, 50, -1}));
    EXPECT_EQ(pack.Entries().back().Offset, 0u);
    for (std::int32_t id : {-1, 50, 51}) EXPECT_EQ(fetch(pack, id), test_image(id + 2)) << id;
}

// Both an empty braced argument and an empty string count as an empty identifier, and neither
// touches the loaded entries or data. The data is copied before these calls so the comparison is
// against the bytes as they were.
TEST_F(PngPackTest, EmptyIdentifierChangesNothing) {
    install(packsmith::build_image_pack(images({-1, 50})));
    TPngPack unloaded;
    EXPECT_TRUE(unloaded.Entries().empty());
    EXPECT_TRUE(unloaded.Data().empty());

    TPngPack pack(1);
    const auto entries = pack.Entries();
    const std::vector<std::uint8_t> data(pack.Data().begin(), pack.Data().end());
    pack.Load({});
    pack.Load(std::string());

    EXPECT_EQ(pack.Entries(), entries);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), pack.Data().begin(), pack.Data().end()));
}

TEST_F(PngPackTest, OneImagePackHoldsOneRecord) {
    install(packsmith::build_image_pack(images({7})));
    TPngPack pack(1);

    ASSERT_EQ(pack.Entries().size(), 1u);
    // Id 7, with both other fields 0; its image starts the data.
    EXPECT_EQ(pack.Entries()[0], (TEntry{7, 0, 0}));
    EXPECT_EQ(fetch(pack, 7), test_image(9));
}

// Two records share id 5. The second points at offset first.size(), where the second PNG begins,
// and the lookup returns that later image.
TEST_F(PngPackTest, DuplicatedIdentifierResolvesToTheLaterRecord) {
    const auto first = png_file(test_image(1)), second = png_file(test_image(2));
    std::vector<std::uint8_t> plain(first);
    plain.insert(plain.end(), second.begin(), second.end());
    pack_format::append_entry(plain, {5, 0, 0});
    pack_format::append_entry(plain, {5, 0, static_cast<std::uint32_t>(first.size())});
    install(pack_format::seal(plain));

    TPngPack pack(1);
    EXPECT_EQ(fetch(pack, 5), test_image(2));
}

// An unknown id throws, and the pack still serves known ids afterwards.
TEST_F(PngPackTest, UnknownIdentifierRaisesAndThePackStaysUsable) {
    install(packsmith::build_image_pack(images({-1, 50})));
    TPngPack pack(1);
    QImage image = test_image(0);

    try {
        pack.GetImage(99, image);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "No such image!");
    }
    EXPECT_EQ(fetch(pack, 50), test_image(52));
}

// Flips one bit at five places: the first byte, inside an image, in the index, the first trailer
// byte and the last byte. Each change must make the constructor exit with code 1; EXPECT_EXIT runs
// it in a separate child.
TEST_F(PngPackTest, AnyChangedByteOfBodyOrTrailerEndsTheProcess) {
    const auto pack = packsmith::build_image_pack(images({-1, 50}));
    const std::size_t body = pack.size() - pack_format::digest_size;
    const std::map<std::string, std::size_t> places = {
        {"first byte", 0},          {"inside an image", body / 3}, {"index", body - 5},
        {"first trailer byte", body}, {"last byte", pack.size() - 1},
    };
    for (const auto &[where, at] : places) {
        auto damaged = pack;
        damaged[at] ^= 0x01;
        install(damaged);
        EXPECT_EXIT(TPngPack{1}, ExitedWithCode(1), "") << where;
    }
}

TEST_F(PngPackTest, MissingResourceEndsTheProcess) {
    install(packsmith::build_image_pack(images({-1})));
    // The pack is installed as RCDATA 1, so asking for RCDATA 2 finds no resource.
    EXPECT_EXIT(TPngPack{2}, ExitedWithCode(1), "");
}

// Damage, and shapes that a correct writer never makes, which count as damaged
// and are never read outside the data.
std::map<std::string, std::vector<std::uint8_t>> malformed_packs() {
    const auto png = png_file(test_image(1));
    const std::vector<std::uint8_t> no_zeros(30, 0xAB);  // read as records, never an offset of 0
    auto sealed = [](std::vector<std::uint8_t> plain, const std::vector<TEntry> &records) {
        for (const TEntry &record : records) pack_format::append_entry(plain, record);
        return pack_format::seal(plain);
    };
    // The byte is changed after sealing, so only the digest check can catch it.
    auto changed = sealed(png, {{1, 0, 0}});
    changed[3] ^= 0x01;
    return {
        {"one changed byte", changed},
        {"shorter than a record", sealed(std::vector<std::uint8_t>(11, 0), {})},
        {"no record with offset 0", sealed(no_zeros, {{1, 0, 4}, {2, 0, 8}})},
        {"offset beyond the data", sealed(png, {{1, 0, 0}, {2, 0, 1u << 30}})},
        {"offset into the index", sealed(png, {{1, 0, 0}, {2, 0, static_cast<std::uint32_t>(png.size())}})},
    };
}

TEST_F(PngPackTest, MalformedPackEndsTheProcess) {
    for (const auto &[shape, bytes] : malformed_packs()) {
        install(bytes);
        EXPECT_EXIT(TPngPack{1}, ExitedWithCode(1), "") << shape;
    }
}

// The same shapes through the byte-level loader: refused, and a pack that held
// images before is left empty rather than half replaced.
TEST_F(PngPackTest, LoadFromBytesRefusesMalformedPacksAndLeavesThePackEmpty) {
    const auto good = packsmith::build_image_pack(images({-1, 50}));
    for (const auto &[shape, bytes] : malformed_packs()) {
        TPngPack pack;
        ASSERT_TRUE(pack.LoadFromBytes(good)) << shape;
        EXPECT_FALSE(pack.LoadFromBytes(bytes)) << shape;
        EXPECT_TRUE(pack.Entries().empty()) << shape;
        EXPECT_TRUE(pack.Data().empty()) << shape;
    }
}

// Three PNGs and one non-image file go into the folder. packsmith makes entries only for the
// images, listed here from id 150 down to -1, each with Info 0.
TEST_F(PngPackTest, PacksmithPackRoundTrip) {
    const std::map<std::int32_t, QImage> sources = {{-1, test_image(4)}, {50, test_image(5)}, {150, test_image(6)}};
    for (const auto &[id, image] : sources) ASSERT_TRUE(image.save(QString::fromStdString((dir / (std::to_string(id) + ".png")).string())));
    write_file(dir / "notes.txt", "not an image");
    const auto out = dir.path() / "pack.bin";

    // The paths are single-quoted for the shell that std::system starts.
    const std::string command = std::string(PACKSMITH_PATH) + " pack '" + dir.path().string() + "' '" + out.string() + "'";
    const int status = std::system(command.c_str());
    // Fails on a signal as well as on a non-zero exit status.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    const std::string bytes = read_file(out);
    install({bytes.begin(), bytes.end()});
    TPngPack pack(1);
    EXPECT_EQ(ids_of(pack), (std::vector<std::int32_t>{150, 50, -1}));
    for (const auto &[id, image] : sources) EXPECT_EQ(fetch(pack, id), image) << id;
    for (const TEntry &entry : pack.Entries()) EXPECT_EQ(entry.Info, 0u);
}

}  // namespace
