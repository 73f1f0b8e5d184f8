#!/usr/bin/env bash
# Running out of memory in the middle of a paste: the window is up, its
# address space is capped a little above what it uses, and a 10 MiB text is
# pasted into the edit box. The program must end as a fatal failure: one
# line on stderr, the error box, status 255, and no datagram. A SIGSEGV
# sent from outside must not pass for it.
# Usage: out_of_memory_e2e.sh QITONG_WAKE WOL_SINK [HEADROOM_MIB...]
set -euo pipefail

exe="$1"
sink="$2"
shift 2
[[ $# -gt 0 ]] && headrooms=("$@") || headrooms=(16 128)
# shellcheck source=tests/e2e/lib/window.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/window.sh"
require_private_network
command -v xclip >/dev/null || skip "xclip is not installed"
command -v prlimit >/dev/null || skip "prlimit is not installed"
start_desktop || fail "no desktop"

"${sink}" 1 >"${work}/sink.log" 2>&1 &
pids+=($!)
wait_for 5 grep -q ready "${work}/sink.log" || fail "receiver did not start"

# 10 MiB of MAC-like text on the clipboard, served by xclip.
head -c $((10 << 20)) < <(yes 'AA-BB-CC-DD-EE-FF' | tr -d '\n') >"${work}/paste.txt"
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
  client="$(wait_for_window)" || fail "the window did not appear"
  sleep 0.3
  used_kib="$(awk '/^VmSize:/{print $2}' "/proc/${program}/status")"
  cap=$(((used_kib + headroom * 1024) * 1024))
  prlimit --pid "${program}" --as="${cap}:${cap}" ||
    fail "prlimit could not cap the address space"
  read -r cx cy _ _ < <(window_geometry "${client}")
  click_edit "${cx}" "${cy}"
  xdotool key ctrl+a ctrl+v
  # The error box, if the program could still show one, is closed by hand.
  shown=no
  deadline=$((SECONDS + 60))
  while kill -0 "${program}" 2>/dev/null && ((SECONDS < deadline)); do
    if [[ "${shown}" == no ]] &&
        windows_named "${title}" | grep -qvx "${client}"; then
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
  [[ "$(grep -cE '^(udp4|udp6|raw) ' "${work}/sink.log" || true)" == 0 ]] ||
    fail "a datagram was sent"
  ok "capped ${headroom} MiB above ${used_kib} KiB: 10 MiB paste ends with status 255, one line, error box ${shown}, nothing sent"
done
# A SIGSEGV sent from outside is no lack of memory: it kills as by default.
(ulimit -c 0 && exec "${exe}") >"${work}/out.log" 2>"${work}/err.log" &
program=$!
pids+=("${program}")
client="$(wait_for_window)" || fail "the window did not appear"
kill -SEGV "${program}"
deadline=$((SECONDS + 10))
while kill -0 "${program}" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
kill -0 "${program}" 2>/dev/null && fail "still running after kill -SEGV"
status=0
wait "${program}" || status=$?
[[ "${status}" == $((128 + 11)) ]] ||
  fail "kill -SEGV: status ${status}: $(head -c 300 "${work}/err.log")"
[[ ! -s "${work}/err.log" ]] || fail "kill -SEGV: stderr: $(head -c 300 "${work}/err.log")"
ok "kill -SEGV from outside: killed by SIGSEGV, nothing on stderr"
summary "out of memory end-to-end"
