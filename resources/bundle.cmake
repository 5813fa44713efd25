# Bundles every resource the launcher window reads into an executable: the
# image pack, the label font, the string table, and each picture the skin
# painter drew for the stored form (FORM:<Control>.<Property>) and the desktop
# (ICON:<size>), and that it is the launcher window.
#   cmake -D packsmith=... -D target=... -D pack=... -D font=... -D skin=...
#         -D strings=... -P bundle.cmake
file(GLOB form_pictures LIST_DIRECTORIES false ${skin}/form/*.png)
file(GLOB icons LIST_DIRECTORIES false ${skin}/icon/*.png)
if(NOT form_pictures OR NOT icons)
  message(FATAL_ERROR "bundle.cmake: no pictures under ${skin}")
endif()
set(arguments RCDATA:1=${pack} RCDATA:CANDARA=${font})
foreach(kind_and_list FORM:form_pictures ICON:icons)
  string(REPLACE ":" ";" pair ${kind_and_list})
  list(GET pair 0 kind)
  list(GET pair 1 list)
  foreach(picture IN LISTS ${list})
    get_filename_component(name ${picture} NAME_WLE)
    list(APPEND arguments ${kind}:${name}=${picture})
  endforeach()
endforeach()
execute_process(COMMAND ${packsmith} bundle ${target} --kind window --strings ${strings} ${arguments}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "bundle.cmake: packsmith bundle failed (${result})")
endif()
