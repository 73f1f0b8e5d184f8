#!/usr/bin/env bash
# Running out of memory in the middle of a paste: the window is up, its
# address space is capped a little above what it uses, and a 10 MiB text is
# pasted into the edit box. The program must end as a fatal failure: one
# line on stderr, the error box, status 255, and no datagram. A SIGSEGV
# sent from outside must not pass for it.
# Usage: out_of_memory_e2e.sh QITONG_WAKE UDP_SINK [HEADROOM_MIB...]
set -euo pipefail

exe="$1"
sink="$2"
shift 2
[[ $# -gt 0 ]] && headrooms=("$@") || headrooms=(16 128)
# shellcheck source=tests/e2e/window_layout.sh
source "$(dirname "${BASH_SOURCE[0]}")/window_layout.sh"
title="${window_title}"
work="$(mktemp -d)"
pids=()
cleanup() {
  if declare -F end_processes >/dev/null; then end_processes; fi
  [[ -n "${E2E_KEEP:-}" ]] && cp -r "${work}" "${E2E_KEEP}"
  rm -rf "${work}"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
check() { echo "ok: $*"; }

links="$(ip -o link show | awk -F': ' '{sub(/@.*/, "", $2); print $2}' |
  sort | tr '\n' ' ')"
[[ "${links}" == "lo qw0 qw1 " ]] ||
  { echo "SKIPPED: not inside the private network (links: ${links})"; exit 77; }
command -v xclip >/dev/null || { echo "SKIPPED: xclip is not installed"; exit 77; }
command -v prlimit >/dev/null || { echo "SKIPPED: prlimit is not installed"; exit 77; }

# shellcheck source=tests/e2e/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
start_desktop || fail "no desktop"

"${sink}" >"${work}/sink.log" 2>&1 &
pids+=($!)
wait_for 5 grep -q ready "${work}/sink.log" || fail "receiver did not start"

# 10 MiB of MAC-like text on the clipboard, served by xclip.
head -c $((10 << 20)) < <(yes 'AA-BB-CC-DD-EE-FF' | tr -d '\n') >"${work}/paste.txt"
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
for headroom in "${headrooms[@]}"; do
  # A fresh owner each time: one whose reader died mid-transfer is stuck.
  xclip -quiet -selection clipboard -i "${work}/paste.txt" >/dev/null 2>&1 &
  clipboard=$!
  pids+=("${clipboard}")
  wait_for 5 sh -c 'xclip -selection clipboard -o -t TARGETS | grep -q STRING' ||
    fail "xclip does not serve the clipboard"
  "${exe}" >"${work}/out.log" 2>"${work}/err.log" &
  program=$!
  pids+=("${program}")
  wait_for 30 sh -c "xdotool search --onlyvisible --name '^${title}\$'" ||
    fail "the window did not appear"
  client="$(windows_named "${title}" | head -1)"
  sleep 0.3
  used_kib="$(awk '/^VmSize:/{print $2}' "/proc/${program}/status")"
  cap=$(((used_kib + headroom * 1024) * 1024))
  prlimit --pid "${program}" --as="${cap}:${cap}" ||
    fail "prlimit could not cap the address space"
  read -r cx cy < <(xwininfo -id "${client}" | awk '
    /Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')
  xdotool mousemove $((cx + edit_left + 100)) $((cy + edit_top + edit_height / 2)) click 1
  xdotool key ctrl+a ctrl+v
  # The error box, if the program could still show one, is closed by hand.
  shown=no
  deadline=$((SECONDS + 60))
  while kill -0 "${program}" 2>/dev/null && ((SECONDS < deadline)); do
    if [[ "${shown}" == no ]] &&
        [[ -n "$(windows_named "${title}" | grep -vx "${client}")" ]]; then
      shown=yes
      sleep 0.5
      import -window root "${work}/box-${headroom}.png" 2>/dev/null || true
      xdotool key Return
    fi
    sleep 0.1
  done
  kill -0 "${program}" 2>/dev/null && fail "still running a minute after the paste"
  kill "${clipboard}" 2>/dev/null || true
  status=0
  wait "${program}" || status=$?
  [[ "${status}" == 255 ]] ||
    fail "${headroom} MiB above ${used_kib} KiB: status ${status}: $(tail -3 "${work}/err.log")"
  [[ "$(cat "${work}/err.log")" == "qitong-wake: out of memory" ]] ||
    fail "stderr: $(head -c 300 "${work}/err.log")"
  [[ "$(grep -c '^from_port' "${work}/sink.log" || true)" == 0 ]] ||
    fail "a datagram was sent"
  check "capped ${headroom} MiB above ${used_kib} KiB: 10 MiB paste ends with status 255, one line, error box ${shown}, nothing sent"
done
# A SIGSEGV sent from outside is no lack of memory: it kills as by default.
(ulimit -c 0 && exec "${exe}") >"${work}/out.log" 2>"${work}/err.log" &
program=$!
pids+=("${program}")
wait_for 30 sh -c "xdotool search --onlyvisible --name '^${title}\$'" ||
  fail "the window did not appear"
kill -SEGV "${program}"
deadline=$((SECONDS + 10))
while kill -0 "${program}" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
kill -0 "${program}" 2>/dev/null && fail "still running after kill -SEGV"
status=0
wait "${program}" || status=$?
[[ "${status}" == $((128 + 11)) ]] ||
  fail "kill -SEGV: status ${status}: $(head -c 300 "${work}/err.log")"
[[ ! -s "${work}/err.log" ]] || fail "kill -SEGV: stderr: $(head -c 300 "${work}/err.log")"
check "kill -SEGV from outside: killed by SIGSEGV, nothing on stderr"
echo "out of memory end-to-end: all checks passed"
