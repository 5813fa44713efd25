/*
 * Checks the launcher's packed images and embedded resources against the layout. The PNG pack must
 * hold a backdrop, plus every look of the Full check and Start buttons for two language bases,
 * each sized like its button. Stored control pictures must match their controls' layout sizes and
 * have see-through corners. The desktop icon must exist in seven square sizes. Images are
 * converted to ARGB32 before any pixel is read, so alpha and colour tests behave the same whatever
 * format the PNG decoded into.
 */
#include "MainWnd/Layout.h"
#include "Skin/PngPack.h"

#include "Platform/ResourceBundle.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QImage argb(const QImage &image) { return image.convertToFormat(QImage::Format_ARGB32); }

// The foreground window treats pure white as see-through.
int white_pixels(const QImage &image) {
    // Masks off alpha and counts pixels whose RGB is exactly ffffff, so even a fully transparent
    // white pixel counts.
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xffffffU) == 0xffffffU;
    return count;
}

// Counts pixels that are not fully opaque. QRect's right() and bottom() are inclusive, hence the
// <= bounds; the area must lie inside the image.
int see_through_pixels(const QImage &image, const QRect &area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += qAlpha(image.pixel(x, y)) != 255;
    return count;
}

// Counts pixels with any opacity at all, the complement of a fully transparent test.
int painted_pixels(const QImage &image, const QRect &area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += qAlpha(image.pixel(x, y)) != 0;
    return count;
}

TEST(LauncherResources, PackHoldsTheBackdropAndTheLetteredButtons) {
    TPngPack pack(1);
    // Per language: disabled, up, hover and pressed looks of Full check and Start.
    std::vector<std::pair<std::int32_t, QSize>> images = {{-1, {800, 600}}};
    for (int base : {0, 100})
        for (const auto &[looks, place] : {std::pair{layout::full_check_looks, layout::qrect(layout::full_check_btn)},
                                           std::pair{layout::start_looks, layout::qrect(layout::start_btn)}})
            for (int id : {looks.disabled, looks.up, looks.over, looks.down}) images.push_back({base + id, place.size()});
    EXPECT_EQ(pack.Entries().size(), images.size());
    for (const auto &[id, size] : images) {
        QImage image;
        pack.GetImage(id, image);
        EXPECT_EQ(image.size(), size) << id;
        EXPECT_EQ(white_pixels(argb(image)), 0) << id;
    }

    QImage backdrop;
    pack.GetImage(-1, backdrop);
    EXPECT_TRUE(backdrop.hasAlphaChannel());
    backdrop = argb(backdrop);
    for (const QPoint corner : {QPoint(0, 0), QPoint(799, 0), QPoint(0, 599), QPoint(799, 599)})
        EXPECT_EQ(qAlpha(backdrop.pixel(corner)), 0) << corner.x() << "," << corner.y();
    // Every control the window shows stands on solid ground.
    const std::vector<std::pair<const char *, QRect>> controls = {
        {"CloseBtn", layout::qrect(layout::close_btn)},         {"total_progress", layout::qrect(layout::total_progress)},
        {"MinBtn", layout::qrect(layout::min_btn)},             {"WebsiteBtn", layout::qrect(layout::website_btn)},
        {"downloadStatus", layout::qrect(layout::download_status)}, {"StartBtn", layout::qrect(layout::start_btn)},
        {"FullCheckBtn", layout::qrect(layout::full_check_btn)}, {"lblStatus", layout::qrect(layout::lbl_status)},
        {"speedStatus", layout::qrect(layout::speed_status)},   {"DiscordBtn", layout::qrect(layout::discord_btn)},
    };
    // Zero see-through pixels inside each control's rectangle means no part of a visible control
    // sits over a transparent area of the backdrop.
    for (const auto &[control, place] : controls) EXPECT_EQ(see_through_pixels(backdrop, place), 0) << control;
    // The file bar stays hidden for the whole run: no seat is painted for it.
    // Only the top of the emblem's ring reaches into its place, from x = 320 on.
    const QRect file_bar_place = QRect(layout::qrect(layout::file_progress)).adjusted(-6, -6, 6, 6);
    EXPECT_EQ(painted_pixels(backdrop, file_bar_place & QRect(0, 0, 320, 600)), 0);
}

// Each stored picture is looked up as the FORM resource named control.property and decoded as PNG.
// It must match its control's layout size and contain no white pixels.
TEST(LauncherResources, StoredPicturesFitTheirControls) {
    struct Stored {
        const char *control;
        layout::Size size;
        std::vector<const char *> properties;
    };
    const std::vector<const char *> four = {"Picture", "OverPict", "DownPict", "UpPict"};
    const std::vector<const char *> three = {"OverPict", "DownPict", "UpPict"};
    const std::vector<const char *> five = {"Picture", "OverPict", "DownPict", "UpPict", "DisPict"};
    const std::vector<const char *> bar = {"Background", "Bar", "Decoration"};
    using namespace layout;
    const std::vector<Stored> buttons = {
        {"CloseBtn", close_btn.size(), four},     {"MinBtn", min_btn.size(), four},
        {"WebsiteBtn", website_btn.size(), four}, {"DiscordBtn", discord_btn.size(), four},
        {"ForumBtn", forum_btn.size(), three},    {"CpBtn", cp_btn.size(), three},
        {"FbBtn", fb_btn.size(), three},          {"engBtn", eng_btn.size(), five},
        {"secondlangBtn", secondlang_btn.size(), five},
    };
    const std::vector<Stored> pictures = {
        {"file_progress", file_progress.size(), bar},   {"file_progress", file_peak, {"Peak"}},
        {"total_progress", total_progress.size(), bar}, {"total_progress", total_peak, {"Peak"}},
    };

    auto load = [](const Stored &s, const char *property) {
        const std::string name = std::string(s.control) + "." + property;
        QImage image;
        const auto *bytes = platform::find_resource("FORM", name);
        if (bytes) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG");
        // If the resource is missing, image stays a null QImage of size 0x0, so the failure shows
        // here as a size mismatch naming the resource.
        EXPECT_EQ(image.size(), layout::qsize(s.size)) << name;
        EXPECT_EQ(white_pixels(argb(image)), 0) << name;
        return argb(image);
    };
    for (const Stored &s : pictures)
        for (const char *property : s.properties) load(s, property);
    // Buttons are round or cut at the corners; the window's region takes the
    // fully transparent corners away.
    for (const Stored &s : buttons) {
        for (const char *property : s.properties) {
            const QImage image = load(s, property);
            // A null image has already failed the size check; skipping it avoids reading corner
            // pixels that do not exist.
            if (image.isNull()) continue;
            const QPoint far(image.width() - 1, image.height() - 1);
            for (const QPoint corner : {QPoint(0, 0), QPoint(far.x(), 0), QPoint(0, far.y()), far})
                EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << s.control << "." << property;
        }
    }

    // Every press has a look of its own.
    for (const Stored &s : buttons) EXPECT_NE(load(s, "DownPict"), load(s, "UpPict")) << s.control;

    const auto *font = platform::find_resource(platform::rcdata_resource, std::string("CANDARA"));
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->size(), 100000u);
}

TEST(LauncherResources, DesktopIconIsASquareEmblemInTheUsualSizes) {
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Icon resources are looked up by numeric id equal to their edge length.
        const auto *bytes = platform::find_resource("ICON", size);
        ASSERT_NE(bytes, nullptr) << size;
        QImage icon;
        ASSERT_TRUE(icon.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG")) << size;
        ASSERT_EQ(icon.size(), QSize(size, size));
        icon = argb(icon);
        // Round, filling its square: see-through corners, an opaque middle and
        // opaque rims halfway along each side.
        const int far = size - 1, half = size / 2;
        for (const QPoint corner : {QPoint(0, 0), QPoint(far, 0), QPoint(0, far), QPoint(far, far)})
            EXPECT_EQ(qAlpha(icon.pixel(corner)), 0) << size;
        for (const QPoint opaque : {QPoint(half, half), QPoint(half, 1), QPoint(1, half), QPoint(far - 1, half)})
            EXPECT_EQ(qAlpha(icon.pixel(opaque)), 255) << size << " at " << opaque.x() << "," << opaque.y();
    }
}

}  // namespace
