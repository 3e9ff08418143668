# What the two MinGW-w64 toolchains (GCC and Clang) share: the target, where
# libraries and packages are looked up (the MinGW root and the build's
# sysroot, cmake/WindowsCross.cmake, never the host's /usr), and where the
# MinGW runtime DLLs that ship beside the binaries are found. Both use
# Debian's MinGW-w64 GCC runtime with POSIX threads
# (g++-mingw-w64-x86-64-posix): libstdc++, libgcc and winpthreads.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(lumivar_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER ${lumivar_mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${lumivar_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The GCC runtime's directory (libstdc++'s headers and DLL, libgcc's DLL),
# newest version first, and the MinGW root's (winpthreads).
file(GLOB lumivar_mingw_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/${lumivar_mingw_triplet}/*-posix)
list(SORT lumivar_mingw_gcc_dirs COMPARE NATURAL ORDER DESCENDING)
list(GET lumivar_mingw_gcc_dirs 0 LUMIVAR_MINGW_GCC_DIR)
set(LUMIVAR_MINGW_RUNTIME_DIRS ${LUMIVAR_MINGW_GCC_DIR} /usr/${lumivar_mingw_triplet}/lib)
