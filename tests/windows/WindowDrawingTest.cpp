// How the Windows window draws: its pixel arithmetic (premultiplied alpha, the
// smooth resize of the whole window for the DPI), PNGs through WIC, and text
// through GDI laid over the picture in a colour. Run under Wine.
#include "Win32Window/PngImages.h"
#include "Win32Window/Raster.h"
#include "Win32Window/Text.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdint>
#include <vector>

namespace {

using win32::Raster;

std::uint32_t channel(std::uint32_t pixel, int index) { return (pixel >> (index * 8)) & 0xFF; }

TEST(WindowDrawing, HalfTransparentOverOpaqueMixesTheColours) {
    Raster target(1, 1);
    win32::fill(target, {0, 0, 1, 1}, win32::premultiplied_pixel(0, 0, 255, 255));  // opaque blue
    Raster red(1, 1);
    red.pixels[0] = win32::premultiplied_pixel(255, 0, 0, 128);
    win32::draw(target, red, {0, 0});
    const std::uint32_t p = target.at(0, 0);
    EXPECT_EQ(channel(p, 3), 255u);
    EXPECT_NEAR(channel(p, 2), 128, 1);  // red
    EXPECT_NEAR(channel(p, 0), 127, 1);  // blue
    // Drawn opaque, the same pixel keeps its colour and loses its transparency.
    Raster opaque(1, 1);
    win32::draw_opaque(opaque, red, {0, 0, 1, 1}, {0, 0});
    EXPECT_EQ(opaque.at(0, 0), red.pixels[0] | 0xFF000000u);
}

TEST(WindowDrawing, ResizingKeepsEveryAreasShareOfEachColour) {
    // Halving: each pixel becomes the mean of the four it covers.
    Raster checker(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) checker.at(x, y) = (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    const Raster half = win32::resized(checker, 2, 2);
    for (std::uint32_t p : half.pixels) {
        EXPECT_EQ(channel(p, 3), 255u);
        EXPECT_NEAR(channel(p, 1), 128, 1);
    }
    // Enlarging by 1.5: a uniform picture stays uniform, and a transparent
    // half stays transparent away from the edge between them.
    Raster halves(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) halves.at(x, y) = win32::premultiplied_pixel(200, 100, 50, 255);
    const Raster big = win32::resized(halves, 12, 6);
    ASSERT_EQ(big.width, 12);
    ASSERT_EQ(big.height, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) EXPECT_EQ(big.at(x, y), halves.at(0, 0)) << x << "," << y;
        for (int x = 6; x < 12; ++x) EXPECT_EQ(big.at(x, y), 0u) << x << "," << y;
    }
    // 1.25: the sum of each channel over the picture grows by the area's factor.
    Raster noise(16, 8);
    std::uint32_t seed = 7;
    for (std::uint32_t &p : noise.pixels) {
        seed = seed * 1664525u + 1013904223u;
        const auto a = static_cast<std::uint8_t>(seed >> 24);
        p = win32::premultiplied_pixel(static_cast<std::uint8_t>(seed >> 8), static_cast<std::uint8_t>(seed >> 16), 90, a);
    }
    const Raster scaled = win32::resized(noise, 20, 10);
    for (int c = 0; c < 4; ++c) {
        double before = 0, after = 0;
        for (std::uint32_t p : noise.pixels) before += channel(p, c);
        for (std::uint32_t p : scaled.pixels) after += channel(p, c);
        EXPECT_NEAR(after / (20.0 * 10.0), before / (16.0 * 8.0), 0.6) << "channel " << c;
    }
}

// A 2×1 PNG: one opaque red pixel, one fully transparent one.
const std::vector<std::uint8_t> red_and_clear = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F, 0x8A, 0x00,
    0x00, 0x00, 0x0F, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x44, 0x0C, 0x0C,
    0x00, 0x0C, 0xFC, 0x01, 0xFF, 0x5C, 0xFD, 0x14, 0x95, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44,
    0xAE, 0x42, 0x60, 0x82
};

class WithCom : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(WithCom, APngIsDecodedToPremultipliedPixelsAndAnythingElseRefused) {
    const std::optional<Raster> decoded = win32::decode_png(red_and_clear);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->width, 2);
    ASSERT_EQ(decoded->height, 1);
    EXPECT_EQ(decoded->at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(decoded->at(1, 0), 0u);
    // What follows the image's end is not read.
    std::vector<std::uint8_t> followed = red_and_clear;
    followed.insert(followed.end(), 100, 0xAB);
    EXPECT_TRUE(win32::decode_png(followed).has_value());
    std::vector<std::uint8_t> cut(red_and_clear.begin(), red_and_clear.begin() + 40);
    EXPECT_FALSE(win32::decode_png(cut).has_value());
    EXPECT_FALSE(win32::decode_png(std::vector<std::uint8_t>(64, 0x20)).has_value());
}

TEST_F(WithCom, TextIsLaidInItsColourInsideItsPlaceOnly) {
    Raster picture(200, 40);
    const layout::Rect place{10, 5, 120, 20};
    const win32::TextStyle style{u"Tahoma", 13, true, {200, 60, 20}};
    win32::draw_text(picture, place, u"Downloading Data/Music.pak and more besides", style, 1.0);
    int inside = 0, outside = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t p = picture.at(x, y);
            if (channel(p, 3) == 0) continue;
            if (place.contains({x, y})) {
                ++inside;
                // The colour, scaled by the coverage: red above green above blue.
                EXPECT_GE(channel(p, 2), channel(p, 1));
                EXPECT_GE(channel(p, 1), channel(p, 0));
            } else {
                ++outside;
            }
        }
    EXPECT_GT(inside, 100) << "no text drawn";
    EXPECT_EQ(outside, 0) << "text beyond its place";
    // At twice the scale the text is drawn at twice the size, not stretched.
    Raster twice(400, 80);
    win32::draw_text(twice, place, u"Downloading", style, 2.0);
    int covered = 0;
    for (std::uint32_t p : twice.pixels) covered += channel(p, 3) != 0;
    Raster once(200, 40);
    win32::draw_text(once, place, u"Downloading", style, 1.0);
    int covered_once = 0;
    for (std::uint32_t p : once.pixels) covered_once += channel(p, 3) != 0;
    EXPECT_GT(covered, 3 * covered_once);
}

}  // namespace
