# End to end: the built launcher-cli against `packsmith serve` and download.php.
file(GLOB e2e_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/*.cpp)
add_executable(e2e_tests ${e2e_test_sources})
target_link_libraries(e2e_tests PRIVATE test_support engine cli_text GTest::gtest_main)
target_compile_definitions(e2e_tests PRIVATE LAUNCHER_CLI_PATH="$<TARGET_FILE:launcher-cli>")
add_dependencies(e2e_tests launcher-cli packsmith)
gtest_discover_tests(e2e_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS e2e)
# The launchers replace themselves side by side: the window too, where it is built.
if(BUILD_GUI)
  target_compile_definitions(e2e_tests PRIVATE LAUNCHER_PATH="$<TARGET_FILE:Launcher>")
  add_dependencies(e2e_tests Launcher)
endif()
