# Cross-building for 64-bit Windows with Debian's MinGW-w64 compilers
# (g++-mingw-w64-x86-64-posix: the POSIX thread model, for std::thread and
# std::mutex). Libraries and packages are looked up in the compiler's own
# root and in the build's sysroot (cmake/WindowsCross.cmake), never in the
# host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(lumivar_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${lumivar_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${lumivar_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${lumivar_mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${lumivar_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
