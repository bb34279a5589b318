cmake_minimum_required(VERSION 3.16)
# Run as a script (cmake -DSOURCE_DIR=... -DWORK_DIR=... -P): the layering check on
# small trees, each with an include planted in it, must fail and name what is wrong;
# on a tree without one, and on the project's own sources, it must pass.
set(check ${SOURCE_DIR}/cmake/CheckLayering.cmake)

# name | file to plant | its include | expected: pass, or the text the failure names.
# Several files: "file=include" pairs joined by "&" in the second field, none in the third.
set(cases
  "a folder using one below it|scanning/Verdict.cpp|settings/ConfigStore.h|pass"
  "the engine including the program|GRAVLOK Engine/Planted.cpp|app/KestrixApp.h|GRAVLOK Engine/Planted.cpp includes app/"
  "the engine including a scanning header|GRAVLOK Engine/Planted.h|scanning/FileVerdict.h|GRAVLOK Engine/Planted.h includes scanning/"
  "a subfolder of IcoSweep including the panels|IcoSweep/sub/deeper/Planted.cpp|panels/FixGUI.h|IcoSweep/sub/deeper/Planted.cpp includes panels/"
  "the benchmarks including the tests|bench/Planted.cpp|tests/support/MessageLoop.h|bench/Planted.cpp includes tests/"
  "the look including the platform|look/Planted.cpp|platform/Seam.h|look/Planted.cpp includes platform/"
  "the scanning core including its windows|scanning/Planted.cpp|scanui/VerdictPrompts.h|scanning/Planted.cpp includes scanui/"
  "an include that climbs out of its folder|settings/Planted.cpp|../app/MainWindow.h|settings/Planted.cpp reaches out of its folder"
  "a folder of code missing from the table|extra/Planted.cpp|platform/Seam.h|extra/ holds code but is not in cmake/Layers.cmake"
  "parts that include each other only one way|app/A.h=&app/B.h=&app/A.cpp=app/B.h&app/B.cpp=app/B.h||pass"
  "two parts including each other through their sources|app/A.h=&app/B.h=&app/A.cpp=app/B.h&app/B.cpp=app/A.h||circle among: app/A, app/B"
  "a circle of three: application, window, session end|app/KestrixApp.h=&app/MainWindow.h=&app/SessionEnd.h=&app/KestrixApp.cpp=app/MainWindow.h&app/MainWindow.cpp=app/SessionEnd.h&app/SessionEnd.cpp=app/KestrixApp.h&app/Main.cpp=app/KestrixApp.h||circle among: app/KestrixApp, app/MainWindow, app/SessionEnd")

set(failed "")
set(index 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 planted)
  list(GET parts 2 include)
  list(GET parts 3 expected)
  math(EXPR index "${index} + 1")
  set(tree ${WORK_DIR}/tree${index})
  file(REMOVE_RECURSE ${tree})
  if(include)
    file(WRITE "${tree}/${planted}" "#include \"${include}\"\n")
  else()
    string(REPLACE "&" ";" pairs "${planted}")
    foreach(pair IN LISTS pairs)
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 planted_file)
      list(LENGTH pair count)
      set(text "")
      if(count GREATER 1)
        list(GET pair 1 planted_include)
        if(planted_include)
          set(text "#include \"${planted_include}\"\n")
        endif()
      endif()
      file(WRITE "${tree}/${planted_file}" "${text}")
    endforeach()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${check}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected STREQUAL "pass")
    if(NOT result EQUAL 0)
      string(APPEND failed "  ${name}: failed, expected to pass\n${err}\n")
    endif()
  else()
    string(FIND "${err}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      string(APPEND failed "  ${name}: expected a failure naming \"${expected}\", got (${result}):\n${err}\n")
    else()
      message(STATUS "${name}: fails as it should")
    endif()
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -P ${check}
                RESULT_VARIABLE result ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  string(APPEND failed "  the project's own sources: ${err}\n")
endif()

if(failed)
  message(FATAL_ERROR "The layering check did not judge as expected:\n${failed}")
endif()
