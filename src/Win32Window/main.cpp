// Launcher.exe: the player's program on Windows. Reads the settings stamped
// into it, makes the desktop shortcut when they ask for one, and runs the
// window until the player closes it or starts the game.
#include "Face/StartupSettings.h"
#include "Win32Window/LauncherWindow.h"

#include "Platform/Application.h"
#include "Platform/DesktopShortcut.h"
#include "Platform/Files.h"
#include "Platform/MessageBox.h"
#include "Platform/Process.h"
#include "Platform/Utf.h"
#include "Settings.h"

#include <windows.h>
#include <objbase.h>

#include <exception>

namespace {

HWND owner = nullptr;

const wchar_t *wide(const std::u16string &text) { return reinterpret_cast<const wchar_t *>(text.c_str()); }

UINT icon_style(platform::MsgIcon icon) {
    switch (icon) {
    case platform::MsgIcon::Error: return MB_ICONERROR;
    case platform::MsgIcon::Warning: return MB_ICONWARNING;
    case platform::MsgIcon::Information: return MB_ICONINFORMATION;
    case platform::MsgIcon::None: break;
    }
    return 0;
}

// Boxes are owned by the launcher's window once there is one, so that they
// stay above it and it takes no input while one is open.
void install_boxes() {
    platform::set_message_box_handler([](const std::u16string &text, const std::u16string &caption, platform::MsgIcon icon) {
        MessageBoxW(owner, wide(text), wide(caption), MB_OK | icon_style(icon) | (owner ? 0 : MB_TASKMODAL));
    });
    platform::set_question_handler([](const std::u16string &text, const std::u16string &caption) {
        return MessageBoxW(owner, wide(text), wide(caption), MB_YESNO | MB_ICONQUESTION) == IDYES;
    });
    platform::set_terminate_handler([] { PostQuitMessage(0); });
    platform::set_exit_now_handler([](int code) { platform::exit_now(code); });
}

void make_shortcut() {
    if (stamped::settings.skip_shortcut) return;
    desktop::CreateDesktopIcon(platform::to_utf16(platform::executable_path()), stamped::settings.shortcut_name,
                               platform::to_utf16(platform::executable_folder()), u"Play Brindlefen");
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    install_boxes();
    // The launcher lives in the client folder, and updates it wherever it was started from.
    platform::enter_folder(platform::executable_folder());
    try {
        face::read_settings();
        make_shortcut();
        win32::LauncherWindow window;
        if (!window.open(instance)) {
            platform::message_box(u"The launcher's window could not be created.", u"Error", platform::MsgIcon::Error);
            return 1;
        }
        owner = window.handle();
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        owner = nullptr;
    } catch (const std::exception &error) {
        platform::message_box(platform::to_utf16(error.what()), u"Error", platform::MsgIcon::Error);
        return 1;
    }
    return 0;
}
