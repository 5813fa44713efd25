# Writes packsmith's manual page with help2man from the program's own help, and
# adds a section per command from `packsmith COMMAND --help`, so that the page
# says what the parser accepts.
#   cmake -D packsmith=... -D help2man=... -D include=... -D output=... -P ManPage.cmake
execute_process(COMMAND ${packsmith} --help OUTPUT_VARIABLE help COMMAND_ERROR_IS_FATAL ANY)
# A command's line, then the lines its description was wrapped onto.
string(REGEX MATCH "Subcommands:\n((  [a-z]+|   +)[^\n]*\n)+" listed "${help}")
string(REGEX MATCHALL "\n  [a-z]+" commands "${listed}")

set(sections "[COMMANDS]\n")
foreach(command IN LISTS commands)
  string(STRIP "${command}" command)
  execute_process(COMMAND ${packsmith} ${command} --help OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\nExit status:[^\n]*\n" "" text "${text}")
  # roff: a backslash is written \e, and a line must not begin with a control character.
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(APPEND sections ".SS ${command}\n.nf\n${text}.fi\n")
endforeach()
get_filename_component(folder ${output} DIRECTORY)
file(WRITE ${folder}/packsmith-commands.h2m "${sections}")

execute_process(
  COMMAND ${help2man} --no-info --section 1 --source "Brindlefen"
          --name "stamp, publish and serve updates of the Brindlefen launcher"
          --include ${include} --include ${folder}/packsmith-commands.h2m --output ${output} ${packsmith}
  COMMAND_ERROR_IS_FATAL ANY)
