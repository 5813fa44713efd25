#pragma once
// A launcher's resources made by the test: generated skin pictures, the build's
// string table, the label font and stamped settings, installed as the running
// executable's own resources.
#include "Settings.h"
#include "TempDir.h"

#include "Platform/ResourceBundle.h"

#include <QImage>

#include <cstdint>
#include <string>

// Pictures told apart by colour; none holds pure white, and each button picture
// has fully transparent corners.
QImage skin_image(std::int32_t id);
QImage button_picture(int width, int height, QRgb colour);
// Image -1: opaque but for a soft-edged cut at its top-left corner, with a
// pure white square under lblStatus.
QImage background_image();
inline constexpr QRect white_square{500, 462, 4, 4};

// The desktop icon, bundled in these sizes.
inline constexpr int bundled_icon_sizes[] = {16, 48};
QImage icon_picture(int size);

std::vector<std::uint8_t> png_bytes(const QImage &image);

struct BundleOptions {
    stamped::SettingsFields settings{u"", u"http://127.0.0.1:9/", u"", u"1", u"1", u"Game.sh"};
    bool with_pack = true;
    bool with_font = true;
    std::vector<std::uint8_t> font;          // the label font when empty
    std::string string0 = "Candara|Candara";  // index 0 of both language blocks
    std::string home_page = "https://brindlefen.test/";  // string 64838
    // The build's own skin (image pack, stored pictures, icons) in place of
    // the test's pictures.
    bool real_skin = false;
};

platform::ResourceMap launcher_resources(const BundleOptions &options);

// Makes the resources the running executable's own for the object's life.
class InstalledBundle {
public:
    explicit InstalledBundle(const BundleOptions &options);
    ~InstalledBundle();

private:
    TempDir dir_;
};
