#!/usr/bin/env bash
# Start-up of qitong-wake.exe under Wine against a bare Win32 window built
# the same way (bench/win32_startup/win32_bare_window.cc): time from the start of
# `wine PROGRAM` until its window is mapped on the X server, median of
# alternating runs, plus the size of the executable.
#
#   bench/win32_startup/win32_startup.sh [BUILD_DIR] [RUNS]     (defaults: build/win32, 15)
#
# A build/win64 tree runs under wine64 (QITONG_WINE is set for it).
#
# Runs inside tests/win32/wine-env (private network namespace, Xvfb,
# openbox) with one persistent Wine server, so that every run pays for the
# program's own start-up and not for Wine's.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=bench/lib.sh
source bench/lib.sh

build=$(realpath "${1:-build/win32}")
runs=${2:-15}
if [[ -z "${QITONG_WINE:-}" && -f "${build}/CMakeCache.txt" ]] &&
  grep -q 'x86_64-w64-mingw32' "${build}/CMakeCache.txt"; then
  export QITONG_WINE=/usr/lib/wine/wine64
fi
wine=${QITONG_WINE:-wine}
if [[ "${QITONG_BENCH_INSIDE:-}" != 1 ]]; then
  export WINEPREFIX="${build}/wineprefix"
  tests/win32/wine-env --prepare
  QITONG_BENCH_INSIDE=1 exec tests/win32/wine-env "$0" "${build}" "${runs}"
fi

program="${build}/shell/win32/qitong-wake.exe"
bare="${build}/bench/win32_bare_window.exe"
work=$(mktemp -d)
maps="${work}/maps"
: >"${maps}"

wineserver -p
# Warm Wine's own processes and the page cache once.
"${wine}" "${bare}" &
sleep 3
xdotool key Escape || true
wait || true

# Stamps every window mapped on the screen as it arrives.
stdbuf -oL xev -root -event substructure 2>/dev/null |
  while IFS= read -r line; do
    [[ "${line}" == MapNotify* ]] && date +%s%N >>"${maps}"
  done &
watcher=$!
trap 'kill ${watcher} 2>/dev/null || true; wineserver -k || true; rm -rf "${work}"' EXIT
sleep 0.5

# One run: milliseconds from start to the first map.
time_to_map() {
  local before start stamp
  before=$(wc -l <"${maps}")
  start=$(date +%s%N)
  "${wine}" "$1" &
  local pid=$!
  for _ in $(seq 2000); do
    (($(wc -l <"${maps}") > before)) && break
    sleep 0.005
  done
  stamp=$(sed -n "$((before + 1))p" "${maps}")
  sleep 0.3
  xdotool key Escape
  wait "${pid}" || true
  echo $(((stamp - start) / 1000))
}

: >"${work}/program"
: >"${work}/bare"
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    time_to_map "${program}" >>"${work}/program"
    time_to_map "${bare}" >>"${work}/bare"
  else
    time_to_map "${bare}" >>"${work}/bare"
    time_to_map "${program}" >>"${work}/program"
  fi
done

echo "program: $(sort -n "${work}/program" | tr "\n" " ")"
echo "bare:    $(sort -n "${work}/bare" | tr "\n" " ")"
# Whole microseconds: the shell's arithmetic below takes no fraction.
program_us=$(bench_median <"${work}/program" | bench_round)
bare_us=$(bench_median <"${work}/bare" | bench_round)
size=$(stat -c %s "${program}")
echo "qitong-wake.exe size: ${size} bytes ($(awk -v s="${size}" 'BEGIN {printf "%.2f", s / 1048576}') MiB; goal < 1 MiB)"
echo "runs: ${runs} each, alternating"
echo "time to window map, median: qitong-wake.exe $((program_us / 1000)).$(printf '%03d' $((program_us % 1000))) ms, bare window $((bare_us / 1000)).$(printf '%03d' $((bare_us % 1000))) ms"
awk -v p="${program_us}" -v b="${bare_us}" 'BEGIN {printf "ratio: %.3f (goal <= 1.1)\n", p / b}'
# The fastest runs show the cost with the least noise from a loaded machine.
program_min=$(sort -n "${work}/program" | head -n1)
bare_min=$(sort -n "${work}/bare" | head -n1)
awk -v p="${program_min}" -v b="${bare_min}" 'BEGIN {printf "fastest runs: %.1f ms against %.1f ms, ratio %.3f\n", p / 1000, b / 1000, p / b}'
