# Carries a file in the program's own data as a byte array.
#
# Included: kx_embed_file(TARGET INPUT CLASS HEADER) adds to TARGET a source,
# generated in the build folder whenever INPUT changes, that defines
# CLASS::data[] and CLASS::size as declared in HEADER.
# Run as a script (cmake -P) with INPUT, OUTPUT, CLASS and HEADER: writes that source.

if(CMAKE_SCRIPT_MODE_FILE)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Sixteen bytes a line (CMake's expressions have no counted repeats).
  string(REPEAT "0x[0-9a-f][0-9a-f]," 16 line)
  string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
  get_filename_component(name "${INPUT}" NAME)
  file(WRITE "${OUTPUT}.tmp"
    "// Generated from ${name} at build time; do not edit.\n"
    "#include \"${HEADER}\"\n\n"
    "const unsigned char ${CLASS}::data[] = {\n    ${bytes}\n};\n"
    "const int ${CLASS}::size = ${size};\n")
  file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
  return()
endif()

set(KX_EMBED_FILE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(kx_embed_file target input class header)
  get_filename_component(input "${input}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/embedded/${class}.cpp")
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DCLASS=${class} -DHEADER=${header}
            -P "${KX_EMBED_FILE_SCRIPT}"
    DEPENDS "${input}" "${KX_EMBED_FILE_SCRIPT}"
    COMMENT "Embedding ${class}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
