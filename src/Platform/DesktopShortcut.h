#pragma once
// The desktop shortcut to the launcher: a desktop entry in the user's desktop
// folder, rewritten at every start so that it follows a moved client folder.
#include <string>

namespace desktop {

// The user's desktop folder: XDG_DESKTOP_DIR of user-dirs.dirs, else $HOME/Desktop.
// Empty when neither HOME nor XDG_CONFIG_HOME tells where it would be.
std::string desktop_folder();

// The launcher's icon, found by name in the user's icon theme folder, where it
// is kept in each of the usual sizes; empty when there is no such folder.
inline constexpr const char *launcher_icon_name = "brindlefen";
std::string launcher_icon_path(int size);
// Where the menu's entry for the launcher goes: the XDG applications folder, under
// the application's id; "" without a home.
std::string menu_entry_path();

// Writes NAME.desktop that starts `target` in `working_folder`, with
// `description` as its tooltip and `icon` (a picture file or an icon name) as
// its icon; the target itself serves as the icon when none is given. An empty
// name writes nothing, and so does a missing desktop folder (it is not
// created). Failures to write are not reported.
void CreateDesktopIcon(const std::u16string &target, const std::u16string &name, const std::u16string &working_folder,
                       const std::u16string &description, const std::u16string &icon = {});

// The text of such an entry.
std::string desktop_entry_text(const std::string &target, const std::string &name, const std::string &working_folder,
                               const std::string &description, const std::string &icon);

}  // namespace desktop
