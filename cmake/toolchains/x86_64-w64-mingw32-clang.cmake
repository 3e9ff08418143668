# Cross-building for 64-bit Windows with Debian's Clang and LLD (packages
# clang, lld) against the MinGW-w64 GCC runtime: the same ABI (Itanium C++,
# libstdc++), so its DLLs and a GCC-built host work together.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${lumivar_mingw_triplet})
set(CMAKE_CXX_COMPILER_TARGET ${lumivar_mingw_triplet})

# Clang finds no libstdc++ in Debian's GCC directory on its own (the
# directory is named "12-posix", not a plain version).
set(lumivar_cxx ${LUMIVAR_MINGW_GCC_DIR}/include/c++)
string(JOIN " " CMAKE_CXX_FLAGS_INIT
  "-stdlib++-isystem ${lumivar_cxx}"
  "-stdlib++-isystem ${lumivar_cxx}/${lumivar_mingw_triplet}"
  "-stdlib++-isystem ${lumivar_cxx}/backward")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -L${LUMIVAR_MINGW_GCC_DIR}")
endforeach()
