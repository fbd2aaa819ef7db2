# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads),
# statically linked, tests run through wine:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELDMOR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELDMOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELDMOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VELDMOR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VELDMOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLLs beside the programs: the C and C++ runtimes and winpthread go in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(VELDMOR_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELDMOR_WINE})
