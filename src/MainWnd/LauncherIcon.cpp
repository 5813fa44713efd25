/*
 * Reads the launcher's own ICON resources as PNGs and keeps only those whose square pixel size
 * equals the numeric resource id. They go either into one window icon or into files in the user's
 * icon theme folder, one file per size.
 */
#include "MainWnd/LauncherIcon.h"

#include "DesktopShortcut.h"

#include "Platform/ResourceBundle.h"

#include <QImage>

#include <filesystem>
#include <vector>

namespace {

struct SizedIcon {
    int size;
    QImage image;
};

std::vector<SizedIcon> bundled_icons() {
    std::vector<SizedIcon> icons;
    for (const auto &[key, bytes] : platform::own_resources()) {
        const auto *size = std::get_if<std::int32_t>(&key.id);
        if (key.type != "ICON" || !size) continue;
        QImage image;
        if (image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "PNG") && image.width() == *size &&
            image.height() == *size)
            icons.push_back({*size, image});
    }
    return icons;
}

}  // namespace

QIcon launcher_window_icon() {
    QIcon icon;
    for (const SizedIcon &sized : bundled_icons()) icon.addPixmap(QPixmap::fromImage(sized.image));
    return icon;
}

void install_launcher_icons() {
    for (const SizedIcon &sized : bundled_icons()) {
        const std::filesystem::path file = desktop::launcher_icon_path(sized.size);
        // An empty path stops the whole install, not just this size.
        if (file.empty()) return;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        // Written beside and renamed into place: a desktop that watches the
        // folder never reads half a picture.
        const std::filesystem::path temporary = file.string() + ".new";
        // A failed save skips this size, and the icon file already there stays as it was.
        if (!sized.image.save(QString::fromStdString(temporary.string()), "PNG")) continue;
        std::filesystem::rename(temporary, file, error);
        // A failed rename leaves no stray .new file behind.
        if (error) std::filesystem::remove(temporary, error);
    }
}
