# Cross-building for 64-bit Windows with Debian's MinGW-w64 GCC
# (g++-mingw-w64-x86-64-posix: the POSIX thread model, for std::thread and
# std::mutex).
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

set(CMAKE_C_COMPILER ${lumivar_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${lumivar_mingw_triplet}-g++-posix)
