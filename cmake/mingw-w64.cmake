# Cross-compiling a native Windows (x86-64) Peltrak with Debian's mingw-w64 compiler
# (package g++-mingw-w64-x86-64-posix). The executable is linked statically, so it
# needs no DLL of the compiler; tests and CTest run it through Wine.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELTRAK_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(PELTRAK_MINGW_CXX NAMES ${PELTRAK_MINGW_TRIPLE}-g++-posix ${PELTRAK_MINGW_TRIPLE}-g++
             REQUIRED)
find_program(PELTRAK_MINGW_CC NAMES ${PELTRAK_MINGW_TRIPLE}-gcc-posix ${PELTRAK_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${PELTRAK_MINGW_CXX})
if(PELTRAK_MINGW_CC)
  set(CMAKE_C_COMPILER ${PELTRAK_MINGW_CC})
endif()
set(CMAKE_RC_COMPILER ${PELTRAK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PELTRAK_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(PELTRAK_WINE NAMES wine wine64)
if(PELTRAK_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELTRAK_WINE})
endif()
