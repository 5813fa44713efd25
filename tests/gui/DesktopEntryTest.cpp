// The desktop shortcut: a desktop entry in the user's XDG desktop folder.
#include "TempDir.h"

#include "DesktopShortcut.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Points HOME and the XDG folders into a temporary folder for the test's life.
class DesktopEntry : public ::testing::Test {
protected:
    // Each variable's value is saved before any change, with std::nullopt standing for a variable
    // that was not set, so the destructor can tell an absent variable from an empty one. The XDG
    // folders are unset so that every folder under test is derived from HOME alone.
    DesktopEntry() {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char *value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_HOME");
    }
    // Restores each saved variable, and unsets any that was absent at the start rather than
    // leaving it empty; this also undoes an XDG_DATA_HOME set inside a test.
    ~DesktopEntry() override {
        for (const auto &[name, value] : saved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

    // Counts every entry of the folder, subfolders included; std::filesystem::directory_iterator
    // throws if the folder does not exist.
    static std::size_t files_in(const fs::path &folder) {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    // The temporary folder that HOME points to for the whole test.
    TempDir home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(DesktopEntry, HoldsTargetFolderDescriptionAndIconAndIsExecutable) {
    fs::create_directories(home / "Desktop");
    desktop::CreateDesktopIcon(u"/games/Brindlefen/Launcher", u"Brindlefen", u"/games/Brindlefen/", u"Play Brindlefen",
                      u"/icons/brindlefen.png");
    // The file takes its name from the name argument followed by ".desktop".
    const fs::path entry = home / "Desktop/Brindlefen.desktop";
    EXPECT_EQ(read_file(entry), "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Version=1.0\n"
                                "Name=Brindlefen\n"
                                "Comment=Play Brindlefen\n"
                                "Exec=\"/games/Brindlefen/Launcher\"\n"
                                "Path=/games/Brindlefen/\n"
                                "Icon=/icons/brindlefen.png\n"
                                "Terminal=false\n"
                                "Categories=Game;\n");
    struct stat info{};
    ASSERT_EQ(::stat(entry.c_str(), &info), 0);
    // Masking with 0777 drops the file-type bits, so only the permission bits are compared.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    // Exactly one file shows that nothing beyond the entry was written to the desktop folder.
    EXPECT_EQ(files_in(home / "Desktop"), 1u);
}

TEST_F(DesktopEntry, QuotesWhatTheExecLineWouldOtherwiseRead) {
    struct Case {
        std::string target;
        std::string exec_line;
    };
    // Per the expected lines, a space stays inside the quotes, a percent sign is doubled, each of
    // $, ` and " is preceded by two backslashes, and one backslash is written as four.
    const Case cases[] = {
        {"/home/p/My Games/Launcher", R"(Exec="/home/p/My Games/Launcher")"},
        {"/home/p/100%/Launcher", R"(Exec="/home/p/100%%/Launcher")"},
        {"/home/p/$x`y\"z/Launcher", R"(Exec="/home/p/\\$x\\`y\\"z/Launcher")"},
        {"/home/p/back\\slash/Launcher", R"(Exec="/home/p/back\\\\slash/Launcher")"},
    };
    for (const Case &c : cases) {
        const std::string text = desktop::desktop_entry_text(c.target, "N", "/f/", "D", "/i.png");
        // Surrounding the expected line with newlines makes it match a whole line only.
        EXPECT_NE(text.find("\n" + c.exec_line + "\n"), std::string::npos) << c.target << "\n" << text;
    }
    // A leading space in Name is written as \s and a line break in Comment as \n.
    EXPECT_NE(desktop::desktop_entry_text("/t", " lead", "/f/", "two\nlines", "/i.png").find("Name=\\slead\nComment=two\\nlines\n"),
              std::string::npos);
}

TEST_F(DesktopEntry, GoesToTheDesktopFolderOfUserDirs) {
    struct Case {
        std::string line;
        fs::path folder;
    };
    // $HOME is expanded, an absolute path is taken as it stands, and a file without a desktop line
    // falls back to HOME/Desktop.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", home / "Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"" + (home / "elsewhere").string() + "\"", home / "elsewhere"},
        {"# no desktop line", home / "Desktop"},
    };
    for (const Case &c : cases) {
        // Each case rewrites the whole file, and the documents line comes first, so the desktop
        // line must be picked out from among others.
        write_file(home / ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n" + c.line + "\n");
        EXPECT_EQ(desktop::desktop_folder(), c.folder.string()) << c.line;
    }
}

TEST_F(DesktopEntry, EmptyNameWritesNothingAndNoDesktopFolderOnlyTheMenuEntry) {
    // With an empty name nothing is written, not even the menu entry.
    desktop::CreateDesktopIcon(u"/games/Launcher", u"", u"/games/", u"Play Brindlefen");
    EXPECT_FALSE(fs::exists(home / ".local/share/applications"));

    desktop::CreateDesktopIcon(u"/games/Launcher", u"Brindlefen", u"/games/", u"Play Brindlefen");
    // A missing desktop folder is not created, yet the menu entry is still written, under the
    // lowercase file name.
    EXPECT_FALSE(fs::exists(home / "Desktop"));
    EXPECT_TRUE(fs::exists(home / ".local/share/applications/brindlefen.desktop"));

    fs::create_directories(home / "Desktop");
    desktop::CreateDesktopIcon(u"/games/Launcher", u"", u"/games/", u"Play Brindlefen");
    EXPECT_EQ(files_in(home / "Desktop"), 0u);
}

// Programs are found in the menu too: the same entry under the application's id,
// in the XDG applications folder (XDG_DATA_HOME when set).
TEST_F(DesktopEntry, TheMenuGetsTheSameEntryUnderTheApplicationsId) {
    fs::create_directories(home / "Desktop");
    // The last argument is written to the Icon line exactly as given.
    desktop::CreateDesktopIcon(u"/games/Launcher", u"Brindlefen", u"/games/", u"Play Brindlefen", u"brindlefen");
    const std::string expected = read_file(home / "Desktop/Brindlefen.desktop");
    EXPECT_EQ(read_file(home / ".local/share/applications/brindlefen.desktop"), expected);
    EXPECT_NE(expected.find("Icon=brindlefen\n"), std::string::npos);

    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    desktop::CreateDesktopIcon(u"/games/Launcher", u"Brindlefen", u"/games/", u"Play Brindlefen", u"brindlefen");
    // Once XDG_DATA_HOME is set, the entry goes to its applications subfolder instead of
    // .local/share.
    EXPECT_EQ(read_file(home / "data/applications/brindlefen.desktop"), expected);
}

TEST_F(DesktopEntry, ASecondStartRewritesTheSameEntry) {
    fs::create_directories(home / "Desktop");
    desktop::CreateDesktopIcon(u"/old/Launcher", u"Brindlefen", u"/old/", u"Play Brindlefen");
    // The second call overwrites the same file instead of adding one, so the later target and
    // folder win.
    desktop::CreateDesktopIcon(u"/new/Launcher", u"Brindlefen", u"/new/", u"Play Brindlefen");
    EXPECT_EQ(files_in(home / "Desktop"), 1u);
    // Without an icon of its own the entry shows the target's.
    EXPECT_EQ(read_file(home / "Desktop/Brindlefen.desktop"),
              desktop::desktop_entry_text("/new/Launcher", "Brindlefen", "/new/", "Play Brindlefen", "/new/Launcher"));
}

}  // namespace
