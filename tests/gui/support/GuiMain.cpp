// The GUI tests run real widgets on Qt's offscreen platform, with the window's
// own way of carrying worker calls onto the GUI thread.
#include "QtPlatform/QtUiDispatcher.h"

#include "Platform/Thread.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start the test program afresh, so no Qt or worker thread is forked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The build lists the tests without the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("brindlefen"));
    QApplication::setQuitOnLastWindowClosed(false);
    QtUiDispatcher dispatcher;
    platform::set_ui_dispatcher(&dispatcher);
    const int result = RUN_ALL_TESTS();
    platform::set_ui_dispatcher(nullptr);
    return result;
}
