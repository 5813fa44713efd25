# The rules every side of the update protocol shares: letter case, the path rule,
# object names and batches. No server and no engine: the library alone.
file(GLOB protocol_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/protocol/*.cpp)
add_executable(protocol_tests ${protocol_test_sources})
target_include_directories(protocol_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support)
target_link_libraries(protocol_tests PRIVATE protocol platform CURL::libcurl GTest::gtest_main)
if(NOT WIN32)
  gtest_discover_tests(protocol_tests DISCOVERY_TIMEOUT 30 PROPERTIES LABELS protocol)
endif()
