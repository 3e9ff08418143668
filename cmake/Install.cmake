# Installation: the shared libraries a host links, the headers it compiles
# against under include/lumivar, a CMake package (find_package(Lumivar) gives
# Lumivar::lumivar, Lumivar::kelmar, Lumivar::platform, Lumivar::buffers and
# Lumivar::logging), the lumivar command with its interpreter, and the
# example descriptions.
include(CMakePackageConfigHelpers)

set(lumivar_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Lumivar)
set(lumivar_header_dir ${CMAKE_INSTALL_INCLUDEDIR}/lumivar)

set_target_properties(lumivar_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(lumivar_buffers PROPERTIES EXPORT_NAME buffers)
set_target_properties(lumivar_logging PROPERTIES EXPORT_NAME logging)

# Each library's public headers and generated export header are its file
# sets (cmake/LumivarTargets.cmake).
install(TARGETS lumivar kelmar lumivar_platform lumivar_buffers lumivar_logging
  EXPORT LumivarTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${lumivar_header_dir}
  FILE_SET export_header DESTINATION ${lumivar_header_dir}
  INCLUDES DESTINATION ${lumivar_header_dir})

# The model library's ODX module, beside the library that loads it; no host
# links it.
if(TARGET kelmar_odx)
  # Beside kelmar: on Windows that is the program directory.
  install(TARGETS kelmar_odx LIBRARY DESTINATION $<IF:$<BOOL:${WIN32}>,${CMAKE_INSTALL_BINDIR},${CMAKE_INSTALL_LIBDIR}>)
endif()

foreach(program lumivar_cli lumivar_serve lumivar-cmd)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The MinGW runtime beside the programs and DLLs, so that the installed
# folder runs with no search path of its own.
if(LUMIVAR_MINGW_RUNTIME)
  install(FILES ${LUMIVAR_MINGW_RUNTIME} DESTINATION ${CMAKE_INSTALL_BINDIR})
  # An installation with --strip (the ZIP's) drops their debugging sections
  # too, as it does ours.
  foreach(runtime IN LISTS LUMIVAR_MINGW_RUNTIME)
    cmake_path(GET runtime FILENAME name)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
endif()")
  endforeach()
endif()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lumivar/examples
  FILES_MATCHING PATTERN "*.json" PATTERN "*.odx-d" PATTERN "*.pdx"
  PATTERN "seat-heater" EXCLUDE)

install(EXPORT LumivarTargets
  NAMESPACE Lumivar::
  DESTINATION ${lumivar_package_dir})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/LumivarConfig.cmake.in
  ${PROJECT_BINARY_DIR}/LumivarConfig.cmake
  INSTALL_DESTINATION ${lumivar_package_dir}
  PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/LumivarConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/LumivarConfig.cmake
  ${PROJECT_BINARY_DIR}/LumivarConfigVersion.cmake
  DESTINATION ${lumivar_package_dir})

# A ZIP of the installed folder (cpack, or the windows-release workflow):
# bin/ with the programs, the DLLs and the MinGW runtime, include/, lib/ and
# share/, under one top directory named after the package.
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME lumivar)
set(CPACK_PACKAGE_VENDOR "Lumivar")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
if(WIN32)
  set(CPACK_SYSTEM_NAME windows-x86_64)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
