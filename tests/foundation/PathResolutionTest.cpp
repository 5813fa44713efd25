#include "Platform/Files.h"
#include "Platform/Utf.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

// Runs the body with the working folder set to `folder`, as the launcher runs in the client folder.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path &folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
        platform::forget_cached_listings();
    }
    ~WorkingFolder() {
        std::filesystem::current_path(previous_);
        platform::forget_cached_listings();
    }

private:
    std::filesystem::path previous_;
};

}  // namespace

TEST(PathResolution, ListPathsFindFilesWhateverTheirCase) {
    TempDir client;
    write_file(client / "data/sound.DAT", "sound");
    write_file(client / "Data2/Sub Dir/Textures.pak", "textures");
    write_file(client / "données/Énigme.txt", "riddle");
    write_file(client / "Game.exe", "game");

    const struct {
        std::u16string list_path;
        std::string native;
    } cases[] = {
        {u"Data\\Sound.dat", "data/sound.DAT"},
        {u"DATA/SOUND.DAT", "data/sound.DAT"},
        {u"data\\sound.DAT", "data/sound.DAT"},
        {u"data2\\sub dir\\TEXTURES.PAK", "Data2/Sub Dir/Textures.pak"},
        {u"GAME.EXE", "Game.exe"},
        {u"Données\\énigme.TXT", "données/Énigme.txt"},
        // What does not exist is kept as written, after the parts that do.
        {u"Data\\Missing.dat", "data/Missing.dat"},
        {u"Nope\\Sound.dat", "Nope/Sound.dat"},
        {u"data2\\New Dir\\Textures.pak", "Data2/New Dir/Textures.pak"},
    };

    WorkingFolder in(client.path());
    for (const auto &c : cases) {
        std::string relative = platform::resolve_path(c.list_path);
        EXPECT_EQ(relative, c.native);
        // The same from outside the client folder, with the folder's absolute path in front.
        std::string absolute = platform::resolve_path(client.path().string() + "/" + platform::to_utf8(c.list_path));
        EXPECT_EQ(absolute, client.path().string() + "/" + c.native);
    }
    EXPECT_TRUE(platform::file_exists(platform::resolve_path(u"Data\\Sound.dat")));
    EXPECT_FALSE(platform::file_exists(platform::resolve_path(u"Data\\Missing.dat")));
    EXPECT_FALSE(platform::file_exists(platform::resolve_path(u"Data")));  // a folder is no file
}

TEST(PathResolution, FilesCreatedThroughTheLayerAreFoundAtOnce) {
    TempDir client;
    write_file(client / "Data/old.dat", "old");
    WorkingFolder in(client.path());
    // Fill the cache with the folder's listing before the new file exists.
    ASSERT_EQ(platform::resolve_path(u"data\\OLD.dat"), "Data/old.dat");

    ASSERT_TRUE(platform::create_for_write(platform::resolve_path(u"data\\New.dat")));
    EXPECT_EQ(platform::resolve_path(u"DATA\\new.DAT"), "Data/New.dat");

    ASSERT_EQ(platform::create_directory(platform::resolve_path(u"data\\Sub")), 0);
    EXPECT_EQ(platform::resolve_path(u"DATA\\SUB\\x.dat"), "Data/Sub/x.dat");
    EXPECT_TRUE(platform::directory_exists("Data/Sub"));
}
