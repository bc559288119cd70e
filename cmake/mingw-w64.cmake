# Cross build for Windows with Debian's MinGW-w64 (posix thread model).
#   cmake -S . -B target/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The runtime is linked statically so tavelin.exe runs on its own; ctest runs
# the Windows test program under Wine through scripts/wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVELIN_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAVELIN_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAVELIN_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TAVELIN_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TAVELIN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

get_filename_component(TAVELIN_SOURCE_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TAVELIN_SOURCE_ROOT}/scripts/wine-run")
