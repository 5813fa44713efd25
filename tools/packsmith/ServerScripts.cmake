# Writes a C++ source that holds the server's PHP scripts, so that an installed
# packsmith can put them into an update tree with no other file beside it.
# Usage: cmake -D output=FILE -D scripts="a.php;b.php" -P ServerScripts.cmake
set(text "// Written by ServerScripts.cmake from the server's scripts; do not edit.\n#include \"ServerScripts.h\"\n\nnamespace packsmith {\n\nconst ServerScript server_scripts[] = {\n")
foreach(script IN LISTS scripts)
  file(READ ${script} content)
  string(FIND "${content}" ")php_source\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${script} holds the raw string's end marker")
  endif()
  get_filename_component(name ${script} NAME)
  string(APPEND text "    {\"${name}\", R\"php_source(${content})php_source\"},\n")
endforeach()
string(APPEND text "};\nconst std::size_t server_script_count = sizeof server_scripts / sizeof server_scripts[0];\n\n}  // namespace packsmith\n")
file(WRITE ${output}.new "${text}")
file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
file(REMOVE ${output}.new)
