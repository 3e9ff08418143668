# Run by CTest in script mode: cmake -DSOURCE_DIR=... -DSCRATCH_DIR=...
# -DGENERATOR=... -DCXX_COMPILER=... -P AddedAsSubdirectory.cmake
#
# Configures a project that adds this one with add_subdirectory, as a
# project that builds the component along with its own code does, and checks
# that this one then brings no install rules of its own into it.
file(REMOVE_RECURSE ${SCRATCH_DIR})
file(MAKE_DIRECTORY ${SCRATCH_DIR}/outer)
file(WRITE ${SCRATCH_DIR}/outer/CMakeLists.txt "
cmake_minimum_required(VERSION 3.25)
project(Outer LANGUAGES CXX)
add_subdirectory(\"${SOURCE_DIR}\" lumivar)
")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SCRATCH_DIR}/outer -B ${SCRATCH_DIR}/build -G ${GENERATOR}
          -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Configuring a project that adds this one failed (${status}):\n${out}\n${err}")
endif()

file(GLOB_RECURSE scripts ${SCRATCH_DIR}/build/lumivar/*cmake_install.cmake)
foreach(script IN LISTS scripts)
  file(STRINGS ${script} rules REGEX "file\\(INSTALL")
  if(rules)
    message(FATAL_ERROR "Added as a subdirectory, this project still installs files (${script}):\n${rules}")
  endif()
endforeach()
