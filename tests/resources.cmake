# The launcher's resources as the build bundles them: the test program gets
# exactly what the window gets, and checks the pictures against the layout.
if(BUILD_GUI)
  add_executable(resources_tests ${CMAKE_CURRENT_SOURCE_DIR}/resources/ResourcesTest.cpp)
  target_link_libraries(resources_tests PRIVATE skin test_support GTest::gtest_main)
  bundle_launcher_resources(resources_tests)
  gtest_discover_tests(resources_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS resources)
endif()
