# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers.
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The posix thread model is chosen because the win32 one has no std::thread
# or std::mutex. Programs built here run on Linux under wine, which ctest
# uses as the emulator.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVENNA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVENNA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVENNA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVENNA_MINGW_PREFIX}-windres)

# Headers and libraries come from the MinGW tree only, never from the build
# machine's /usr; programs (code generators, scripts) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVENNA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ORVENNA_WINE wine)
if(ORVENNA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVENNA_WINE})
endif()
