// Launcher: the player's program. It lives in the game's client folder, brings
// the folder up to date in its skinned window and starts the game.
#include "MainWnd.h"

#include "Platform/Application.h"
#include "Platform/CommandLine.h"
#include "Platform/Files.h"
#include "Platform/Process.h"
#include "Platform/Thread.h"
#include "QtPlatform/QtMessageBox.h"
#include "QtPlatform/QtUiDispatcher.h"

#include <QApplication>

int main(int argc, char **argv) {
    // Help and the version are answered before any window is made, so that they
    // work without a display; what the launcher does not know (Qt's own -platform,
    // -display and the like) is left to Qt.
    CLI::App command_line("Brings its own folder (the client folder) up to date from the update server stamped into "
                          "this program, in its window, then offers to start the game.",
                          "Launcher");
    command_line.allow_extras();
    platform::add_version_flag(command_line);
    if (auto exit_code = platform::parse_command_line(command_line, argc, argv)) return *exit_code;

    // The two windows are kept together by their places on the screen, which
    // X11 lets a program set and Wayland does not: under a Wayland session the
    // launcher runs through its X server.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindlefen"));
    QGuiApplication::setDesktopFileName(QStringLiteral("brindlefen"));
    // The application ends with the background window, which the foreground
    // window (a tool window) does not count as.
    QApplication::setQuitOnLastWindowClosed(false);

    // The launcher lives in the client folder, and updates it wherever it was started from.
    platform::enter_folder(platform::executable_folder());

    QtUiDispatcher dispatcher;
    platform::set_ui_dispatcher(&dispatcher);
    install_qt_message_boxes();
    // A self-update has started its script, which waits for this process to end.
    platform::set_terminate_handler(
        [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); });

    try {
        CreateForms();
        QApplication::exec();
    } catch (const std::exception &error) {
        show_exception(error);
    } catch (...) {
        show_exception(std::runtime_error(""));
    }
    DestroyForms();
    platform::set_ui_dispatcher(nullptr);
    return 0;
}
