# Cross build for 32-bit Windows with Debian's MinGW-w64, run with Wine:
# the program we ship.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(mingw_prefix i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)

# Debian's launcher picks the 32-bit loader.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
