# Cross-build for 64-bit Windows with MinGW-w64 GCC (Debian: g++-mingw-w64-x86-64-posix),
# tests run under wine (Debian: wine, wine64).
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=.../mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<GoogleTest prefix built with this file>
#
# The posix thread model: GoogleTest needs std::mutex, which GCC 12's win32 model lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)

# Everything static, so that the .exe files need no libstdc++-6.dll, libgcc_s_seh-1.dll
# or libwinpthread-1.dll (a missing DLL makes wine exit 53 before main).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Headers and libraries from the MinGW tree.
include(${CMAKE_CURRENT_LIST_DIR}/FindRoot.cmake)
d88cut_cross_find_root(/usr/${_mingw})

# ctest, gtest_discover_tests and add_custom_command run the .exe files through wine.
# Debian 12 installs `wine` (a wrapper that picks wine64 for 64-bit programs); the
# wine64 loader itself is /usr/lib/wine/wine64 and is not on PATH.
if(NOT D88CUT_WINE)
  find_program(D88CUT_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
endif()
if(D88CUT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${D88CUT_WINE})
endif()
