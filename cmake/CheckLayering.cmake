cmake_minimum_required(VERSION 3.16)
# Run as a script (cmake -DSOURCE_DIR=... -P): fails when code in a folder (or any of
# its subfolders) includes a header of a folder above it, when a folder holding code
# is missing from the table, or when includes go round in a circle anywhere (a header
# and its source count as one part: A.cpp including B.h and B.cpp including A.h is one). What each folder may use comes from the table the
# build links by (cmake/Layers.cmake), which is read from beside this script.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# Not the project's code: JUCE's and the image libraries' headers, and build output.
set(not_ours deps build .git)

kx_layer_folders(folders)
set(failures "")

file(GLOB top_level RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(entry IN LISTS top_level)
  # Build folders beside the default one (build-*, ignored by git) are build output too.
  if(IS_DIRECTORY ${SOURCE_DIR}/${entry} AND NOT entry IN_LIST folders AND NOT entry IN_LIST not_ours
     AND NOT entry MATCHES "^build-")
    file(GLOB_RECURSE code ${SOURCE_DIR}/${entry}/*.h ${SOURCE_DIR}/${entry}/*.cpp ${SOURCE_DIR}/${entry}/*.c)
    if(code)
      string(APPEND failures "  ${entry}/ holds code but is not in cmake/Layers.cmake\n")
    endif()
  endif()
endforeach()

set(modules "")
foreach(folder IN LISTS folders)
  kx_layer_allowed("${folder}" allowed)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c
                          ${SOURCE_DIR}/${folder}/*.inc)
  foreach(file IN LISTS files)
    # The part this file belongs to, and the parts it includes, for the circles below.
    file(RELATIVE_PATH relative ${SOURCE_DIR} ${file})
    string(REGEX REPLACE "\\.[^./]*$" "" module "${relative}")
    list(APPEND modules "${module}")
    string(MAKE_C_IDENTIFIER "${module}" id)
    get_filename_component(here "${relative}" DIRECTORY)
    file(STRINGS ${file} quoted REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS quoted)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
      if(EXISTS "${SOURCE_DIR}/${included}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${included}")
        set(target "${included}")
      elseif(here AND EXISTS "${SOURCE_DIR}/${here}/${included}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${here}/${included}")
        set(target "${here}/${included}")
      else()
        continue()   # a system, generated or third-party header
      endif()
      string(REGEX REPLACE "\\.[^./]*$" "" used_module "${target}")
      if(NOT used_module STREQUAL module)
        list(APPEND uses_${id} "${used_module}")
      endif()
    endforeach()

    # The first folder of a quoted include path: "scanning/FileVerdict.h", "../app/X.h".
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"(\\.\\./)*([^\"/]+)/.*" "\\2" used "${line}")
      if(line MATCHES "\"\\.\\./")
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        string(APPEND failures "  ${shown} reaches out of its folder: ${line}\n")
      elseif(used IN_LIST folders AND NOT used IN_LIST allowed)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        string(APPEND failures "  ${shown} includes ${used}/\n")
      endif()
    endforeach()
  endforeach()
endforeach()
# Circles: parts that include nothing still left, and parts nothing left includes,
# are taken away until nothing changes; what remains goes round.
list(REMOVE_DUPLICATES modules)
set(remaining ${modules})
set(changed TRUE)
while(changed)
  set(changed FALSE)
  set(included_by_remaining "")
  foreach(module IN LISTS remaining)
    string(MAKE_C_IDENTIFIER "${module}" id)
    set(uses_remaining "")
    foreach(used IN LISTS uses_${id})
      if(used IN_LIST remaining)
        list(APPEND uses_remaining "${used}")
      endif()
    endforeach()
    set(uses_${id} ${uses_remaining})
    list(APPEND included_by_remaining ${uses_remaining})
  endforeach()
  foreach(module IN LISTS remaining)
    string(MAKE_C_IDENTIFIER "${module}" id)
    if(NOT uses_${id} OR NOT module IN_LIST included_by_remaining)
      list(REMOVE_ITEM remaining "${module}")
      set(changed TRUE)
    endif()
  endforeach()
endwhile()
if(remaining)
  list(JOIN remaining ", " circle)
  string(APPEND failures "  includes go round in a circle among: ${circle}\n")
endif()

if(failures)
  message(FATAL_ERROR "Layering: an include goes where it must not\n${failures}")
endif()
