#!/usr/bin/env bash
# What the size of qitong-wol.exe is made of: the same static MinGW link of
# three small programs beside it, so that the C++ library's share shows.
#
#   bench/wol_exe_size/wol_exe_size.sh [BUILD_DIR]   (default build/win32)
set -euo pipefail

build=${1:-build/win32}
case "$(grep -s "^CMAKE_CXX_COMPILER_AR:" "${build}/CMakeCache.txt")" in
  *x86_64*) cxx=x86_64-w64-mingw32-g++-posix ;;
  *) cxx=i686-w64-mingw32-g++-posix ;;
esac
work=$(mktemp -d)
trap 'rm -rf "${work}"' EXIT

cat >"${work}/plain.cc" <<'CC'
#include <cstdio>
int main(int argc, char**) { std::printf("%d\n", argc); }
CC
cat >"${work}/string.cc" <<'CC'
#include <cstdio>
#include <stdexcept>
#include <string>
int main(int argc, char**) {
  try {
    if (argc > 3) throw std::runtime_error("many");
    std::puts(std::to_string(argc).c_str());
  } catch (const std::exception& error) { std::puts(error.what()); }
}
CC
cat >"${work}/stream.cc" <<'CC'
#include <cstdio>
#include <sstream>
int main(int argc, char**) {
  std::ostringstream out;
  out << argc;
  std::puts(out.str().c_str());
}
CC
printf '%-52s %10s\n' "program (${cxx%%-g++*}, -Os -static -s)" bytes
for name in plain string stream; do
  "${cxx}" -std=c++20 -Os -static -static-libgcc -static-libstdc++ -s \
    -Wl,--gc-sections "${work}/${name}.cc" -o "${work}/${name}.exe"
done
printf '%-52s %10d\n' "printf only" "$(stat -c %s "${work}/plain.exe")"
printf '%-52s %10d\n' "std::string and one exception" \
  "$(stat -c %s "${work}/string.exe")"
printf '%-52s %10d\n' "one number through std::ostringstream" \
  "$(stat -c %s "${work}/stream.exe")"
if [[ -f "${build}/cli/qitong-wol.exe" ]]; then
  printf '%-52s %10d\n' "qitong-wol.exe" \
    "$(stat -c %s "${build}/cli/qitong-wol.exe")"
fi
printf '%-52s %10d\n' "1 MiB" 1048576
