# How this project's targets are set up: warnings, export headers and public
# headers, each by one function.
include(GenerateExportHeader)

# Where the generated export headers go; a base directory of each library's
# export_header file set, so they are found in the build tree and installed
# beside the library's own headers.
set(LUMIVAR_EXPORT_HEADER_DIR ${PROJECT_BINARY_DIR}/exports)

# lumivar_target_warnings(TARGET): the project's warnings for one target,
# errors when LUMIVAR_WERROR is on. Only our own targets get them, never a
# dependency built alongside.
function(lumivar_target_warnings target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      # GCC 12 reports overlapping copies inside std::string concatenation at
      # -O2 and above that cannot happen (a known false positive of that
      # release); the check stays on for other compilers.
      target_compile_options(${target} PRIVATE -Wno-restrict)
    endif()
  endif()
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ${LUMIVAR_WERROR})
  lumivar_target_relative_paths(${target})
endfunction()

# lumivar_target_relative_paths(TARGET): source positions that TARGET's
# objects keep (__FILE__ in messages and assertions, the debug information)
# name files relative to the source tree, so that no binary holds the path
# of the machine it was built on. The build tree gets the same treatment
# where it lies outside the source tree.
function(lumivar_target_relative_paths target)
  if(MSVC)
    return()
  endif()
  set(maps "")
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE inside)
  if(NOT inside)
    list(APPEND maps "${PROJECT_BINARY_DIR}/=build/")
  endif()
  list(APPEND maps "${PROJECT_SOURCE_DIR}/=")
  # A compiler launcher may pass the sources relative to the build tree
  # (ccache with a base directory does), so their relative spelling is
  # mapped as well.
  file(RELATIVE_PATH relative_source "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
  string(REGEX REPLACE "/+$" "" relative_source "${relative_source}")
  if(relative_source MATCHES "^\\.\\.")
    list(APPEND maps "${relative_source}/=")
  endif()
  foreach(map IN LISTS maps)
    target_compile_options(${target} PRIVATE "-ffile-prefix-map=${map}" "-fmacro-prefix-map=${map}")
  endforeach()
endfunction()

# lumivar_warnings_below(DIR): lumivar_target_warnings for every target that
# compiles sources, defined in DIR and the directories below it that belong
# to this project. The top level calls it once, after every target exists,
# so that no target goes without.
function(lumivar_warnings_below dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      lumivar_target_warnings(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdir}" NORMALIZE ours)
    if(ours)
      lumivar_warnings_below(${subdir})
    endif()
  endforeach()
endfunction()

# lumivar_export_header(TARGET BASE name HEADER path [OBJECTS objlib]):
# generates the header that marks what TARGET exports, as
# ${LUMIVAR_EXPORT_HEADER_DIR}/path, and makes it a public header of TARGET.
# Its macro is name_API; name_BUILDING is defined while TARGET is compiled,
# and users of a static build of the same sources define name_STATIC. OBJECTS
# names the object library that TARGET is made of, compiled as part of it.
function(lumivar_export_header target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASE;HEADER;OBJECTS" "")
  set_target_properties(${target} PROPERTIES DEFINE_SYMBOL ${arg_BASE}_BUILDING)
  generate_export_header(${target}
    BASE_NAME ${arg_BASE}
    EXPORT_MACRO_NAME ${arg_BASE}_API
    STATIC_DEFINE ${arg_BASE}_STATIC
    EXPORT_FILE_NAME ${LUMIVAR_EXPORT_HEADER_DIR}/${arg_HEADER})
  target_sources(${target} PUBLIC FILE_SET export_header TYPE HEADERS
    BASE_DIRS ${LUMIVAR_EXPORT_HEADER_DIR}
    FILES ${LUMIVAR_EXPORT_HEADER_DIR}/${arg_HEADER})
  if(arg_OBJECTS)
    target_compile_definitions(${arg_OBJECTS} PRIVATE ${arg_BASE}_BUILDING)
    target_include_directories(${arg_OBJECTS} PUBLIC $<BUILD_INTERFACE:${LUMIVAR_EXPORT_HEADER_DIR}>)
  endif()
endfunction()

# lumivar_public_headers(TARGET FILES...): the headers, relative to the
# source tree, that TARGET's users include; installed under include/lumivar
# in the same directories.
function(lumivar_public_headers target)
  target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${ARGN})
endfunction()
