# Cross-builds the Windows program with MinGW-w64 (the posix-thread compilers, which std::thread
# needs). Everything is linked statically, so the .exe runs on Windows and under Wine without
# the compiler's DLLs beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

# Libraries are searched only among Windows builds: the compiler's own and any prefix given
# with -DCMAKE_FIND_ROOT_PATH (the cross-built libraries).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Debian's Windows zlib ships a DLL's import library beside the static one: take the static.
set(ZLIB_USE_STATIC_LIBS ON)
# Tests run through Wine, also when they are listed; a start that Wine itself failed is tried again.
set(CMAKE_CROSSCOMPILING_EMULATOR sh "${CMAKE_CURRENT_LIST_DIR}/../tools/wine_run.sh")
