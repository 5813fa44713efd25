# The command lines of packsmith and launcher-cli, and what packsmith bundle
# accepts; both programs are run as an operator or a script would run them.
file(GLOB tools_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tools/*.cpp)
add_executable(tools_tests ${tools_test_sources})
target_link_libraries(tools_tests PRIVATE test_support engine GTest::gtest_main)
target_compile_definitions(tools_tests PRIVATE
  LAUNCHER_CLI_PATH="$<TARGET_FILE:launcher-cli>"
  PROJECT_VERSION_TEXT="${PROJECT_VERSION}")
add_dependencies(tools_tests launcher-cli packsmith)
if(BUILD_GUI)
  target_compile_definitions(tools_tests PRIVATE LAUNCHER_PATH="$<TARGET_FILE:Launcher>")
  add_dependencies(tools_tests Launcher)
endif()
gtest_discover_tests(tools_tests PROPERTIES LABELS tools)

# The examples of packsmith's manual page, run as written.
if(BUILD_GUI)
  add_test(NAME Tools.TheManualPagesExamplesRunAsWritten
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/manual_examples_test.sh $<TARGET_FILE:packsmith>
                   $<TARGET_FILE:Launcher> ${PROJECT_SOURCE_DIR}/tools/packsmith/packsmith.h2m)
  set_tests_properties(Tools.TheManualPagesExamplesRunAsWritten PROPERTIES TIMEOUT 120 LABELS tools)
endif()
