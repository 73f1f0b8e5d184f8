#!/usr/bin/env bash
# Where the window opens: centred on the whole primary screen by integer
# division that truncates toward zero, whatever a panel reserves. Under
# ${QITONG_WM:-openbox}, inside the private network namespace.
# Usage: centring_e2e.sh QITONG_WAKE DOCK_PANEL
set -euo pipefail

exe="$1"
dock="$2"
# shellcheck source=tests/e2e/lib/window.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/window.sh"
require_private_network
# Each screen below has a folder of its own.
top_work="${work}"

# The outer top-left corner a client asked for (its size hints' position
# less the frame) and the one it has (the client less the frame).
read_position() {
  local client="$1" x y left top asked
  read -r x y _ _ < <(window_geometry "${client}")
  read -r left _ top _ < <(frame_extents "${client}")
  asked="$(xprop -id "${client}" WM_NORMAL_HINTS |
    sed -n 's/.*user specified location: //p' | tr -d ' ')"
  echo "$((${asked%,*} - left)) $((${asked#*,} - top)) $((x - left)) $((y - top))"
}

# Starts the program and prints where it asked to be and where it is, once
# that is "$1 $2" (where it asked to be, under xfwm4) or after 5 seconds:
# a frame known only after mapping moves the window then. Ends it with Esc.
outer_position() {
  "${exe}" >"${work}/program.log" 2>&1 &
  local program=$! client position
  client="$(wait_for_window)" || fail "the window did not appear"
  wait_for_frame "${client}"
  local deadline=$((SECONDS + 5))
  while :; do
    position="$(read_position "${client}")"
    if [[ "${QITONG_WM:-openbox}" == xfwm4 ]]; then
      [[ "${position}" == "$1 $2 "* ]] && break
    else
      [[ "${position}" == *" $1 $2" ]] && break
    fi
    ((SECONDS < deadline)) || break
    sleep 0.1
  done
  activate "${client}"
  xdotool key Escape
  wait "${program}" || fail "the program exited with $?"
  echo "${position}"
}

# A screen narrower than the window: (400 - 427) / 2 is -13, not -14.
work="${top_work}/narrow"
mkdir -p "${work}"
QITONG_SCREEN=400x300 start_desktop || fail "no 400x300 desktop"
read -r asked_x asked_y x y < <(outer_position -13 97)
[[ "${asked_x},${asked_y}" == "-13,97" ]] ||
  fail "on 400x300 the window asked for ${asked_x},${asked_y}, not -13,97"
if [[ "${QITONG_WM:-openbox}" == xfwm4 ]]; then
  # Xfwm4 keeps every window's left edge on the screen.
  ok "400x300 screen: asked for -13,97 (truncation toward zero); xfwm4 put it at ${x},${y}"
else
  [[ "${x},${y}" == "-13,97" ]] ||
    fail "on 400x300 the window opened at ${x},${y}, not -13,97"
  ok "400x300 screen: outer position -13,97 (truncation toward zero)"
fi
end_processes

# A panel reserving the top 100 pixels leaves the position as it was.
work="${top_work}/panel"
mkdir -p "${work}"
start_desktop || fail "no desktop"
"${dock}" 100 >"${work}/dock.log" 2>&1 &
pids+=($!)
wait_for 10 sh -c 'xprop -root _NET_WORKAREA | grep -q "= 0, 100,"' ||
  fail "the manager did not reserve the panel's strut: $(xprop -root _NET_WORKAREA)"
read -r asked_x asked_y x y < <(outer_position 298 331)
[[ "${asked_x},${asked_y} ${x},${y}" == "298,331 298,331" ]] ||
  fail "with a 100-pixel panel the window asked for ${asked_x},${asked_y} and opened at ${x},${y}, not 298,331"
ok "1024x768 screen with a 100-pixel top panel: outer position 298,331"
summary "centring end-to-end"
