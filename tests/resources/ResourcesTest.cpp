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
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += (image.pixel(x, y) & 0xffffffU) == 0xffffffU;
    return count;
}

int see_through_pixels(const QImage &image, const QRect &area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) count += qAlpha(image.pixel(x, y)) != 255;
    return count;
}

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
        for (const auto &[looks, place] : {std::pair{layout::full_check_looks, layout::full_check_btn},
                                           std::pair{layout::start_looks, layout::start_btn}})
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
        {"CloseBtn", {676, 340, 12, 11}},        {"total_progress", {163, 429, 359, 30}},
        {"MinBtn", {652, 358, 12, 11}},          {"WebsiteBtn", {705, 311, 27, 26}},
        {"downloadStatus", {180, 412, 203, 18}}, {"StartBtn", {525, 423, 198, 40}},
        {"FullCheckBtn", {571, 479, 105, 23}},   {"lblStatus", {180, 457, 345, 18}},
        {"speedStatus", {206, 387, 188, 19}},    {"DiscordBtn", {704, 343, 29, 28}},
    };
    for (const auto &[control, place] : controls) EXPECT_EQ(see_through_pixels(backdrop, place), 0) << control;
    // The file bar stays hidden for the whole run: no seat is painted for it.
    // Only the top of the emblem's ring reaches into its place, from x = 320 on.
    const QRect file_bar_place = QRect(layout::file_progress).adjusted(-6, -6, 6, 6);
    EXPECT_EQ(painted_pixels(backdrop, file_bar_place & QRect(0, 0, 320, 600)), 0);
}

TEST(LauncherResources, StoredPicturesFitTheirControls) {
    struct Stored {
        const char *control;
        QSize size;
        std::vector<const char *> properties;
    };
    const std::vector<const char *> four = {"Picture", "OverPict", "DownPict", "UpPict"};
    const std::vector<const char *> three = {"OverPict", "DownPict", "UpPict"};
    const std::vector<const char *> five = {"Picture", "OverPict", "DownPict", "UpPict", "DisPict"};
    const std::vector<const char *> bar = {"Background", "Bar", "Decoration"};
    const std::vector<Stored> buttons = {
        {"CloseBtn", {12, 11}, four},   {"MinBtn", {12, 11}, four},       {"WebsiteBtn", {27, 26}, four},
        {"DiscordBtn", {29, 28}, four}, {"ForumBtn", {121, 21}, three},   {"CpBtn", {121, 21}, three},
        {"FbBtn", {27, 26}, three},     {"engBtn", {19, 12}, five},       {"secondlangBtn", {19, 12}, five},
    };
    const std::vector<Stored> pictures = {
        {"file_progress", {427, 23}, bar}, {"file_progress", {24, 37}, {"Peak"}},
        {"total_progress", {359, 30}, bar}, {"total_progress", {38, 30}, {"Peak"}},
    };

    auto load = [](const Stored &s, const char *property) {
        const std::string name = std::string(s.control) + "." + property;
        QImage image;
        const auto *bytes = platform::find_resource("FORM", name);
        if (bytes) image.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "PNG");
        EXPECT_EQ(image.size(), s.size) << name;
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
            if (image.isNull()) continue;
            const QPoint far(image.width() - 1, image.height() - 1);
            for (const QPoint corner : {QPoint(0, 0), QPoint(far.x(), 0), QPoint(0, far.y()), far})
                EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << s.control << "." << property;
        }
    }

    const auto *font = platform::find_resource(platform::RT_RCDATA, std::string("CANDARA"));
    ASSERT_NE(font, nullptr);
    EXPECT_GT(font->size(), 100000u);
}

}  // namespace
