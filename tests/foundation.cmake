# The platform layer, the file record, the start-up settings and packsmith stamp.

# A real executable with a resource bundle, so that stamping it and running it
# shows the settings travelling from packsmith into a program that reads them.
add_executable(settings_probe ${CMAKE_CURRENT_SOURCE_DIR}/foundation/probe/settings_probe.cpp)
target_link_libraries(settings_probe PRIVATE face engine)
add_custom_command(TARGET settings_probe POST_BUILD
  COMMAND packsmith bundle $<TARGET_FILE:settings_probe> --strings ${PROJECT_SOURCE_DIR}/resources/strings.tsv
  VERBATIM)
add_dependencies(settings_probe packsmith)

file(GLOB foundation_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/foundation/*.cpp)
add_executable(foundation_tests ${foundation_test_sources})
target_link_libraries(foundation_tests PRIVATE face engine test_support GTest::gtest_main)
target_compile_definitions(foundation_tests PRIVATE SETTINGS_PROBE_PATH="$<TARGET_FILE:settings_probe>")
add_dependencies(foundation_tests settings_probe)
gtest_discover_tests(foundation_tests PROPERTIES LABELS foundation)

# The operating system is reached through src/Platform alone.
add_test(NAME Foundation.OnlyThePlatformCodeIncludesSystemHeaders
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-os-seam ${PROJECT_SOURCE_DIR})
set_tests_properties(Foundation.OnlyThePlatformCodeIncludesSystemHeaders PROPERTIES LABELS foundation)

# Nothing the Windows programs are built from keeps thread_local storage.
add_test(NAME Foundation.NoThreadLocalStorageInCodeBuiltForWindows
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/check-thread-locals ${PROJECT_SOURCE_DIR})
set_tests_properties(Foundation.NoThreadLocalStorageInCodeBuiltForWindows PROPERTIES LABELS foundation)
