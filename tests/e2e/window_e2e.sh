#!/usr/bin/env bash
# The real program, used as a person would: under Xvfb with a window manager
# (${QITONG_WM:-openbox}, see desktop.sh), inside the private network
# namespace. Usage: window_e2e.sh QITONG_WAKE WOL_SINK [SCREENSHOT.png]
set -euo pipefail

exe="$1"
sink="$2"
screenshot="${3:-}"
# shellcheck source=tests/e2e/lib/window.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/window.sh"
# Never broadcast on a real network: only the harness's links may exist.
require_private_network

# The window with the frame the manager says it drew (_NET_FRAME_EXTENTS):
# a manager's own frame window may be larger by invisible resize borders
# (mutter).
outer_geometry() {
  local x y w h left right top bottom
  read -r x y w h < <(window_geometry "$1")
  read -r left right top bottom < <(frame_extents "$1")
  echo $((x - left)) $((y - top)) $((w + left + right)) $((h + top + bottom))
}
# The window's outer size is the layout's and its outer corner 298,331,
# centred on 1024x768; WHEN says at which moment. Leaves ${x} and ${y}.
expect_outer_place() { # WHEN
  local w h
  read -r x y w h < <(outer_geometry "${client}")
  [[ "${w}x${h} ${x},${y}" == "${window_width}x${window_height} 298,331" ]] ||
    fail "$1: outer size ${w}x${h} at ${x},${y}, not ${window_width}x${window_height} at 298,331"
}

count_named() { windows_named "$1" | grep -c . || true; }
sink_lines() { grep -cE '^(udp4|udp6|raw) ' "${work}/sink.log" || true; }
at_least_sent() { (($(sink_lines) >= $1)); }
box_open() { (($(count_named "${report_caption}") > 0)); }
box_closed() { (($(count_named "${report_caption}") == 0)); }
two_windows() { (($(count_named "${title}") >= 2)); }

# --- the display and the window manager
start_desktop || fail "no desktop"

# What reaches the window's port 1 (wol_sink.cc).
"${sink}" 1 >"${work}/sink.log" 2>&1 &
pids+=($!)
wait_for 5 grep -q ready "${work}/sink.log" || fail "receiver did not start"

# --- the first copy, started as a user starts it
"${exe}" >"${work}/first.log" 2>&1 &
first=$!
client="$(wait_for_window)" ||
  fail "the window did not appear$(kill -0 "${first}" 2>/dev/null ||
    echo ': the program exited')"
wait_for_frame "${client}"
sleep 0.3
expect_outer_place "as it opened"
ok "outer size ${window_width}x${window_height} with the frame"
ok "centred at 298,331 on 1024x768"

actions="$(xprop -id "${client}" _NET_WM_ALLOWED_ACTIONS)"
for wanted in MINIMIZE CLOSE MOVE; do
  grep -q "_NET_WM_ACTION_${wanted}" <<<"${actions}" ||
    fail "action ${wanted} not allowed"
done
# fvwm offers to maximise every window, fixed-size ones too, by its default
# policy (AllowMaximizeFixedSize); the attempts below check it changes nothing.
unwanted_actions=(MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE)
[[ "${QITONG_WM:-openbox}" == fvwm ]] && unwanted_actions=(RESIZE)
for unwanted in "${unwanted_actions[@]}"; do
  ! grep -q "_NET_WM_ACTION_${unwanted}\b" <<<"${actions}" ||
    fail "action ${unwanted} allowed"
done
ok "minimise, close and move allowed; no maximise, no resize"
! xprop -id "${client}" WM_TRANSIENT_FOR | grep -q window ||
  fail "the window is owned by another"
! xprop -id "${client}" _NET_WM_STATE | grep -q ABOVE || fail "kept above"
ok "own taskbar entry, not kept on top"

# Openbox still draws a maximise button (second from the right); neither it
# nor a double click on the title bar (maximise in openbox, mutter and
# xfwm4; fluxbox shades) changes the size, nor does minimise and restore.
case "${QITONG_WM:-openbox}" in
  openbox) xdotool mousemove $((x + window_width - 30)) $((y + 10)) click 1 ;;&
  openbox | mutter | xfwm4)
    xdotool mousemove $((x + 150)) $((y + 10)) click --repeat 2 1 ;;
esac
sleep 0.3
xdotool windowminimize --sync "${client}"
activate "${client}"
sleep 0.3
expect_outer_place "after maximise attempts and a restore"
ok "not maximisable; minimise and restore keep ${window_width}x${window_height}"

# A compositing manager (mutter) may still be animating the restore: wait
# until the black edit box is on screen.
black_pixels() {
  convert "$1" -fill white +opaque black -format '%[fx:round(w*h*(1-mean))]' info:
}
if [[ -n "${screenshot}" ]]; then
  for _ in {1..40}; do
    import -window root -crop 447x125+288+321 +repage "${screenshot}"
    (($(black_pixels "${screenshot}") > 5000)) && break
    sleep 0.25
  done
  (($(black_pixels "${screenshot}") > 5000)) ||
    fail "the window is not on the screenshot"
  ok "screenshot saved to ${screenshot}"
fi

# Enter on the focused button does nothing.
xdotool key Return
sleep 0.5
[[ "$(count_named "${report_caption}")" == 0 ]] || fail "Enter opened the report box"
[[ "$(sink_lines)" == 0 ]] || fail "Enter sent a packet"
ok "Enter does nothing"

# Type a MAC into the edit box and click the button with the mouse.
read -r cx cy _ _ < <(window_geometry "${client}")
click_edit "${cx}" "${cy}"
xdotool key ctrl+a
xdotool type --delay 20 '00-11-22-33-44-55'
click_button "${cx}" "${cy}"
wait_for 5 box_open ||
  fail "no report box after the click"
ok "report box with the caption ${report_caption}"
box="$(windows_named "${report_caption}" | head -1)"
wait_for 5 at_least_sent 1 || fail "no datagram arrived"
expected="ffffffffffff$(printf '001122334455%.0s' {1..16})"
line="$(grep '^udp4 ' "${work}/sink.log" | head -1)"
[[ "${line}" == "udp4 if=qw0 from=192.0.2.1:19730 to=255.255.255.255 port=1 len=102 hex=${expected}" ]] ||
  fail "unexpected datagram: ${line}"
ok "one datagram from port 19730 to 255.255.255.255:1 with the packet"
sleep 0.3
import -window "${box}" "${work}/box-sent.png"
xdotool key Return
wait_for 5 box_closed || fail "report box stayed"
ok "report box closed"

# A second copy cannot bind the port: its click fails and sends nothing.
"${exe}" >"${work}/second.log" 2>&1 &
second=$!
wait_for 10 two_windows || fail "no second window"
sleep 0.3
second_client="$(windows_named "${title}" | grep -vx "${client}" | head -1)"
read -r sx sy _ _ < <(window_geometry "${second_client}")
click_button "${sx}" "${sy}"
wait_for 5 box_open ||
  fail "no report box in the second copy"
sleep 0.5
[[ "$(sink_lines)" == 1 ]] || fail "the second copy sent a datagram"
box="$(windows_named "${report_caption}" | head -1)"
import -window "${box}" "${work}/box-failed.png"
! cmp -s "${work}/box-sent.png" "${work}/box-failed.png" ||
  fail "the second copy's report looks like a success"
xdotool key Return
wait_for 5 box_closed || fail "report box stayed"
activate "${second_client}"
xdotool key alt+F4
wait "${second}" || fail "the second copy exited with $?"
ok "a second copy reports failure, sends nothing, exits 0 on Alt+F4"

# The first copy still works, then Esc ends it with exit code 0.
click_button "${cx}" "${cy}"
wait_for 5 at_least_sent 2 || fail "the first copy stopped sending"
wait_for 5 box_open ||
  fail "no report box"
xdotool key Return
wait_for 5 box_closed || fail "report box stayed"
activate "${client}"
xdotool key Escape
status=0
wait "${first}" || status=$?
[[ "${status}" == 0 ]] || fail "exit code ${status} after Esc"
ok "the first copy still sends; Esc ends it with exit code 0"

# The title bar's close button, at the right end of the title bar where
# the managers here put it: the manager asks the window to close. fvwm's
# built-in settings give the title bar no buttons.
if [[ "${QITONG_WM:-openbox}" != fvwm ]]; then
  "${exe}" >"${work}/third.log" 2>&1 &
  third=$!
  third_client="$(wait_for_window)" || fail "the third copy's window did not appear"
  wait_for_frame "${third_client}"
  sleep 0.5
  read -r ox oy ow _ < <(outer_geometry "${third_client}")
  read -r _ right top _ < <(frame_extents "${third_client}")
  xdotool mousemove $((ox + ow - right - top / 2)) $((oy + top / 2)) click 1
  wait_for 10 sh -c "! kill -0 ${third} 2>/dev/null" ||
    fail "the close button did not end the program"
  status=0
  wait "${third}" || status=$?
  [[ "${status}" == 0 ]] || fail "exit code ${status} after the close button"
  ok "the title bar's close button ends the program with exit code 0"
fi

# Without a display: one line on stderr and status 255.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${exe}" \
  >"${work}/nodisplay.out" 2>"${work}/nodisplay.err" || status=$?
[[ "${status}" == 255 ]] || fail "no display gave status ${status}"
[[ "$(wc -l <"${work}/nodisplay.err")" == 1 ]] ||
  fail "no display printed: $(cat "${work}/nodisplay.err")"
ok "no display: status 255 and '$(cat "${work}/nodisplay.err")'"

# Qt's own options are not the program's: -platform does not help it.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${exe}" -platform offscreen \
  >"${work}/offscreen.out" 2>"${work}/offscreen.err" || status=$?
[[ "${status}" == 255 && "$(wc -l <"${work}/offscreen.err")" == 1 ]] ||
  fail "-platform offscreen gave status ${status}: $(cat "${work}/offscreen.err")"
ok "-platform offscreen without a display: status 255 and the one line"
summary "window end-to-end"
