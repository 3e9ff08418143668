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
  install(TARGETS kelmar_odx LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

foreach(program lumivar_cli lumivar_serve lumivar-cmd)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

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
