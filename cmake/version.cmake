# The one place the version comes from: `git describe --always --dirty` of the
# source tree, and the commit's time for reproducible packages. Run as a
# script at every build; the files change only when the version does, so
# nothing rebuilds for nothing.
#   cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -P version.cmake
# writes OUTPUT_DIR/vantorel_version.h (for C, C++ and windres) and
# OUTPUT_DIR/version.txt (for scripts).
execute_process(COMMAND git describe --always --dirty
  WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE describe_result ERROR_QUIET)
if(NOT describe_result EQUAL 0 OR version STREQUAL "")
  # Sources outside a git checkout (an archive): say so rather than guess.
  set(version "unknown")
endif()

# The version resource wants four numbers; a tag like v1.2.3 gives them,
# anything else (a bare commit) gives 0.0.0.0 and the text says the rest.
set(numbers "0,0,0,0")
if(version MATCHES "^v?([0-9]+)\\.([0-9]+)(\\.([0-9]+))?")
  set(patch "${CMAKE_MATCH_4}")
  if(patch STREQUAL "")
    set(patch 0)
  endif()
  set(numbers "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${patch},0")
endif()

set(header "// Written by cmake/version.cmake at build time.
#pragma once
#define VANTOREL_VERSION \"${version}\"
#define VANTOREL_VERSION_NUMBERS ${numbers}
")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(pair IN ITEMS "vantorel_version.h|header" "version.txt|version")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 variable)
  set(content "${${variable}}")
  if(name STREQUAL "version.txt")
    set(content "${content}\n")
  endif()
  set(old "")
  if(EXISTS "${OUTPUT_DIR}/${name}")
    file(READ "${OUTPUT_DIR}/${name}" old)
  endif()
  if(NOT old STREQUAL content)
    # Written beside, then renamed: a reader never sees half a file.
    file(WRITE "${OUTPUT_DIR}/${name}.new" "${content}")
    file(RENAME "${OUTPUT_DIR}/${name}.new" "${OUTPUT_DIR}/${name}")
  endif()
endforeach()
