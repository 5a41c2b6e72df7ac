# Cross-build for 32-bit big-endian PowerPC Linux (Debian: g++-powerpc-linux-gnu),
# tests run under qemu user mode (Debian: qemu-user), no binfmt registration needed.
#
#   cmake -S . -B build-ppc -DCMAKE_TOOLCHAIN_FILE=.../powerpc-linux-gnu.cmake \
#         -DCMAKE_PREFIX_PATH=<GoogleTest prefix built with this file>
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR powerpc)

set(_triple powerpc-linux-gnu)
set(CMAKE_C_COMPILER ${_triple}-gcc)
set(CMAKE_CXX_COMPILER ${_triple}-g++)

# Static executables: qemu-ppc then needs no dynamic loader nor the target's shared
# libraries, and a program can start another one (the end-to-end tests) through
# qemu without -L. The emulator still gets -L, which costs nothing for a static
# program, so that a dynamically linked build (-DD88CUT_PPC_STATIC=OFF) runs too.
if(NOT DEFINED D88CUT_PPC_STATIC)
  set(D88CUT_PPC_STATIC ON)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES D88CUT_PPC_STATIC)
if(D88CUT_PPC_STATIC)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/FindRoot.cmake)
d88cut_cross_find_root(/usr/${_triple})

if(NOT D88CUT_QEMU)
  find_program(D88CUT_QEMU NAMES qemu-ppc qemu-ppc-static NO_CMAKE_FIND_ROOT_PATH)
endif()
if(D88CUT_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${D88CUT_QEMU} -L /usr/${_triple})
endif()
