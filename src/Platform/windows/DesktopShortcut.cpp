// The desktop shortcut on Windows: a shell link (.lnk) in the user's desktop
// folder, made once; a player who moved or changed it keeps theirs.
#include "Platform/DesktopShortcut.h"
#include "Platform/windows/Windows.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <filesystem>

namespace desktop {

using namespace platform;

namespace {

// Reinterprets the UTF-16 units as wchar_t, which is 16 bits on Windows.
const wchar_t *wide(const std::u16string &text) { return reinterpret_cast<const wchar_t *>(text.c_str()); }

}  // namespace

// Returns empty when the shell cannot give the folder. The shell's buffer is freed either way,
// since CoTaskMemFree accepts null.
std::string desktop_folder() {
    PWSTR folder = nullptr;
    std::string path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &folder))) path = windows::engine_path(folder);
    CoTaskMemFree(folder);
    return path;
}

void CreateDesktopIcon(const std::u16string &target, const std::u16string &name, const std::u16string &working_folder,
                       const std::u16string &description, const std::u16string &icon) {
    const std::string folder = desktop_folder();
    if (name.empty() || folder.empty()) return;
    const std::filesystem::path link =
        std::filesystem::path(windows::wide_path(folder)) / (std::wstring(wide(name)) + L".lnk");
    std::error_code error;
    // An existing shortcut of that name is left alone. A missing desktop folder, or an error while
    // checking it, also stops here.
    if (std::filesystem::exists(link, error) || !std::filesystem::is_directory(link.parent_path(), error)) return;

    IShellLinkW *shell_link = nullptr;
    // CoCreateInstance needs COM initialised on this thread; a failure here just skips the
    // shortcut.
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&shell_link))))
        return;
    shell_link->SetPath(wide(target));
    shell_link->SetWorkingDirectory(wide(working_folder));
    shell_link->SetDescription(wide(description));
    // With no icon given, the target's first icon is used.
    shell_link->SetIconLocation(icon.empty() ? wide(target) : wide(icon), 0);
    IPersistFile *file = nullptr;
    if (SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        file->Save(link.c_str(), TRUE);
        file->Release();
    }
    shell_link->Release();
}

}  // namespace desktop
