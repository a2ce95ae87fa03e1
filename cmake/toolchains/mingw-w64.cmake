# Windows x64 programs from Debian's MinGW-w64 (GCC, posix thread model, which
# has std::thread), run under Wine wherever CMake or CTest runs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
# Libraries built from source for this toolchain are installed here, and Qt
# (scripts/build-windows-qt) here.
foreach(prefix IN ITEMS "$ENV{OSTRELU_WINDOWS_PREFIX}" "$ENV{OSTRELU_WINDOWS_QT}")
  if(prefix)
    list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# GCC keeps the Windows stack 16-byte aligned but spills 32- and 64-byte
# vectors with aligned moves, which fault in the AVX2 and AVX-512 code that
# Highway dispatches to; the assembler turns those moves into unaligned ones.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# The GCC runtime and winpthreads are DLLs (libstdc++-6, libgcc_s_seh-1,
# libwinpthread-1) that the programs share with Qt's DLLs: one C++ runtime in
# the process. They are copied beside the programs.
# The same for zlib (Debian's libz-mingw-w64-dev): its static library, not zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

find_program(OSTRELU_WINE NAMES wine wine64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${OSTRELU_WINE})
