# The update tree's tools: packsmith publish, packsmith serve and server/download.php.

add_executable(server_tests
  server/PublishTest.cpp
  server/ProtocolTest.cpp
  server/HttpClient.cpp
  server/LivePublishTest.cpp
  server/SlowHeaderTest.cpp
  server/RangeTest.cpp
)
target_link_libraries(server_tests PRIVATE test_support GTest::gtest_main CURL::libcurl BZip2::BZip2 PkgConfig::PUGIXML
                                           PkgConfig::ZSTD)
# The live publish test runs a launcher against the tree being published.
target_compile_definitions(server_tests PRIVATE LAUNCHER_CLI_PATH="$<TARGET_FILE:launcher-cli>")
add_dependencies(server_tests launcher-cli)
gtest_discover_tests(server_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300 LABELS server)
