# The project's warnings, for every build: the presets, the Debian package
# (debian/rules) and a plain `cmake -B build` alike. Appended to
# CMAKE_CXX_FLAGS rather than set per target, so that they follow the
# distribution's flags on every compile and link line, as a packager's
# flags would.
#
# QITONG_WERROR makes them errors: the presets set it. A distribution build
# leaves it off, so that a newer compiler's new warning does not fail a
# rebuild.
option(QITONG_WERROR "Treat the project's warnings as errors" OFF)

set(QITONG_WARNING_FLAGS
    -Wall
    -Wextra
    -Wpedantic
    -Wconversion
    -Wsign-conversion
    -Wshadow
    -Wold-style-cast
    -Wnon-virtual-dtor)
if(QITONG_WERROR)
  list(APPEND QITONG_WARNING_FLAGS -Werror)
endif()
list(JOIN QITONG_WARNING_FLAGS " " warning_flags)
string(APPEND CMAKE_CXX_FLAGS " ${warning_flags}")
string(STRIP "${CMAKE_CXX_FLAGS}" CMAKE_CXX_FLAGS)
