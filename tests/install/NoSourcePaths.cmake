# Run by CTest in script mode: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -P NoSourcePaths.cmake
#
# Installs the build into a fresh prefix and reads every installed library
# and program as strings: none may hold the absolute path of the source tree
# (source positions in messages, assertions or debug information, a build
# path left behind). BINARY_DIR is looked for as well when given.

set(prefix ${SCRATCH_DIR}/prefix)
file(REMOVE_RECURSE ${SCRATCH_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Installing failed (${status}):\n${err}")
endif()

set(paths ${SOURCE_DIR})
if(BINARY_DIR)
  list(APPEND paths ${BINARY_DIR})
endif()

file(GLOB_RECURSE installed LIST_DIRECTORIES false ${prefix}/bin/* ${prefix}/lib/* ${prefix}/lib64/*)
set(binaries 0)
set(found "")
foreach(file IN LISTS installed)
  # Libraries and programs only; the CMake package files name the prefix.
  if(file MATCHES "\\.(cmake|h|pc|json|txt|md)$")
    continue()
  endif()
  file(READ ${file} head LIMIT 4 HEX)
  if(NOT head MATCHES "^(7f454c46|4d5a)")  # ELF, or a Windows image
    continue()
  endif()
  math(EXPR binaries "${binaries} + 1")
  foreach(path IN LISTS paths)
    string(REGEX REPLACE "([][+.*()^$?|\\\\])" "\\\\\\1" pattern "${path}")
    file(STRINGS ${file} hits REGEX "${pattern}")
    if(hits)
      list(GET hits 0 first)
      string(APPEND found "\n  ${file}: ${first}")
    endif()
  endforeach()
endforeach()
if(binaries EQUAL 0)
  message(FATAL_ERROR "no installed library or program was found under ${prefix}")
endif()
if(found)
  message(FATAL_ERROR "installed binaries hold an absolute path of the build machine:${found}")
endif()
message(STATUS "${binaries} installed binaries hold no path of the source tree")
