/*
 * Generates a test launcher's resources in memory and installs them into a copy of a placeholder
 * host file. Pictures are drawn with Qt and stored as PNG bytes, strings come from the build's
 * strings.tsv, and the image pack, font and stamped settings go in as RCDATA. launcher_resources
 * fills one map in a fixed order, so later writes win: the real skin, when asked for, replaces the
 * test pictures, and the settings come last. InstalledBundle points resource lookup at the written
 * file for its own lifetime.
 */
#include "LauncherBundle.h"

#include "StringTable.h"
#include "PackWriter.h"

#include <QBuffer>
#include <QPainter>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// A file that cannot be opened gives an empty vector, because the stream yields no characters.
std::vector<std::uint8_t> read_bytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QImage opaque(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage with_alpha(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

void add_form_picture(platform::ResourceMap &resources, const std::string &name, const QImage &image) {
    resources[{"FORM", name}] = png_bytes(image);
}

}  // namespace

std::vector<std::uint8_t> png_bytes(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

QImage button_picture(int width, int height, QRgb colour) {
    QImage image = with_alpha(width, height, colour);
    // Only the four corner pixels become fully transparent: for a 12x11 picture these are (0,0),
    // (11,0), (0,10) and (11,10).
    for (QPoint corner : {QPoint(0, 0), QPoint(width - 1, 0), QPoint(0, height - 1), QPoint(width - 1, height - 1)})
        image.setPixel(corner, qRgba(0, 0, 0, 0));
    return image;
}

QImage background_image() {
    QImage image = with_alpha(800, 600, qRgba(60, 40, 30, 255));
    // Pixels with x+y under 30 are fully transparent. From 30 to 39 the alpha climbs by 25 a step,
    // so x+y=30 gives alpha 0 and x+y=39 gives 225.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const int distance = x + y;
            if (distance < 30) image.setPixel(x, y, qRgba(0, 0, 0, 0));
            else if (distance < 40) image.setPixel(x, y, qRgba(60, 40, 30, (distance - 30) * 25));
        }
    QPainter(&image).fillRect(white_square, Qt::white);
    return image;
}

QImage icon_picture(int size) {
    QImage image = with_alpha(size, size, qRgba(30, 60, 90, 255));
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    return image;
}

QImage skin_image(std::int32_t id) {
    if (id == -1) return background_image();
    // Ids are read as language*100 + picture. Id 150 gives language 1, picture 50, qRgb(100, 100,
    // 90) and a 105x23 button. Id 55 gives language 0, picture 55, qRgb(40, 150, 90) and a 198x40
    // button.
    const int language = id / 100, picture = id % 100;
    const QRgb colour = qRgb(40 + 60 * language, 10 * picture - 400, 90);
    return picture < 53 ? button_picture(105, 23, colour) : button_picture(198, 40, colour);
}

platform::ResourceMap launcher_resources(const BundleOptions &options) {
    platform::ResourceMap resources;
    std::ifstream table_file(std::filesystem::path(SOURCE_DIR) / "resources/strings.tsv", std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(table_file)), std::istreambuf_iterator<char>());
    for (auto [id, text] : stamped::read_string_table(table).strings) {
        // Both 0 and 100 take options.string0, so each language block gets the same text.
        if (id == 0 || id == 100) text = options.string0;
        resources[{platform::string_resource, id}] = std::vector<std::uint8_t>(text.begin(), text.end());
    }
    // Written after the table, so options.home_page replaces any table entry with id 64838.
    resources[{platform::string_resource, 64838}] = std::vector<std::uint8_t>(options.home_page.begin(), options.home_page.end());

    if (options.with_pack) {
        std::vector<packsmith::PackImage> images;
        for (std::int32_t id : {-1, 50, 51, 52, 53, 54, 55, 150, 151, 152, 153, 154, 155})
            images.push_back({id, png_bytes(skin_image(id))});
        resources[{platform::rcdata_resource, 1}] = packsmith::build_image_pack(images);
    }
    if (options.with_font)
        resources[{platform::rcdata_resource, "CANDARA"}] =
            options.font.empty() ? read_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf") : options.font;

    add_form_picture(resources, "CloseBtn.Picture", button_picture(12, 11, qRgb(200, 40, 40)));
    add_form_picture(resources, "CloseBtn.UpPict", button_picture(12, 11, qRgb(200, 40, 40)));
    // No alpha channel at all: such a picture cuts nothing out of the window.
    add_form_picture(resources, "MinBtn.Picture", opaque(12, 11, qRgb(40, 200, 40)));
    add_form_picture(resources, "MinBtn.UpPict", opaque(12, 11, qRgb(40, 200, 40)));
    add_form_picture(resources, "WebsiteBtn.Picture", button_picture(27, 26, qRgb(40, 40, 200)));
    add_form_picture(resources, "DiscordBtn.Picture", button_picture(29, 28, qRgb(90, 90, 200)));
    // Each bar gets a background and a bar picture of the same size, plus a half-transparent peak
    // that is 24 wide and 7 taller than the bar.
    for (const auto &[bar, width, height] : {std::tuple{"file_progress", 427, 23}, std::tuple{"total_progress", 359, 30}}) {
        add_form_picture(resources, std::string(bar) + ".Background", opaque(width, height, qRgb(30, 30, 30)));
        add_form_picture(resources, std::string(bar) + ".Bar", opaque(width, height, qRgb(200, 150, 50)));
        add_form_picture(resources, std::string(bar) + ".Peak", with_alpha(24, height + 7, qRgba(250, 200, 100, 128)));
    }
    for (int size : bundled_icon_sizes) resources[{"ICON", size}] = png_bytes(icon_picture(size));
    // Runs after the test pictures, so with real_skin the launcher's own FORM and ICON resources
    // and its image pack replace them. The strings, font and settings stay the test's.
    if (options.real_skin)
        for (const auto &[key, bytes] : platform::read_bundle(LAUNCHER_PATH))
            if (key.type == "FORM" || key.type == "ICON" || key == platform::ResourceKey{platform::rcdata_resource, 1})
                resources[key] = bytes;
    // Written last, so the stamped settings win over any earlier entry with the same key.
    resources[{platform::rcdata_resource, stamped::settings_resource_id}] = stamped::encode_settings_fields(options.settings);
    return resources;
}

// write_bundle joins the placeholder host bytes with the resources into the launcher file. A
// non-empty error string aborts construction before the resource source is changed.
InstalledBundle::InstalledBundle(const BundleOptions &options) {
    const auto host = dir_ / "host";
    const auto launcher = dir_ / "launcher";
    write_file(host, "program bytes");
    const std::string error = platform::write_bundle(host, launcher, launcher_resources(options));
    if (!error.empty()) throw std::runtime_error(error);
    platform::set_resource_source(launcher);
}

// An empty path clears the resource source, so a bundle destroyed after a newer one was installed
// would also undo the newer one.
InstalledBundle::~InstalledBundle() { platform::set_resource_source({}); }
