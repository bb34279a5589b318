cmake_minimum_required(VERSION 3.16)
# Run as a script (cmake -DSOURCE_DIR=... -P): fails when code in a folder (or any of
# its subfolders) includes a header of a folder above it, or when a folder holding
# code is missing from the table. What each folder may use comes from the table the
# build links by (cmake/Layers.cmake), which is read from beside this script.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# Not the project's code: JUCE's and the image libraries' headers, and build output.
set(not_ours deps build .git)

kx_layer_folders(folders)
set(failures "")

file(GLOB top_level RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(entry IN LISTS top_level)
  if(IS_DIRECTORY ${SOURCE_DIR}/${entry} AND NOT entry IN_LIST folders AND NOT entry IN_LIST not_ours)
    file(GLOB_RECURSE code ${SOURCE_DIR}/${entry}/*.h ${SOURCE_DIR}/${entry}/*.cpp ${SOURCE_DIR}/${entry}/*.c)
    if(code)
      string(APPEND failures "  ${entry}/ holds code but is not in cmake/Layers.cmake\n")
    endif()
  endif()
endforeach()

foreach(folder IN LISTS folders)
  kx_layer_allowed("${folder}" allowed)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp ${SOURCE_DIR}/${folder}/*.c
                          ${SOURCE_DIR}/${folder}/*.inc)
  foreach(file IN LISTS files)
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
if(failures)
  message(FATAL_ERROR "Layering: a folder uses one above it\n${failures}")
endif()
