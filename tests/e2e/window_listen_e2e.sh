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
# shellcheck source=tests/e2e/lib/window.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/window.sh"
require_private_network pair
start_desktop || fail "no desktop"

nsenter --net="${QITONG_PEER_NETNS}" "${wol}" listen --json --no-raw \
  >"${work}/listen.log" 2>"${work}/listen.err" &
pids+=($!)
wait_for_socket 5 "$!" udp "${QITONG_PEER_NETNS}" || fail "listen opened no socket"

"${exe}" >"${work}/window.log" 2>&1 &
pids+=($!)
client="$(wait_for_window)" || fail "the window did not appear"
sleep 0.5
read -r cx cy _ _ < <(window_geometry "${client}")
box_open() { xdotool search --onlyvisible --name "^${report_caption}\$" >/dev/null 2>&1; }
received() { (($(grep -c . "${work}/listen.log" || true) >= $1)); }
click_send() {
  click_button "${cx}" "${cy}"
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
ok "the default text: a well-formed 102-byte packet from port 19730 to port 1"

# Keys go where the focus is when they are sent: wait until the closed box
# has handed it back (a slow build takes a moment).
activate "${client}"
click_edit "${cx}" "${cy}"
xdotool key ctrl+a
xdotool type --delay 20 '00:11:22:33:44:55'
click_send
wait_for 5 received 2 || fail "listen saw no second packet"
want='{"from":"192.0.2.1","from_port":19730,"interface":"qw1","kind":"malformed","length":22,"mac":null,"port":1,"problem":"16 copies of the 1 byte 50, not of a 6-byte MAC address","time":*,"transport":"udp"}'
[[ "$(masked 2)" == "${want}" ]] || fail "got $(masked 2)"
ok "00:11:22:33:44:55 typed: the 22-byte packet, named as malformed"
summary window_listen_e2e
