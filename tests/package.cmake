# The .deb: CPack makes it from what `cmake --install` installs, dpkg -x unpacks
# it into a temporary root, and the programs run from there.
add_test(NAME Package.DebUnpacksAndRuns
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/deb_test.sh ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
set_tests_properties(Package.DebUnpacksAndRuns PROPERTIES TIMEOUT 300 LABELS package)
# What the package holds, so that `scripts/test PRESET package` builds it first.
add_custom_target(package_tests)
add_dependencies(package_tests packsmith launcher-cli package_documents)
foreach(optional packsmith_manual Launcher)
  if(TARGET ${optional})
    add_dependencies(package_tests ${optional})
  endif()
endforeach()
