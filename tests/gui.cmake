# The launcher's window as real widgets on Qt's offscreen platform, against a
# real packsmith serve; and the taskbar progress on a private D-Bus session bus.
if(BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Test)

  file(GLOB gui_test_support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/support/*.cpp)
  add_library(gui_test_support STATIC ${gui_test_support_sources})
  target_include_directories(gui_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/gui/support)
  target_link_libraries(gui_test_support PUBLIC launcher_window pack_writer test_support Qt6::Test GTest::gtest)
  # Some tests run the window with the build's own skin, taken from Launcher.
  target_compile_definitions(gui_test_support PUBLIC LAUNCHER_PATH="$<TARGET_FILE:Launcher>")
  add_dependencies(gui_test_support Launcher)

  file(GLOB gui_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/*.cpp)
  add_executable(gui_tests ${gui_test_sources})
  target_link_libraries(gui_tests PRIVATE gui_test_support)
  # No session bus: the window must do without taskbar progress.
  gtest_discover_tests(gui_tests DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS gui
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus")

  file(GLOB gui_bus_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/bus/*.cpp)
  add_executable(gui_bus_tests ${gui_bus_test_sources})
  target_link_libraries(gui_bus_tests PRIVATE gui_test_support Qt6::DBus)
  find_program(DBUS_RUN_SESSION dbus-run-session REQUIRED)
  add_test(NAME TaskbarProgressOnSessionBus COMMAND ${DBUS_RUN_SESSION} -- $<TARGET_FILE:gui_bus_tests>)
  set_tests_properties(TaskbarProgressOnSessionBus PROPERTIES
    TIMEOUT 300 LABELS gui ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

  # The real Launcher on Xvfb, with and without openbox and xcompmgr, which
  # each test starts for itself; driven with the real pointer (xdotool).
  file(GLOB gui_desktop_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/desktop/*.cpp)
  add_executable(gui_desktop_tests ${gui_desktop_test_sources})
  find_package(X11 REQUIRED)
  target_link_libraries(gui_desktop_tests PRIVATE skin test_support X11::xcb GTest::gtest_main)
  target_compile_definitions(gui_desktop_tests PRIVATE LAUNCHER_PATH="$<TARGET_FILE:Launcher>")
  add_dependencies(gui_desktop_tests Launcher)
  # Alone: what a compositor has drawn is read at fixed moments, which a busy
  # machine can make too early.
  gtest_discover_tests(gui_desktop_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS gui RUN_SERIAL TRUE)
endif()
