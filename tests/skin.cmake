# Skin controls: the image pack (with packsmith's writer), the image button and
# the image progress bar, as real widgets on Qt's offscreen platform.
if(BUILD_GUI)
  file(GLOB skin_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/skin/*.cpp)
  add_executable(skin_tests ${skin_test_sources})
  target_link_libraries(skin_tests PRIVATE skin pack_writer test_support GTest::gtest)
  gtest_discover_tests(skin_tests PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen LABELS skin)
endif()
