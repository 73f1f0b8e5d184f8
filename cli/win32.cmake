# qitong-wol.exe: the same parsers, packet code and send logic over Windows
# Sockets, one static console program beside qitong-wake.exe.

# CLI11 is header-only; the cross toolchain's find-root-path mode hides the
# host's package of it. Its headers are reached through a directory of their
# own: /usr/include itself on the include path would put the host's C
# headers before MinGW's. SYSTEM: our warnings stay strict, its are not ours.
find_path(QITONG_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include
          NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
set(cli11_dir ${CMAKE_CURRENT_BINARY_DIR}/cli11)
file(MAKE_DIRECTORY ${cli11_dir})
file(CREATE_LINK ${QITONG_CLI11_INCLUDE}/CLI ${cli11_dir}/CLI SYMBOLIC)
# nlohmann-json, header-only too, for listen's --json, the same way.
find_path(QITONG_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include
          NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH REQUIRED)
file(CREATE_LINK ${QITONG_JSON_INCLUDE}/nlohmann ${cli11_dir}/nlohmann SYMBOLIC)
add_library(cli_command_line STATIC command_line.cc)
target_include_directories(cli_command_line SYSTEM PUBLIC ${cli11_dir})
target_link_libraries(cli_command_line PUBLIC cli_core cli_output)
target_compile_definitions(cli_command_line
                           PRIVATE QITONG_VERSION="${PROJECT_VERSION}"
                                   CLI11_HAS_FILESYSTEM=0)

# Messages and reports; a console gets them in UTF-16.
add_library(cli_output STATIC message_win32.cc)
target_compile_definitions(cli_output PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(cli_output PUBLIC cli_core)

add_library(cli_system STATIC system_win32.cc receive_win32.cc
                              doctor_win32.cc)
target_compile_definitions(cli_system PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX
                                              UNICODE _UNICODE)
target_link_libraries(cli_system PUBLIC cli_core cli_output net_datagram ws2_32
                                        iphlpapi)

# Its version, and a manifest: run as the user who starts it (no
# virtualization of a 32-bit program's files), the Windows versions it
# knows, long paths.
enable_language(RC)
configure_file(qitong-wol.manifest.in qitong-wol.manifest @ONLY)
configure_file(qitong-wol.rc.in qitong-wol.rc @ONLY)
set(wol_resources ${CMAKE_CURRENT_BINARY_DIR}/qitong-wol.rc)
set_source_files_properties(
  ${wol_resources} PROPERTIES OBJECT_DEPENDS
                              ${CMAKE_CURRENT_BINARY_DIR}/qitong-wol.manifest)

# wmain: the arguments as UTF-16, whatever the code page.
add_executable(qitong-wol main_win32.cc run.cc send.cc listen.cc doctor.cc
                          ${wol_resources})
target_compile_definitions(qitong-wol PRIVATE WIN32_LEAN_AND_MEAN NOMINMAX
                                              UNICODE _UNICODE)
target_link_options(qitong-wol PRIVATE -municode)
target_link_libraries(qitong-wol PRIVATE cli_command_line cli_system wake_ansi)

# CLI11 and the static C++ library's streams make most of the file; size
# optimisation and dropping unused sections keep it under 1 MiB.
foreach(target cli_core cli_output cli_command_line cli_system qitong-wol)
  target_compile_options(${target} PRIVATE -Os -ffunction-sections
                                           -fdata-sections)
endforeach()
target_link_options(qitong-wol PRIVATE -Wl,--gc-sections)
