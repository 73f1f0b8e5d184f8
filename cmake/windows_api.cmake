# How every Windows target here includes windows.h: its lean form, no min
# and max macros, and the wide-character APIs by default. Linked PRIVATE
# by each target that includes it, PUBLIC by a library whose headers do.
add_library(qitong_windows_api INTERFACE)
target_compile_definitions(qitong_windows_api INTERFACE WIN32_LEAN_AND_MEAN
                                                        NOMINMAX UNICODE _UNICODE)
