#!/usr/bin/env bash
# The window, clicked as a person clicks it under Xvfb and openbox, seen
# by qitong-wol listen in the peer namespace: the default text gives the
# well-formed 102-byte packet, a colon-separated MAC the 22-byte one that
# listen explains.
#
#   tests/netns/run-in-netns-pair tests/e2e/window_listen_e2e.sh \
#     QITONG_WAKE QITONG_WOL
set -euo pipefail

exe="$1"
wol="$2"
# shellcheck source=tests/e2e/window_layout.sh
source "$(dirname "${BASH_SOURCE[0]}")/window_layout.sh"
title="${window_title}"
# shellcheck source=tests/e2e/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# Here a failed check ends the test, with the tail of each log.
fail() {
  echo "FAIL: $*" >&2
  for log in "${work}"/*.log; do
    [[ -s "${log}" ]] && { echo "--- ${log##*/}"; tail -5 "${log}"; } >&2
  done
  exit 1
}
check() { echo "ok: $*"; }

require_pair_network

# shellcheck source=tests/e2e/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/desktop.sh"
start_desktop || fail "no desktop"

nsenter --net="${QITONG_PEER_NETNS}" "${wol}" listen --json --no-raw \
  >"${work}/listen.log" 2>"${work}/listen.err" &
pids+=($!)
sleep 0.5

"${exe}" >"${work}/window.log" 2>&1 &
pids+=($!)
wait_for 30 sh -c "xdotool search --onlyvisible --name '^${title}\$'" ||
  fail "the window did not appear"
client="$(xdotool search --onlyvisible --name "^${title}\$" | head -1)"
sleep 0.5
read -r cx cy < <(xwininfo -id "${client}" |
  awk '/Absolute upper-left X/{x=$4} /Absolute upper-left Y/{y=$4} END{print x, y}')
box_open() { xdotool search --onlyvisible --name "^${report_caption}\$" >/dev/null 2>&1; }
received() { (($(grep -c . "${work}/listen.log" || true) >= $1)); }
click_send() {
  xdotool mousemove $((cx + button_left + button_width / 2)) $((cy + button_top + button_height / 2)) click 1
  wait_for 5 box_open || fail "no report box after the click"
  xdotool key Return
  wait_for 5 sh -c "! xdotool search --onlyvisible --name '^${report_caption}\$'" ||
    fail "the report box stayed"
}
masked() {
  sed -n "$1p" "${work}/listen.log" | sed -E 's/"time":"[^"]*"/"time":*/'
}

# The default text, AA-AA-AA-AA-AA-AA, to 255.255.255.255 port 1.
click_send
wait_for 5 received 1 || fail "listen saw nothing"
want='{"from":"192.0.2.1","from_port":19730,"interface":"qw1","kind":"well-formed","length":102,"mac":"aa:aa:aa:aa:aa:aa","port":1,"time":*,"transport":"udp"}'
[[ "$(masked 1)" == "${want}" ]] || fail "got $(masked 1)"
check "the default text: a well-formed 102-byte packet from port 19730 to port 1"

# Keys go where the focus is when they are sent: wait until the closed box
# has handed it back (a slow build takes a moment).
xdotool windowactivate "${client}" 2>/dev/null || true
wait_for 5 sh -c "[ \"\$(xdotool getwindowfocus)\" = ${client} ]" ||
  fail "the window did not get the focus back after its report box"
xdotool mousemove $((cx + edit_left + 100)) $((cy + edit_top + edit_height / 2)) click 1
xdotool key ctrl+a
xdotool type --delay 20 '00:11:22:33:44:55'
click_send
wait_for 5 received 2 || fail "listen saw no second packet"
want='{"from":"192.0.2.1","from_port":19730,"interface":"qw1","kind":"malformed","length":22,"mac":null,"port":1,"problem":"16 copies of the 1 byte 50, not of a 6-byte MAC address","time":*,"transport":"udp"}'
[[ "$(masked 2)" == "${want}" ]] || fail "got $(masked 2)"
check "00:11:22:33:44:55 typed: the 22-byte packet, named as malformed"
echo "window_listen_e2e: all checks passed"
