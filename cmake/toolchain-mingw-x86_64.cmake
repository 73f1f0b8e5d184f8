# Cross build for 64-bit Windows with Debian's MinGW-w64, run with wine64:
# the same sources, tested where 32-bit programs cannot run.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw_prefix x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)

# The 64-bit loader itself: Debian's launcher would take the 32-bit one
# wherever it is installed, runnable or not.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
