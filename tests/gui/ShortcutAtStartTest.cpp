// The desktop shortcut that start-up writes, and the icons it shows.
#include "WindowFixture.h"

#include "DesktopShortcut.h"

#include "Platform/Utf.h"

#include <QImage>

#include <cstdlib>

namespace {

// Points HOME and both XDG folders at a temporary directory, so the shortcut and icons that
// start-up writes land there.
class ShortcutAtStart : public WindowTest {
protected:
    // HOME is read before it is overwritten; when it is unset it is kept as an empty string.
    ShortcutAtStart() : saved_home(std::getenv("HOME") ? std::getenv("HOME") : "") {
        ::setenv("HOME", home.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        std::filesystem::create_directories(home / "Desktop");
    }
    ~ShortcutAtStart() override {
        ::setenv("HOME", saved_home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    TempDir home;
    std::string saved_home;
};

TEST_F(ShortcutAtStart, WritesAnEntryToTheLauncherUnlessTheSettingsSkipIt) {
    struct Case {
        std::u16string skip;
        bool written;
    };
    // Only the exact text "0" writes the entry: "1" and "00" both skip it, so the setting is not
    // read as a number.
    for (const Case &c : {Case{u"0", true}, Case{u"1", false}, Case{u"00", false}}) {
        // Desktop is emptied each round so an entry left by an earlier case cannot satisfy the
        // existence check.
        std::filesystem::remove_all(home / "Desktop");
        std::filesystem::create_directories(home / "Desktop");
        BundleOptions options;
        options.settings[2] = u"Brindlefen";
        options.settings[3] = c.skip;
        create_windows(options);
        ASSERT_TRUE(run_finished());
        // Forms are destroyed each round, so the next case's create_windows builds them from its
        // own options.
        DestroyForms();

        const auto entry = home / "Desktop/Brindlefen.desktop";
        ASSERT_EQ(std::filesystem::exists(entry), c.written) << "skip text " << platform::to_utf8(c.skip);
        if (!c.written) continue;
        const std::string folder = client.path().string() + "/";
        EXPECT_EQ(read_file(entry), desktop::desktop_entry_text(folder + "Launcher", "Brindlefen", folder, "Play Brindlefen",
                                                      desktop::launcher_icon_name));
        // Each bundled size lands in the icon theme folder, square and as drawn.
        for (int size : bundled_icon_sizes) {
            // Each size is read back from its theme path; converting both sides to ARGB32 compares
            // pixels, not storage formats.
            QImage icon(QString::fromStdString(desktop::launcher_icon_path(size)));
            EXPECT_EQ(icon.size(), QSize(size, size));
            EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32), icon_picture(size).convertToFormat(QImage::Format_ARGB32))
                << size;
        }
    }
}

}  // namespace
