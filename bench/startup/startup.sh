#!/usr/bin/env bash
# Start-up cost of the window program against a bare Qt window with the same
# controls: time from start to the first painted pixels and peak memory,
# under Xvfb with openbox, alternating runs, medians and ratios.
#
# Usage: bench/startup/startup.sh [--instructions] [--bare-twice] [BUILD_DIR] [RUNS]
#   BUILD_DIR       a build with qitong-wake and the startup_* targets
#                   (default build/release)
#   RUNS            runs of each program, alternating (default 31)
#   --instructions  instead, count the instructions each executes up to its
#                   first paint under callgrind: slow, but the same on a busy
#                   machine, where times wander by more than 5%
#   --bare-twice    run the bare window in the program's place, to see how
#                   far from 1.000 the ratios stray by noise alone
# The program binds a UDP port, so this runs only inside a private network
# namespace:  tests/netns/run-in-netns bench/startup/startup.sh build/release
set -euo pipefail
cd "$(dirname "$0")/../.."

mode=time
against=program
while [[ "${1:-}" == --* ]]; do
  case "$1" in
    --instructions) mode=instructions ;;
    --bare-twice) against=bare ;;
    *) echo "startup: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
build="${1:-build/release}"
runs="${2:-31}"
linger_ms=300
program="${build}/shell/qitong-wake"
bare="${build}/bench/startup_bare_window"
[[ "${against}" == bare ]] && program="${bare}"
launch="${build}/bench/startup_launch"
shim="$(realpath "${build}/bench/libfirst_paint_shim.so")"
for file in "${program}" "${bare}" "${launch}" "${shim}"; do
  [[ -x "${file}" ]] || { echo "startup: ${file} is not built" >&2; exit 2; }
done
[[ "${runs}" =~ ^[1-9][0-9]*$ ]] || { echo "startup: bad RUNS" >&2; exit 2; }

# Private means another namespace than init's, or, where init's cannot be
# read, one whose every link is loopback or a veth whose peer is here too.
in_private_network() {
  local self init
  self="$(readlink /proc/self/ns/net 2>/dev/null || true)"
  init="$(readlink /proc/1/ns/net 2>/dev/null || true)"
  if [[ -n "${self}" && -n "${init}" ]]; then
    [[ "${self}" != "${init}" ]]
    return
  fi
  command -v ip >/dev/null || return 1
  local links
  links="$(ip -o -d link show)" || return 1
  [[ -n "${links}" ]] || return 1
  while IFS= read -r link; do
    [[ "${link}" == *"link/loopback"* ]] && continue
    [[ "${link}" == *" veth "* && "${link}" != *link-netns* ]] && continue
    return 1
  done <<<"${links}"
}
if ! in_private_network; then
  echo "startup: refusing to run outside a private network namespace;" \
    "run it as: tests/netns/run-in-netns $0 ${build} ${runs}" >&2
  exit 3
fi
ip link set lo up 2>/dev/null || true

# A work folder and ${pids}, both gone at exit.
# shellcheck source=bench/lib.sh
source bench/lib.sh
# shellcheck source=tests/e2e/lib/common.sh
source tests/e2e/lib/common.sh
# shellcheck source=tests/e2e/desktop.sh
source tests/e2e/desktop.sh
start_desktop || { echo "startup: no desktop" >&2; exit 1; }

# Instructions from exec to the first flush of the window, all threads.
instructions_to_paint() {
  local out="${work}/callgrind.$(basename "$1")"
  valgrind --tool=callgrind --dump-before=xcb_shm_put_image \
    --dump-before=xcb_put_image --callgrind-out-file="${out}.%p" "$1" \
    >>"${work}/programs.log" 2>&1 &
  local pid=$!
  if ! wait_for 120 grep -q '^totals:' "${out}.${pid}.1"; then
    kill "${pid}" 2>/dev/null || true
    echo "startup: $1 never painted under callgrind" >&2
    exit 1
  fi
  kill "${pid}"
  wait "${pid}" 2>/dev/null || true
  awk '/^totals:/ { print $2 }' "${out}.${pid}.1"
}
if [[ "${mode}" == instructions ]]; then
  command -v valgrind >/dev/null || { echo "startup: no valgrind" >&2; exit 2; }
  program_ir="$(instructions_to_paint "${program}")"
  bare_ir="$(instructions_to_paint "${bare}")"
  printf '%-13s %14s\n' "" instructions program "${program_ir}" bare "${bare_ir}"
  printf '%-13s %14s\n' program/bare \
    "$(awk -v a="${program_ir}" -v b="${bare_ir}" 'BEGIN { printf "%.3f", a / b }')"
  exit 0
fi

# One run: "paint_ms=... paint_cpu_ms=... maxrss_kib=... hwm_kib=...".
run_once() {
  if ! "${launch}" "${shim}" "${linger_ms}" "$1" 2>>"${work}/programs.log"; then
    echo "startup: $1 failed:" >&2
    tail -20 "${work}/programs.log" >&2
    exit 1
  fi
  # Let the window manager forget the window before the next one.
  sleep 0.2
}

metrics=(paint_ms paint_cpu_ms maxrss_kib hwm_kib)
field() { sed -n "s/.*\<$1=\([0-9.]*\).*/\1/p"; }
row() { printf '%-13s %10s %12s %10s %9s\n' "$@"; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

echo "startup: ${program} against ${bare}, ${runs} alternating runs each," \
  "$(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
run_once "${program}" >/dev/null
run_once "${bare}" >/dev/null
: >"${work}/program.txt"
: >"${work}/bare.txt"
row run "${metrics[@]}"
for ((i = 1; i <= runs; i++)); do
  for which in program bare; do
    if [[ "${which}" == program ]]; then exe="${program}"; else exe="${bare}"; fi
    line="$(run_once "${exe}")"
    echo "${line}" >>"${work}/${which}.txt"
    values=()
    for metric in "${metrics[@]}"; do values+=("$(field "${metric}" <<<"${line}")"); done
    row "${i} ${which}" "${values[@]}"
  done
done

declare -A med
echo
row median "${metrics[@]}"
for which in program bare; do
  values=()
  for metric in "${metrics[@]}"; do
    med[${which}.${metric}]="$(field "${metric}" <"${work}/${which}.txt" | bench_median)"
    values+=("${med[${which}.${metric}]}")
  done
  row "${which}" "${values[@]}"
done
values=()
for metric in "${metrics[@]}"; do
  values+=("$(ratio "${med[program.${metric}]}" "${med[bare.${metric}]}")")
done
row program/bare "${values[@]}"
echo
echo "first paint ${values[0]}x, peak memory ${values[2]}x the bare window" \
  "(goal: at most 1.05x each); load $(cut -d' ' -f1-3 /proc/loadavg)"
