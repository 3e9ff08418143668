# The Windows cross build (preset windows): what the build takes from the
# host, and how its programs run under Wine.
#
# - Header-only dependencies come in through a sysroot of their own in the
#   build tree (their headers and package files copied there), never through
#   the host's /usr/include.
# - GoogleTest is cross-built from Debian's sources into the same sysroot,
#   once per build tree.
# - The MinGW runtime DLLs are copied beside the binaries.
# - Programs run under Wine through CMAKE_CROSSCOMPILING_EMULATOR, a script
#   with a Wine prefix of the build's own.
set(LUMIVAR_SYSROOT ${PROJECT_BINARY_DIR}/sysroot)
list(APPEND CMAKE_FIND_ROOT_PATH ${LUMIVAR_SYSROOT})
# pkg-config sees the sysroot alone, not the host's libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${LUMIVAR_SYSROOT}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Header-only packages: directory under /usr/include, package directory
# under /usr/share/cmake. Their package files find the headers relative to
# themselves.
foreach(package "nlohmann;nlohmann_json" "CLI;CLI11")
  list(GET package 0 header_dir)
  list(GET package 1 package_dir)
  if(EXISTS /usr/include/${header_dir} AND EXISTS /usr/share/cmake/${package_dir})
    file(COPY /usr/include/${header_dir} DESTINATION ${LUMIVAR_SYSROOT}/include)
    file(COPY /usr/share/cmake/${package_dir} DESTINATION ${LUMIVAR_SYSROOT}/share/cmake)
  endif()
endforeach()

if(LUMIVAR_BUILD_TESTS AND NOT EXISTS ${LUMIVAR_SYSROOT}/lib/cmake/GTest/GTestConfig.cmake)
  set(googletest_source /usr/src/googletest)
  set(googletest_build ${PROJECT_BINARY_DIR}/googletest-build)
  message(STATUS "Cross-building GoogleTest from ${googletest_source}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${googletest_source} -B ${googletest_build} -G ${CMAKE_GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=${LUMIVAR_SYSROOT}
      -DBUILD_SHARED_LIBS=OFF
      -Dgtest_disable_pthreads=OFF
    RESULT_VARIABLE status OUTPUT_QUIET)
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${googletest_build} RESULT_VARIABLE status OUTPUT_QUIET)
  endif()
  if(status EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${googletest_build} RESULT_VARIABLE status OUTPUT_QUIET)
  endif()
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "GoogleTest could not be cross-built from ${googletest_source} (Debian package googletest)")
  endif()
endif()

# The MinGW runtime beside the programs and DLLs, from the directories the
# toolchain file names (LUMIVAR_MINGW_RUNTIME_DIRS); LUMIVAR_MINGW_RUNTIME
# lists them for installation (cmake/Install.cmake). One shared runtime for
# every DLL: they pass std::wstring and exceptions between them.
set(LUMIVAR_MINGW_RUNTIME "")
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  unset(runtime_path CACHE)
  find_file(runtime_path ${runtime} PATHS ${LUMIVAR_MINGW_RUNTIME_DIRS} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT runtime_path)
    message(FATAL_ERROR "${runtime} of the MinGW runtime not found in ${LUMIVAR_MINGW_RUNTIME_DIRS}")
  endif()
  file(COPY ${runtime_path} DESTINATION ${PROJECT_BINARY_DIR}/bin)
  list(APPEND LUMIVAR_MINGW_RUNTIME ${runtime_path})
  unset(runtime_path CACHE)
endforeach()

# Wine: a prefix of the build's own, made once (wineboot --init), and the
# script that runs a program in it headless. LUMIVAR_WINE_PATH is the
# Windows search path the programs get, the directory of the test bridge to
# the layout tool included.
find_program(LUMIVAR_WINE wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(LUMIVAR_WINESERVER wineserver64 wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(LUMIVAR_WINE AND LUMIVAR_WINESERVER)
  set(LUMIVAR_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
  set(LUMIVAR_WINE_BRIDGE_DIR ${PROJECT_BINARY_DIR}/wine-bridge)
  set(LUMIVAR_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${LUMIVAR_WINE_RUN} @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  if(NOT EXISTS ${LUMIVAR_WINE_PREFIX}/system.reg)
    message(STATUS "Making the Wine prefix ${LUMIVAR_WINE_PREFIX}")
    execute_process(COMMAND ${LUMIVAR_WINE_RUN} wineboot --init RESULT_VARIABLE status
      OUTPUT_QUIET ERROR_VARIABLE wineboot_errors)
    if(NOT status EQUAL 0)
      # Wine says little of why; a full disk (status 53, "could not load
      # kernel32.dll") is the cause seen most, so the room left is shown.
      file(REMOVE_RECURSE ${LUMIVAR_WINE_PREFIX})
      execute_process(COMMAND df -h ${PROJECT_BINARY_DIR} OUTPUT_VARIABLE free_space ERROR_QUIET)
      message(FATAL_ERROR "wineboot --init failed (${status}) making ${LUMIVAR_WINE_PREFIX}:\n"
        "${wineboot_errors}\nThe disk it is on:\n${free_space}")
    endif()
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMIVAR_WINE_RUN})
else()
  message(STATUS "Wine (Debian package wine64) not found: the Windows build is not tested")
endif()
