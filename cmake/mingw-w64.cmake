# Cross-builds bluekey for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64) and runs
# what it builds under wine (Debian: wine64), so that CTest runs the whole suite on this machine:
#
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake
#   cmake --build build-windows -j && ctest --test-dir build-windows --output-on-failure
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The POSIX-threads flavour, whose C++ library has std::mutex (GoogleTest needs it).
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# A self-contained exe: the C++ runtime, libgcc and winpthread linked in, so it needs no MinGW DLL.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Debian puts wine64's launcher outside PATH. Wine is kept quiet, and from offering to install its
# .NET and HTML engines, which nothing here needs.
find_program(BLUEKEY_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(BLUEKEY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ${BLUEKEY_WINE})
endif()
