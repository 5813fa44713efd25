#include "DesktopShortcut.h"

#include "Platform/Utf.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

// POSIX declares it in no header.
extern char **environ;

namespace desktop {

namespace {

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// user-dirs.dirs holds shell assignments such as XDG_DESKTOP_DIR="$HOME/Desktop".
std::string desktop_from_user_dirs(const std::string &config_home, const std::string &home) {
    std::ifstream in(config_home + "/user-dirs.dirs");
    const std::string key = "XDG_DESKTOP_DIR=";
    for (std::string line; std::getline(in, line);) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value = line.substr(start + key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) {
            if (home.empty()) return {};
            value = home + value.substr(5);
        }
        // The file's own rule: a path that is neither absolute nor under $HOME is not valid.
        return !value.empty() && value.front() == '/' ? value : std::string();
    }
    return {};
}

std::string escape_value(const std::string &text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c;
        }
    }
    return out;
}

// One Exec argument: quoted, with the characters that stay special inside the
// quotes escaped, and '%' doubled so that no field code is read into it.
std::string exec_argument(const std::string &argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return quoted + "\"";
}

std::string find_on_path(const std::string &program) {
    std::stringstream path(environment("PATH"));
    for (std::string folder; std::getline(path, folder, ':');) {
        std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// GNOME's desktop only starts entries marked as trusted; the mark lives in the
// desktop's own metadata store, reached through gio where it is installed.
void mark_trusted(const std::string &file) {
    if (environment("DBUS_SESSION_BUS_ADDRESS").empty()) return;
    std::string gio = find_on_path("gio");
    if (gio.empty()) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string set = "set", attribute = "metadata::trusted", value = "true";
    std::string target = file;
    char *argv[] = {gio.data(), set.data(), target.data(), attribute.data(), value.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, gio.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

std::string desktop_folder() {
    const std::string home = environment("HOME");
    std::string config_home = environment("XDG_CONFIG_HOME");
    if (config_home.empty() && !home.empty()) config_home = home + "/.config";
    std::string folder = config_home.empty() ? std::string() : desktop_from_user_dirs(config_home, home);
    if (folder.empty() && !home.empty()) folder = home + "/Desktop";
    return folder;
}

namespace {

// The user's XDG data folder, or "" when there is no home to put one in.
std::string data_home() {
    std::string folder = environment("XDG_DATA_HOME");
    if (folder.empty()) {
        std::string home = environment("HOME");
        if (home.empty()) return {};
        folder = home + "/.local/share";
    }
    return folder;
}

// Written beside and renamed into place, so a desktop or menu that watches the
// folder never reads half an entry.
bool write_entry(const std::string &path, const std::string &text, mode_t mode) {
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) {
            out.close();
            ::unlink(temporary.c_str());
            return false;
        }
    }
    ::chmod(temporary.c_str(), mode);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string launcher_icon_path(int size) {
    const std::string folder = data_home();
    if (folder.empty()) return {};
    const std::string box = std::to_string(size) + "x" + std::to_string(size);
    return folder + "/icons/hicolor/" + box + "/apps/" + launcher_icon_name + ".png";
}

std::string menu_entry_path() {
    const std::string folder = data_home();
    return folder.empty() ? std::string() : folder + "/applications/" + launcher_icon_name + ".desktop";
}

std::string desktop_entry_text(const std::string &target, const std::string &name, const std::string &working_folder,
                               const std::string &description, const std::string &icon) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" + escape_value(name) + "\n"
           "Comment=" + escape_value(description) + "\n"
           "Exec=" + escape_value(exec_argument(target)) + "\n"
           "Path=" + escape_value(working_folder) + "\n"
           "Icon=" + escape_value(icon) + "\n"
           "Terminal=false\n"
           // Menus file it with the games rather than under "Other".
           "Categories=Game;\n";
}

void CreateDesktopIcon(const std::u16string &target, const std::u16string &name, const std::u16string &working_folder,
                       const std::u16string &description, const std::u16string &icon) {
    if (name.empty()) return;
    const std::string target8 = platform::to_utf8(target);
    const std::string text = desktop_entry_text(target8, platform::to_utf8(name), platform::to_utf8(working_folder),
                                                platform::to_utf8(description), icon.empty() ? target8 : platform::to_utf8(icon));

    // The menu's entry too, under the application's own name, so the game is
    // found where desktops list their programs and not only on the desktop.
    if (const std::string menu = menu_entry_path(); !menu.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(menu).parent_path(), ignored);
        write_entry(menu, text, 0644);
    }

    const std::string folder = desktop_folder();
    struct stat info{};
    if (folder.empty() || ::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
    const std::string path = folder + "/" + platform::to_utf8(name) + ".desktop";
    if (write_entry(path, text, 0755)) mark_trusted(path);
}

}  // namespace desktop
